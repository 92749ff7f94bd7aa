#include "modules/midi/midi_automator_doc.h"

#include "docmodel/container.h"
#include "engine/graph_build.h"
#include "engine/ug_container.h"
#include "modules/midi/ug_midi_automator.h"
#include "platform/message_box.h"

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

bool CMidiAutomator::PairTwin(CUG* module, ug_base* twin, ug_container* voices) {
    auto* automator = dynamic_cast<ug_midi_automator*>(twin);
    if (automator == nullptr) return true;
    CContainer* parent = module->GetParent();
    auto* parent_twin = parent != nullptr ? dynamic_cast<ug_container*>(parent->GetUg()) : nullptr;
    if (voices == nullptr || voices != parent_twin) {
        AfxMessageBox(kMisplacedAutomatorMessage, MB_OK | MB_ICONWARNING);
        return false;
    }
    ug_midi_automator_out* out = automator->CreatePartner();
    if (out == nullptr) return true;
    voices->AdoptModule(out);
    voices->midi_automator_out = out;
    if (auto* doc = dynamic_cast<CMidiAutomator*>(module)) doc->paired_output_ = out;
    return true;
}

namespace {

ug_base* AutomationSourceOf(ug_base* automator_out) {
    auto* out = dynamic_cast<ug_midi_automator_out*>(automator_out);
    return out != nullptr ? out->automator : nullptr;
}

}  // namespace

void InstallMidiAutomatorHooks() {
    AfxRegisterClass(RUNTIME_CLASS(CMidiAutomator));
    DspPairingHooks hooks;
    hooks.pair = &CMidiAutomator::PairTwin;
    hooks.automation_source = &AutomationSourceOf;
    SetDspPairingHooks(hooks);
}
