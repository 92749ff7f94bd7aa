/*
 * Connects the document classes to two separate registries: the archive's class table, which turns
 * a class name in a stream into an object, and the module database's factory lookups, which turn a
 * module id into one. The registration functions feed the first and InstallDocumentModuleHooks the
 * second. The two do not depend on each other here, but a class that is both stored and created by
 * id needs both.
 */
#include "docmodel/document_classes.h"

#include "docmodel/container.h"
#include "docmodel/feedback_delay_doc.h"
#include "docmodel/midi_automator_doc.h"
#include "docmodel/module_info.h"
#include "docmodel/patch_param_modules.h"
#include "docmodel/plug2.h"
#include "docmodel/ug.h"
#include "docmodel/control.h"
#include "docmodel/ctl_text.h"
#include "docmodel/ctl_indicators.h"
#include "docmodel/ctl_combo.h"
#include "docmodel/ctl_slider.h"
#include "docmodel/ug_with_patches.h"
#include "platform/archive.h"

#include <cstring>

void RegisterDocumentClasses() {
    RegisterDocumentObjectClasses();
    RegisterPatchDocumentClasses();
    RegisterContainerClasses();
    RegisterPatchParamDocumentClasses();
    RegisterMidiAutomatorDocumentClass();
    RegisterFeedbackDelayDocumentClass();
    RegisterControlClasses();
    RegisterTextEntryClasses();
    RegisterIndicatorClasses();
    RegisterListEntryClasses();
    RegisterSliderClasses();
}

void RegisterDocumentObjectClasses() {
    AfxRegisterClass(RUNTIME_CLASS(CDocOb));
    AfxRegisterClass(RUNTIME_CLASS(CUG));
    AfxRegisterClass(RUNTIME_CLASS(CPlug2));
    AfxRegisterClass(RUNTIME_CLASS(CPlugNameable));
    AfxRegisterClass(RUNTIME_CLASS(CPlugIO2));
    AfxRegisterClass(RUNTIME_CLASS(CPlugControled));
    AfxRegisterClass(RUNTIME_CLASS(CPlugFeature));
    AfxRegisterClass(RUNTIME_CLASS(CPlugFeature2));
    AfxRegisterClass(RUNTIME_CLASS(CPlugFeature3));
    AfxRegisterClass(RUNTIME_CLASS(CPlugFeature4));
    AfxRegisterClass(RUNTIME_CLASS(CPlugGui));
}

void LookUpDocumentObjectFactories(const char* id, DocumentFactory* documentFactory, DspFactory* dspFactory) {
    (void)dspFactory;
    // A factory that is already set is kept, so among several lookups the first to fill the slot
    // wins over this one.
    if (!id || !documentFactory || *documentFactory) return;
    // Module records take their factories as they are (no default), so the
    // records whose document side is the generic module object get it here.
    static const char* const kGenericModuleRecords[] = {"FloatToVolts", "VoltsToFloat"};
    for (const char* record : kGenericModuleRecords)
        if (std::strcmp(id, record) == 0) *documentFactory = &CUG::Create;
    if (std::strcmp(id, "Feedback Delay") == 0) *documentFactory = &CFeedbackDelay::Create;
}

void InstallDocumentModuleHooks() {
    SetDefaultDocumentFactory(&CUG::Create);
    // Hands over function addresses without calling them; the lookups run later, when the database
    // fills its records.
    AddModuleFactoryLookup(&LookUpDocumentObjectFactories);
    AddModuleFactoryLookup(&LookUpContainerFactories);
    AddModuleFactoryLookup(&LookUpPatchParamDocumentFactories);
    AddModuleFactoryLookup(&LookUpMidiAutomatorDocumentFactory);
}
