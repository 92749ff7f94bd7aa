/*
 * Takes the panel size once from the document, or 0 by 0 without one, and hands that rectangle to
 * the host, while each open fails with a message and idle calls still go to the plug-in.
 */
#include "plugin/wq_vst_editor.h"

#include "plugin/wavequill_doc.h"
#include "plugin/wq_vst.h"

#include <cstdint>

namespace {

// Keeps the low 16 bits, so 70000 becomes 4464.
int16_t Cut16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

}  // namespace

wq_vst_editor::wq_vst_editor(WqVst* effect) : AEffEditor(effect), vst(effect) {
    CWavequillDocBase* doc = vst->GetApplication().GetDocument();
    rect.bottom = Cut16(doc != nullptr ? doc->GetPanelHeight() : 0);
    rect.right = Cut16(doc != nullptr ? doc->GetPanelWidth() : 0);
}

bool wq_vst_editor::getRect(ERect** out) {
    *out = &rect;
    return true;
}

bool wq_vst_editor::open(void*) {
    openError = "this build has no panel";
    return false;
}

void wq_vst_editor::idle() { vst->ServiceIdle(); }
