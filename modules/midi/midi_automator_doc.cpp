/*
 * Makes CMidiAutomator known to the class registry and passes its storage on to CUG; only the link
 * to the paired output is its own.
 */
#include "modules/midi/midi_automator_doc.h"

const char kMisplacedAutomatorMessage[] =
    "The MIDI Automator must be placed in a container that has voices of its own; "
    "this one plays in the voices of the container around it, so the MIDI Automator is left out.";

IMPLEMENT_SERIAL(CMidiAutomator, CUG, 1)

CMidiAutomator::CMidiAutomator(Module_Info* type) : CUG(type) {}

CDocOb* CMidiAutomator::Create(Module_Info* type) { return new CMidiAutomator(type); }

void CMidiAutomator::Serialize(CArchive& ar) { CUG::Serialize(ar); }

void CMidiAutomator::ClearUg() {
    // Reset first, so the link is already null while CUG::ClearUg runs.
    paired_output_ = nullptr;
    CUG::ClearUg();
}

void InstallMidiAutomatorHooks() { AfxRegisterClass(RUNTIME_CLASS(CMidiAutomator)); }
