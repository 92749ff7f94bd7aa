/*
 * Gives "MIDI Automator" its own document class, which archives exactly as CUG does and adds a
 * borrowed pointer to the output module, dropped before the base class clears the rest.
 */
#include "docmodel/midi_automator_doc.h"

#include <cstring>

const char kMisplacedAutomatorMessage[] =
    "The MIDI Automator must be placed in a container that has voices of its own; "
    "this one plays in the voices of the container around it, so the MIDI Automator is left out.";

IMPLEMENT_SERIAL(CMidiAutomator, CUG, 1)

CMidiAutomator::CMidiAutomator(Module_Info* type) : CUG(type) {}

CDocOb* CMidiAutomator::Create(Module_Info* type) { return new CMidiAutomator(type); }

void CMidiAutomator::Serialize(CArchive& ar) { CUG::Serialize(ar); }

void CMidiAutomator::ClearUg() {
    paired_output_ = nullptr;
    CUG::ClearUg();
}

void RegisterMidiAutomatorDocumentClass() { AfxRegisterClass(RUNTIME_CLASS(CMidiAutomator)); }

void LookUpMidiAutomatorDocumentFactory(const char* id, DocumentFactory* document, DspFactory*) {
    // Fills only an empty slot, so a document factory found earlier wins; the DSP slot is ignored.
    if (id != nullptr && document != nullptr && *document == nullptr && std::strcmp(id, "MIDI Automator") == 0)
        *document = &CMidiAutomator::Create;
}
