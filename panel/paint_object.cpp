/*
 * Turns changes of stacking, selection, open state and geometry into repaint requests, and draws
 * an element before its children. A request starts in InvalidateSelf or SetRect and climbs through
 * InvalidateArea, where each paint object adds its own offset. cached_ is in the parent's
 * coordinates and has to match the base's rectangle, so Open and SetRect refresh it. CBorder first
 * fits itself around its inner element and then follows the same path.
 */
#include "panel/paint_object.h"

#include <algorithm>
#include <cstdint>

#include "platform/gfx/dc.h"
#include "platform/gfx/gdi_objects.h"
#include "platform/gfx/rect.h"
#include "platform/win/wnd.h"
#include "panel/sys_colors.h"

namespace panel {
namespace {

// Callers subtract in 64 bits, so the difference can't wrap: right 2147483647 minus left -1 is
// 2147483648, clamped here to 2147483647.
int32_t ClampDelta(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

void CPaintObject::OnNotify(Notifier* subject, int id, void* arg) {
    if (id == kNotifySelectionChanged || id == kNotifyFeedbackMarked) {
        if (TestFlags(kVisSelectionHighlight) && GetParent()) InvalidateSelf();
        return;
    }
    CVisualOb::OnNotify(subject, id, arg);
}

void CPaintObject::Draw(CDC* dc) {
    Paint(dc);
    DrawChildren(this, dc);
}

void CPaintObject::BringToFront() {
    CVisualOb::BringToFront();
    InvalidateSelf();
}

void CPaintObject::SendToBack() {
    CVisualOb::SendToBack();
    InvalidateSelf();
}

void CPaintObject::SetVisualFocus() {
    VisualInputState* s = GetInputState();
    if (!s || s->Focus() == this) return;
    // If a window-backed element holds the visual focus, the Wnd focus moves to this element's
    // host window before the base switches the visual focus.
    if (s->Focus() && s->Focus()->IsWndOb()) {
        if (CVisualOb* w = FindWndOb()) {
            Wnd* wnd = w->GetHostWindow();
            if (wnd && wnd->GetFocus() != wnd) wnd->SetFocus();
        }
    }
    CVisualOb::SetVisualFocus();
}

void CPaintObject::SetSelected(bool selected) {
    if (IsSelected() == selected) return;
    CVisualOb::SetSelected(selected);
    InvalidateSelf();
}

void CPaintObject::Close() {
    if (!IsOpen()) return;
    InvalidateSelf();
    CVisualOb::Close();
}

void CPaintObject::Open() {
    CVisualOb::Open();
    cached_ = Rect();
    InvalidateSelf();
}

void CPaintObject::SetRect(const RECT* r) {
    if (!r || *r == cached_) return;
    RECT u;
    UnionRect(&u, &cached_, r);
    const POINT delta{ClampDelta(int64_t(r->left) - cached_.left), ClampDelta(int64_t(r->top) - cached_.top)};
    cached_ = *r;
    CVisualOb::SetRect(r);
    // Child rectangles are relative to this element, so only a move of the top-left corner is
    // passed on: left 10 to 25 gives delta.x 15, while a pure resize sends nothing.
    if (delta.x != 0 || delta.y != 0) {
        auto it = CreateChildIterator();
        for (it->First(); !it->IsDone(); it->Next()) it->Current()->OnAncestorMoved(delta);
    }
    if (IsOpen() && GetParent()) GetParent()->InvalidateArea(u);
}

void CPaintObject::GetClientArea(RECT* out) {
    if (!out) return;
    RECT r = Rect();
    *out = RECT{0, 0, ClampDelta(int64_t(r.right) - r.left), ClampDelta(int64_t(r.bottom) - r.top)};
}

void CPaintObject::InvalidateArea(RECT r) {
    if (!IsOpen() || !GetParent()) return;
    RECT own = Rect();
    // An area at (2, 3) inside an element at (10, 20) reaches the parent at (12, 23).
    OffsetRect(&r, own.left, own.top);
    GetParent()->InvalidateArea(r);
}

void CPaintObject::InvalidateSelf() {
    if (GetParent()) GetParent()->InvalidateArea(cached_);
}

CBorder::~CBorder() { Close(); }

std::unique_ptr<it_visual_ob> CBorder::CreateChildIterator() {
    return std::make_unique<it_visual_ob_single>(inner_, this);
}

void CBorder::SetRect(const RECT* r) {
    if (!r) return;
    RECT n = *r;
    if (inner_) {
        // With a border of 1 and a preferred size of 20 x 10, {5, 5, 10, 10} grows to {5, 5, 26,
        // 16} and the inner element gets {0, 0, 20, 10}.
        const SIZE s = inner_->GetPreferredSize();
        const int w = BorderWidth();
        n.right = int32_t(std::max<int64_t>(n.right, int64_t(n.left) + s.cx + w));
        n.bottom = int32_t(std::max<int64_t>(n.bottom, int64_t(n.top) + s.cy + w));
        RECT in{0, 0, ClampDelta(int64_t(n.right) - n.left - w), ClampDelta(int64_t(n.bottom) - n.top - w)};
        inner_->SetRect(&in);
    }
    CPaintObject::SetRect(&n);
}

SIZE CBorder::GetPreferredSize() {
    if (!inner_) return SIZE{10, 10};
    SIZE s = inner_->GetPreferredSize();
    return SIZE{ClampDelta(int64_t(s.cx) + BorderWidth()), ClampDelta(int64_t(s.cy) + BorderWidth())};
}

void CBorder::Paint(CDC* dc) {
    if (!dc || GetViewType() == 128) return;
    RECT c;
    GetClientArea(&c);
    CPen shadow(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    CPen grey(PS_SOLID, 1, RGB(180, 180, 180));
    const CPen* old = dc->SelectObject(&shadow);
    const POINT lower[] = {{c.right - 1, c.top}, {c.right - 1, c.bottom - 1}, {c.left, c.bottom - 1}};
    dc->Polyline(lower, 3);
    dc->SelectObject(&grey);
    const POINT upper[] = {{c.left, c.bottom - 1}, {c.left, c.top}, {c.right - 1, c.top}};
    dc->Polyline(upper, 3);
    // Both pens are locals, so the old pen goes back before they are destroyed.
    dc->SelectObject(old);
}

}  // namespace panel
