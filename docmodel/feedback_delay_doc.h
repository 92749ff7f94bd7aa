// CFeedbackDelay: the document object of "Feedback Delay", stored under its
// own archive class (its archive form is CUG's). Its one module becomes two
// DSP modules: the twin is the input half (ug_feedback_delay), and the graph
// build, right after making the twin, has the input half make the output
// half from this same module (plugs, pairing, the links of "Audio Out" and
// "Delay Time Out"), then the container adopts both with the same program
// container (ug_feedback_delay::BuildPartner). The module keeps the output
// half it made so that the pair can be found from the document side.
//
// User-interface thread only.
#pragma once

#include "docmodel/ug.h"

class ug_feedback_delay_out;

class CFeedbackDelay : public CUG {
    DECLARE_SERIAL(CFeedbackDelay)

public:
    explicit CFeedbackDelay(Module_Info* type = nullptr);

    // The document factory of "Feedback Delay".
    static CDocOb* Create(Module_Info* type);

    void Serialize(CArchive& ar) override;
    // Forgets the output half with the twin.
    void ClearUg() override;

    // The output half of the current graph; null when none (not owned: it
    // belongs to the DSP tree).
    ug_feedback_delay_out* GetOutputHalf() const { return output_half_; }
    // Set by the input half when the graph build makes the output half.
    void SetOutputHalf(ug_feedback_delay_out* out) { output_half_ = out; }

private:
    ug_feedback_delay_out* output_half_ = nullptr;
};

// Registers CFeedbackDelay's archive class. User-interface thread, before
// the first document is read.
void RegisterFeedbackDelayDocumentClass();
