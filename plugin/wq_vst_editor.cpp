#include "plugin/wq_vst_editor.h"

#include "docmodel/ug.h"
#include "plugin/wq_vst.h"

#include <cstdint>

namespace {

int16_t Cut16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

}  // namespace

wq_vst_editor::wq_vst_editor(WqVst* effect) : AEffEditor(effect), vst(effect) {
    CWavequillDocBase* doc = vst->GetApplication().GetDocument();
    view.SetModule(doc != nullptr ? doc->GetMainModule() : nullptr);
    const int32_t width = doc != nullptr ? doc->GetPanelWidth() : 0;
    const int32_t height = doc != nullptr ? doc->GetPanelHeight() : 0;
    view.SetRect(RECT{0, 0, width, height});
    rect.top = 0;
    rect.left = 0;
    rect.bottom = Cut16(height);
    rect.right = Cut16(width);
}

wq_vst_editor::~wq_vst_editor() { view.Close(); }

bool wq_vst_editor::getRect(ERect** out) {
    *out = &rect;
    return true;
}

bool wq_vst_editor::open(void* ptr) {
    systemWindow = ptr;
    view.SetParentWindow(ptr);
    // The main module again, from the document of the module the view shows.
    CWavequillDocBase* doc = vst->GetApplication().GetDocument();
    if (CUG* main = doc != nullptr ? doc->GetMainModule() : nullptr) main->DecorateView(&view);
    view.Open();
    return true;
}

void wq_vst_editor::close() {
    view.Close();
    systemWindow = nullptr;
}

void wq_vst_editor::idle() { vst->ServiceIdle(); }
