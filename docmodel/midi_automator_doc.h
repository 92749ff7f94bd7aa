// CMidiAutomator: the document object of "MIDI Automator". Stored as the
// generic module is (its archive form is CUG's), it differs in what the
// graph build makes of it: the automator's twin (ug_midi_automator) comes
// with a second DSP module, the output module ("MIDI Automator Output"),
// which the container adopts next to it and records as its automator
// output (ug_container::midi_automator_out), so that the container's
// controls and patch parameters send through it.
//
// The automator works only where its voices are its own container's: in a
// container that hands its modules to the voices of an enclosing one, a
// warning box says so and nothing is built for it.
//
// User-interface thread only.
#pragma once

#include "docmodel/ug.h"

class ug_midi_automator_out;

class CMidiAutomator : public CUG {
    DECLARE_SERIAL(CMidiAutomator)

public:
    explicit CMidiAutomator(Module_Info* type = nullptr);

    // The document factory of "MIDI Automator".
    static CDocOb* Create(Module_Info* type);

    void Serialize(CArchive& ar) override;
    // Forgets the output module with the twin.
    void ClearUg() override;

    // The output module of the current graph; null when none (not owned).
    ug_midi_automator_out* GetPairedOutput() const { return paired_output_; }
    // Set by the twin when the graph build makes the output module.
    void SetPairedOutput(ug_midi_automator_out* out) { paired_output_ = out; }

private:
    ug_midi_automator_out* paired_output_ = nullptr;
};

// The warning of a misplaced automator.
extern const char kMisplacedAutomatorMessage[];

// Registers CMidiAutomator's archive class (part of RegisterDocumentClasses).
// User-interface thread, before the first document is read.
void RegisterMidiAutomatorDocumentClass();
// The document factory of "MIDI Automator", for the module database's
// lookups (InstallDocumentModuleHooks adds it): fills it when still null.
void LookUpMidiAutomatorDocumentFactory(const char* id, DocumentFactory* document, DspFactory* dsp);
