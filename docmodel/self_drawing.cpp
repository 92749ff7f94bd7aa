/*
 * Joins module behaviour with an owner-drawn face: Init sizes newly placed modules, PopulateVisual
 * adds the face to the module's visual, and Refresh asks for a repaint. The second class also
 * stores a panel rectangle, which it loads, reports and announces itself.
 */
#include "docmodel/self_drawing.h"

#include "docmodel/doc_context.h"
#include "platform/archive.h"

#include <cstring>

IMPLEMENT_SERIAL(Ctl_SelfDrawing, CControl, 1)
IMPLEMENT_SERIAL(Ctl_SelfDrawing2, CUG, 1)

void RegisterSelfDrawingClasses() {
    AfxRegisterClass(RUNTIME_CLASS(Ctl_SelfDrawing));
    AfxRegisterClass(RUNTIME_CLASS(Ctl_SelfDrawing2));
}

// ---------------------------------------------------------------------------
// Ctl_SelfDrawing

Ctl_SelfDrawing::Ctl_SelfDrawing(Module_Info* type) : CControl(type), hasOwnerDrawn(this, 1) {}

void Ctl_SelfDrawing::Init(bool fromArchive) {
    CControl::Init(fromArchive);
    if (!fromArchive) ApplyDefaultSize(this);
}

void Ctl_SelfDrawing::PopulateVisual(CVisualOb* visual) {
    // Names CUG directly, so any PopulateVisual in CControl is bypassed.
    CUG::PopulateVisual(visual);
    hasOwnerDrawn::CreateVisual(visual);
}

void Ctl_SelfDrawing::Refresh() { CDocOb::Notify(kNotifyRedraw); }

// ---------------------------------------------------------------------------
// Ctl_SelfDrawing2

Ctl_SelfDrawing2::Ctl_SelfDrawing2(Module_Info* type) : CUG(type), hasOwnerDrawn(this, 1) {}

void Ctl_SelfDrawing2::Serialize(CArchive& ar) {
    DocLoadScope scope(ar, this);
    RequireLoading(ar);
    CUG::Serialize(ar);
    ar >> panelRect_;
}

void Ctl_SelfDrawing2::Init(bool fromArchive) {
    CUG::Init(fromArchive);
    // A loaded module keeps its stored rectangle.
    if (!fromArchive) ApplyDefaultSize(this);
}

void Ctl_SelfDrawing2::PopulateVisual(CVisualOb* visual) {
    CUG::PopulateVisual(visual);
    hasOwnerDrawn::CreateVisual(visual);
}

RECT Ctl_SelfDrawing2::GetRect(int viewKind) {
    if (viewKind == VIEW_PANEL) return panelRect_;
    return CUG::GetRect(viewKind);
}

void Ctl_SelfDrawing2::SetRect(int viewKind, const RECT& rect) {
    if (viewKind != VIEW_PANEL) {
        CUG::SetRect(viewKind, rect);
        return;
    }
    // RECT is four equal-sized integers without padding, so comparing bytes is exact. An unchanged
    // rectangle sends no notification.
    if (std::memcmp(&rect, &panelRect_, sizeof rect) == 0) return;
    panelRect_ = rect;
    // The pointer argument carries the view kind as a number and must not be dereferenced.
    Notify(kNotifyRectChanged, reinterpret_cast<void*>(static_cast<intptr_t>(VIEW_PANEL)));
}

void Ctl_SelfDrawing2::Refresh() { Notify(kNotifyRedraw); }
