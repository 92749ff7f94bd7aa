/*
 * Supplies the archive class and factory of a CUG whose storage is unchanged and whose ClearUg
 * also drops the output-half pointer before the base class clears.
 */
#include "docmodel/feedback_delay_doc.h"

IMPLEMENT_SERIAL(CFeedbackDelay, CUG, 1)

CFeedbackDelay::CFeedbackDelay(Module_Info* type) : CUG(type) {}

CDocOb* CFeedbackDelay::Create(Module_Info* type) { return new CFeedbackDelay(type); }

void CFeedbackDelay::Serialize(CArchive& ar) { CUG::Serialize(ar); }

void CFeedbackDelay::ClearUg() {
    output_half_ = nullptr;
    CUG::ClearUg();
}

void RegisterFeedbackDelayDocumentClass() { AfxRegisterClass(RUNTIME_CLASS(CFeedbackDelay)); }
