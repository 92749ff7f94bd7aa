/*
 * Connects the engine's own modules to the rest of the program: a table pairs module ids with
 * creation functions, a lookup answers from it, and one install call registers that lookup
 * together with the plug describer, the parameter twin types and the graph build hooks.
 */
#include "engine/engine_modules.h"

#include "docmodel/module_info.h"
#include "engine/ug_adder.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "engine/ug_feedback_delay.h"
#include "engine/ug_io_mod.h"
#include "engine/ug_voice_modules.h"
#include "engine/ug_vst_io.h"
#include "engine/dsp_patch_parameter.h"
#include "engine/graph_build.h"
#include "engine/ug_patch_param_modules.h"

#include <cstring>

namespace {

struct DspFactoryRow {
    const char* id;
    DspFactory dsp;
    DocumentFactory document = nullptr;  // null: the default
};

const DspFactoryRow kEngineFactories[] = {
    {"Container", &ug_container::CreateObject},
    {"Float Adder", &ug_adder::CreateObject},
    {"IO Mod", &ug_io_mod::CreateObject},
    {"Feedback Delay", &ug_feedback_delay::CreateObject},
    {"Voice Combiner", &ug_voice_combiner::CreateObject},
    {"VoiceMonitor", &ug_voice_monitor::CreateObject},
    {"VST Input", &ug_vst_in::CreateObject},
    {"VST Output", &ug_vst_out::CreateObject},
};

void LookUpEngineFactory(const char* id, DocumentFactory* document, DspFactory* dsp) {
    for (const DspFactoryRow& row : kEngineFactories) {
        if (std::strcmp(row.id, id) != 0) continue;
        // A slot that is already filled is kept, so an earlier answer wins, and a null pointer
        // skips that factory. Ids must match exactly, case included; an unknown id leaves both
        // slots untouched.
        if (dsp != nullptr && *dsp == nullptr) *dsp = row.dsp;
        if (document != nullptr && *document == nullptr && row.document != nullptr) *document = row.document;
    }
}

}  // namespace

void InstallEngineModuleHooks() {
    SetDspPlugDescriber(&DescribeAndDeleteDspObject);
    AddModuleFactoryLookup(&LookUpEngineFactory);
    AddModuleFactoryLookup(&LookUpPatchParamFactories);
    RegisterDspPatchParameterTypes();
    InstallGraphBuildHooks();
}
