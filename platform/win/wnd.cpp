/*
 * Implements a window that exists only as state inside a WindowSystem: a parent link, a list of
 * children, a rectangle, style bits and scroll bar values. Creating a window ties it to its
 * parent's system, and from then on focus, capture, keys, timers and painting requests are
 * forwarded there, so they stay separate for each editor. Changes to geometry or style update the
 * fields first, then add the old and new areas to the system's dirty region, and then report
 * through OnSize. Nothing is drawn here at once except through UpdateWindow. Without a system most
 * calls do nothing or return a neutral value.
 */
#include "platform/win/wnd.h"

#include <algorithm>

#include "platform/win/rect_ops.h"
#include "platform/win/window_system.h"

namespace {

// Styles that take space from the client area. Changing one of them makes ModifyStyle send OnSize,
// which a change of WS_VISIBLE alone does not.
constexpr DWORD kFrameStyles = WS_BORDER | WS_HSCROLL | WS_VSCROLL;

// Takes 64 bits so that callers can add two 32-bit values before the clamp without overflow. Two
// results can then be added or subtracted in 32 bits, since they stay within 1 << 25.
int32_t Coord(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, -WindowSystem::kMaxCoordinate, WindowSystem::kMaxCoordinate));
}

// A rectangle with its corners in range and its right and bottom edges not
// before its left and top ones.
RECT Sane(const RECT& r) {
    RECT s{Coord(r.left), Coord(r.top), Coord(r.right), Coord(r.bottom)};
    // An inverted rectangle becomes empty; its edges are not swapped. {10, 10, 5, 20} turns into
    // {10, 10, 10, 20}, so widths and heights are not negative.
    s.right = std::max(s.right, s.left);
    s.bottom = std::max(s.bottom, s.top);
    return s;
}

}  // namespace

Wnd::Wnd() = default;

// Calls DestroyNow directly, even during a dispatch where DestroyWindow would only queue the
// window. The derived parts are already gone here, so a virtual call made on this object reaches
// Wnd's own handlers and not the overrides.
Wnd::~Wnd() {
    if (system_) system_->DestroyNow(this, true);
}

bool Wnd::Create(const char* className, const char* windowName, DWORD style, const RECT& rect, Wnd* parent,
                 UINT id) {
    return CreateEx(0, className, windowName, style, rect, parent, id);
}

bool Wnd::CreateEx(DWORD exStyle, const char*, const char* windowName, DWORD style, const RECT& rect, Wnd* parent,
                   UINT id) {
    // Refuses a second creation while the window is still in a system, and a parent that is
    // missing, not created or already waiting for destruction.
    if (system_ || !parent || !parent->system_ || parent->destroyPending_) return false;
    WindowSystem& s = *parent->system_;
    system_ = &s;
    parent_ = parent;
    rect_ = Sane(rect);
    style_ = style | WS_CHILD;
    exStyle_ = exStyle;
    id_ = id;
    text_ = windowName;
    // The object may have been a window before, so bar values from that earlier life are cleared.
    hbar_ = vbar_ = ScrollBarState{};
    // children_ runs from bottom to top, so inserting at the front puts a new window below its
    // existing siblings.
    parent->children_.insert(parent->children_.begin(), this);
    s.Register(this);
    // OnCreate and OnSize below may destroy windows. With the scope open, their DestroyWindow
    // calls are queued until it closes, and not carried out under the running handler.
    WindowSystem::DispatchScope scope(s);
    if (OnCreate() == -1) {
        // OnCreate answers -1 to refuse the creation. system_ is tested again after each handler
        // because the handler may have taken the window out of the system.
        if (system_) s.DestroyNow(this, false);
        return false;
    }
    if (!system_) return false;
    RECT c;
    GetClientRect(&c);
    OnSize(SIZE_RESTORED, c.right, c.bottom);
    if (system_ && IsWindowVisible()) s.InvalidateWindowArea(this);
    return system_ != nullptr;
}

// During a dispatch this only marks and queues the window, and the removal happens when the
// outermost dispatch ends. A repeated call answers true without queuing it twice. The desktop has
// no parent and is refused.
bool Wnd::DestroyWindow() {
    if (!system_ || !parent_) return false;
    if (destroyPending_) return true;
    if (system_->InDispatch()) {
        destroyPending_ = true;
        system_->pendingDestroy_.push_back(this);
        return true;
    }
    WindowSystem::DispatchScope scope(*system_);  // what its handlers destroy waits for it
    system_->DestroyNow(this, false);
    return true;
}

// Answers null as soon as destruction is pending, although the window stays in its system until
// the dispatch ends.
Wnd* Wnd::GetSafeHwnd() const { return system_ && !destroyPending_ ? const_cast<Wnd*>(this) : nullptr; }

Wnd* Wnd::GetWindow(UINT cmd) const {
    // The last child is the topmost one. This is the only command that works on a window without a
    // parent.
    if (cmd == GW_CHILD) return children_.empty() ? nullptr : children_.back();
    if (!parent_) return nullptr;
    const auto& sib = parent_->children_;
    auto it = std::find(sib.begin(), sib.end(), this);
    if (it == sib.end()) return nullptr;
    switch (cmd) {
    case GW_HWNDFIRST: return sib.back();
    case GW_HWNDLAST: return sib.front();
    case GW_HWNDNEXT: return it == sib.begin() ? nullptr : *(it - 1);  // the next one down
    case GW_HWNDPREV: return it + 1 == sib.end() ? nullptr : *(it + 1);
    default: return nullptr;
    }
}

// True for descendants at any depth, but not for the window itself or for null.
bool Wnd::IsChild(const Wnd* w) const {
    for (const Wnd* p = w ? w->parent_ : nullptr; p; p = p->parent_)
        if (p == this) return true;
    return false;
}

int Wnd::SetDlgCtrlID(int id) {
    int old = int(id_);
    id_ = UINT(id);
    return old;
}

// Searches direct children only, from the bottom of the z-order up. With duplicate ids the lowest
// window wins, which is the newest one unless the order was changed. Windows waiting for
// destruction are skipped.
Wnd* Wnd::GetDlgItem(int id) const {
    for (Wnd* c : children_)
        if (c->id_ == UINT(id) && !c->destroyPending_) return c;
    return nullptr;
}

bool Wnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
    DWORD old = style_;
    style_ = (style_ & ~remove) | add;
    // Besides saving work, this ends recursion: an OnSize handler that sets scroll info comes back
    // here through ApplyBarVisibility and stops once the style no longer changes.
    if (style_ == old) return false;
    if (system_ && ((old ^ style_) & (kFrameStyles | WS_VISIBLE))) {
        RECT before{};
        bool wasVisible = (old & WS_VISIBLE) != 0;
        if (wasVisible) {
            // What the old frame covered gets repainted, whatever changed.
            before = winrect::Intersect(system_->WindowRectOnSurface(this), system_->VisibleClip(this));
            system_->AddDirty(before);
        }
        if (IsWindowVisible()) system_->InvalidateWindowArea(this);
        if ((old ^ style_) & kFrameStyles) {
            RECT c;
            GetClientRect(&c);
            // Sent after style_ is stored, so the client size already reflects the new frame.
            OnSize(SIZE_RESTORED, c.right, c.bottom);
        }
    }
    return true;
}

// Screen coordinates here are surface coordinates. Before creation the rectangle is returned as it
// is stored.
void Wnd::GetWindowRect(RECT* r) const { *r = system_ ? system_->WindowRectOnSurface(this) : rect_; }

void Wnd::GetClientRect(RECT* r) const {
    if (!system_) {
        *r = RECT{0, 0, rect_.right - rect_.left, rect_.bottom - rect_.top};
        return;
    }
    RECT c = system_->ClientRectOnSurface(this);
    *r = RECT{0, 0, c.right - c.left, c.bottom - c.top};
}

void Wnd::ClientToScreen(POINT* p) const {
    if (!system_) return;
    RECT c = system_->ClientRectOnSurface(this);
    p->x += c.left;
    p->y += c.top;
}

void Wnd::ClientToScreen(RECT* r) const {
    if (!system_) return;
    RECT c = system_->ClientRectOnSurface(this);
    *r = winrect::Offset(*r, c.left, c.top);
}

void Wnd::ScreenToClient(POINT* p) const {
    if (!system_) return;
    RECT c = system_->ClientRectOnSurface(this);
    p->x -= c.left;
    p->y -= c.top;
}

void Wnd::ScreenToClient(RECT* r) const {
    if (!system_) return;
    RECT c = system_->ClientRectOnSurface(this);
    *r = winrect::Offset(*r, -c.left, -c.top);
}

// Grows the rectangle by the border alone: 1 for WS_BORDER plus 2 for WS_EX_CLIENTEDGE, so 3 on
// each side with both. Scroll bars are left to CalcWindowRect.
bool AdjustWindowRectEx(RECT* rect, DWORD style, bool, DWORD exStyle) {
    if (!rect) return false;
    int b = ((style & WS_BORDER) ? 1 : 0) + ((exStyle & WS_EX_CLIENTEDGE) ? 2 : 0);
    *rect = RECT{rect->left - b, rect->top - b, rect->right + b, rect->bottom + b};
    return true;
}

// Turns a wanted client rectangle into a window rectangle; bars are added only for adjustOutside.
// With both borders and WS_VSCROLL, {0, 0, 100, 50} becomes {-3, -3, 103, 53} and then {-3, -3,
// 120, 53}.
void Wnd::CalcWindowRect(RECT* clientRect, UINT adjustType) const {
    AdjustWindowRectEx(clientRect, style_, false, exStyle_);
    if (adjustType != adjustOutside) return;
    RECT in{};
    if (style_ & WS_VSCROLL) in.right = WindowSystem::kScrollBarSize;
    if (style_ & WS_HSCROLL) in.bottom = WindowSystem::kScrollBarSize;
    clientRect->left -= in.left;
    clientRect->top -= in.top;
    clientRect->right += in.right;
    clientRect->bottom += in.bottom;
}

void Wnd::MoveWindow(int x, int y, int width, int height, bool repaint) {
    SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : UINT(SWP_NOREDRAW)));
}

void Wnd::MoveWindow(const RECT& r, bool repaint) {
    MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, repaint);
}

// Moves, resizes, restacks and shows or hides in one step, so the area is invalidated once and
// OnSize is sent at most once, after all fields are final. The desktop cannot be changed this way.
bool Wnd::SetWindowPos(const Wnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (!system_ || !parent_) return false;
    WindowSystem& s = *system_;
    const bool redraw = (flags & SWP_NOREDRAW) == 0;
    const bool wasVisible = IsWindowVisible();
    // Must be taken before rect_, the z-order or the style changes, or the area the window leaves
    // would not be repainted.
    const RECT oldArea =
        wasVisible ? winrect::Intersect(s.WindowRectOnSurface(this), s.VisibleClip(this)) : RECT{};
    RECT oldClient;
    GetClientRect(&oldClient);
    const RECT oldRect = rect_;
    bool changed = false;

    if (!(flags & SWP_NOMOVE)) {
        // A move keeps the size, so width and height are read before the corner is replaced.
        int64_t w = int64_t(rect_.right) - rect_.left, h = int64_t(rect_.bottom) - rect_.top;
        rect_ = Sane(RECT{Coord(x), Coord(y), Coord(int64_t(Coord(x)) + w), Coord(int64_t(Coord(y)) + h)});
    }
    if (!(flags & SWP_NOSIZE)) {
        // Runs after the move because the new edges are measured from the new left and top.
        // Negative sizes count as zero.
        rect_.right = Coord(int64_t(rect_.left) + std::max(cx, 0));
        rect_.bottom = Coord(int64_t(rect_.top) + std::max(cy, 0));
    }
    changed = !(rect_ == oldRect);
    if (!(flags & SWP_NOZORDER)) {
        auto& sib = parent_->children_;
        auto it = std::find(sib.begin(), sib.end(), this);
        size_t oldIndex = size_t(it - sib.begin());
        if (insertAfter == HWND_TOP) {
            sib.erase(it);
            sib.push_back(this);
        } else if (insertAfter == HWND_BOTTOM) {
            sib.erase(it);
            sib.insert(sib.begin(), this);
        } else if (insertAfter != this) {
            auto other = std::find(sib.begin(), sib.end(), insertAfter);
            if (other != sib.end()) {
                sib.erase(it);
                // The erase shifted the elements and made the iterators unusable, so the sibling
                // is looked up again. With [A, B, C], placing A after C gives [B, C] and then [B,
                // A, C], which puts A directly under C. An insertAfter that is not a sibling
                // leaves the order alone.
                other = std::find(sib.begin(), sib.end(), insertAfter);
                sib.insert(other, this);  // just below insertAfter
            }
        }
        auto now = std::find(sib.begin(), sib.end(), this);
        // Compares positions, so restacking a window to where it already was causes no repaint.
        if (size_t(now - sib.begin()) != oldIndex) changed = true;
    }
    if ((flags & SWP_SHOWWINDOW) && !(style_ & WS_VISIBLE)) {
        style_ |= WS_VISIBLE;
        changed = true;
    }
    if ((flags & SWP_HIDEWINDOW) && (style_ & WS_VISIBLE)) {
        style_ &= ~DWORD(WS_VISIBLE);
        changed = true;
    }
    if (changed && redraw) {
        s.AddDirty(oldArea);
        if (IsWindowVisible()) s.InvalidateWindowArea(this);
    }
    RECT newClient;
    GetClientRect(&newClient);
    // Client rectangles start at 0, 0, so this compares sizes only: a plain move sends no OnSize.
    // SWP_NOREDRAW does not suppress the call.
    if (!(newClient == oldClient)) {
        WindowSystem::DispatchScope scope(s);
        OnSize(SIZE_RESTORED, newClient.right, newClient.bottom);
    }
    return true;
}

// Answers the window's own earlier WS_VISIBLE bit, which can be set while a hidden ancestor keeps
// the window off the surface.
bool Wnd::ShowWindow(int cmd) {
    bool was = (style_ & WS_VISIBLE) != 0;
    bool show = cmd != SW_HIDE;
    if (was != show)
        SetWindowPos(nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    return was;
}

bool Wnd::IsWindowVisible() const {
    if (!system_) return false;
    for (const Wnd* w = this; w; w = w->parent_)
        if (!(w->style_ & WS_VISIBLE)) return false;
    return true;
}

// Null means the whole client area. The rectangle is moved to surface coordinates, then cut to the
// client area and to what the ancestors let through, so nothing outside the window becomes dirty.
void Wnd::InvalidateRect(const RECT* r, bool) {
    if (!system_ || !IsWindowVisible()) return;
    RECT c = system_->ClientRectOnSurface(this);
    RECT area = r ? winrect::Intersect(winrect::Offset(*r, c.left, c.top), c) : c;
    system_->AddDirty(winrect::Intersect(area, system_->VisibleClip(this)));
}

void Wnd::UpdateWindow() {
    // Composes the dirty region of the whole system, not only this window's part.
    if (system_) system_->Compose();
}

// Copies no pixels: the affected area is invalidated and painted again, so OnPaint must already
// draw from the new scroll position. Without scrollRect the children move along, by direct changes
// to rect_ that send no OnSize. With scrollRect they stay in place.
void Wnd::ScrollWindow(int dx, int dy, const RECT* scrollRect, const RECT* clipRect) {
    if (!system_) return;
    if (!scrollRect) {
        for (Wnd* c : children_) {
            dx = Coord(dx);
            dy = Coord(dy);
            c->rect_ = Sane(RECT{Coord(int64_t(c->rect_.left) + dx), Coord(int64_t(c->rect_.top) + dy),
                                 Coord(int64_t(c->rect_.right) + dx), Coord(int64_t(c->rect_.bottom) + dy)});
        }
        RECT area;
        GetClientRect(&area);
        if (clipRect) area = winrect::Intersect(area, *clipRect);
        InvalidateRect(&area, true);
        return;
    }
    RECT area = *scrollRect;
    if (clipRect) area = winrect::Intersect(area, *clipRect);
    InvalidateRect(&area, true);
}

Wnd* Wnd::SetFocus() { return system_ ? system_->SetFocus(this) : nullptr; }
Wnd* Wnd::GetFocus() const { return system_ ? system_->GetFocus() : nullptr; }
Wnd* Wnd::SetCapture() { return system_ ? system_->SetCapture(this) : nullptr; }
Wnd* Wnd::GetCapture() const { return system_ ? system_->GetCapture() : nullptr; }
bool Wnd::ReleaseCapture() const { return system_ ? system_->ReleaseCapture() : false; }
short Wnd::GetKeyState(int vk) const { return system_ ? system_->GetKeyState(vk) : 0; }

bool Wnd::GetCursorPos(POINT* p) const {
    if (!system_) return false;
    *p = system_->GetCursorPos();
    return true;
}

UINT_PTR Wnd::SetTimer(UINT_PTR id, UINT elapseMs, void*) { return system_ ? system_->SetTimer(this, id, elapseMs) : 0; }
bool Wnd::KillTimer(UINT_PTR id) { return system_ ? system_->KillTimer(this, id) : false; }

void Wnd::ApplyBarVisibility(int bar, bool disableNoScroll) {
    const ScrollBarState& b = Bar(bar);
    // A bar is needed when the range exceeds one page. For 0..99, a page of 100 shows everything
    // and needs none, while a page of 99 leaves one step. Page 0 means no page size is set. The
    // 64-bit difference avoids overflow on extreme ranges.
    bool needed = b.max > b.min && (b.page == 0 || int64_t(b.page) <= int64_t(b.max) - b.min);
    DWORD bit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    if (needed || disableNoScroll) ModifyStyle(0, bit);
    else ModifyStyle(bit, 0);
}

void Wnd::RedrawNonClient() {
    if (!system_ || !IsWindowVisible()) return;
    RECT clip = system_->VisibleClip(this);
    for (int bar : {SB_HORZ, SB_VERT})
        if (system_->BarShown(this, bar)) system_->AddDirty(winrect::Intersect(system_->BarRectOnSurface(this, bar), clip));
}

bool Wnd::SetScrollInfo(int bar, SCROLLINFO* info, bool redraw) {
    if ((bar != SB_HORZ && bar != SB_VERT) || !info) return false;
    ScrollBarState& b = Bar(bar);
    if (info->fMask & SIF_RANGE) {
        b.min = info->nMin;
        b.max = info->nMax;
    }
    if (info->fMask & SIF_PAGE) b.page = info->nPage;
    // The page is held to the number of positions in the range, 100 for 0..99. It is done after
    // both fields are stored, since either one may have changed.
    if (b.max >= b.min && int64_t(b.page) > int64_t(b.max) - b.min + 1) b.page = UINT(int64_t(b.max) - b.min + 1);
    if (info->fMask & SIF_POS) b.pos = info->nPos;
    // Runs even without SIF_POS, because a new range or page can leave the old position out of
    // reach. GetScrollLimit reads the values stored above, so this has to follow them.
    b.pos = std::clamp(b.pos, b.min, std::max(b.min, GetScrollLimit(bar)));
    b.trackPos = b.pos;
    // Comes last among the state changes: it may change the style and call OnSize, whose handler
    // then reads finished bar values.
    ApplyBarVisibility(bar, (info->fMask & SIF_DISABLENOSCROLL) != 0);
    if (redraw) RedrawNonClient();
    return true;
}

bool Wnd::GetScrollInfo(int bar, SCROLLINFO* info, UINT mask) const {
    if ((bar != SB_HORZ && bar != SB_VERT) || !info) return false;
    const ScrollBarState& b = Bar(bar);
    info->fMask = mask;
    if (mask & SIF_RANGE) {
        info->nMin = b.min;
        info->nMax = b.max;
    }
    if (mask & SIF_PAGE) info->nPage = b.page;
    if (mask & SIF_POS) info->nPos = b.pos;
    if (mask & SIF_TRACKPOS) info->nTrackPos = b.trackPos;
    return true;
}

int Wnd::SetScrollPos(int bar, int pos, bool redraw) {
    if (bar != SB_HORZ && bar != SB_VERT) return 0;
    int old = Bar(bar).pos;
    SCROLLINFO si;
    si.fMask = SIF_POS;
    si.nPos = pos;
    SetScrollInfo(bar, &si, redraw);
    return old;
}

int Wnd::GetScrollPos(int bar) const { return bar == SB_HORZ || bar == SB_VERT ? Bar(bar).pos : 0; }

void Wnd::SetScrollRange(int bar, int minPos, int maxPos, bool redraw) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    si.nMin = minPos;
    si.nMax = maxPos;
    SetScrollInfo(bar, &si, redraw);
}

void Wnd::GetScrollRange(int bar, int* minPos, int* maxPos) const {
    const ScrollBarState& b = Bar(bar);
    if (minPos) *minPos = b.min;
    if (maxPos) *maxPos = b.max;
}

// The highest position that still shows a full page: for 0..99 with a page of 30 it is 99 - 29 =
// 70. Pages 0 and 1 both allow max itself, and the result never falls below min.
int Wnd::GetScrollLimit(int bar) const {
    const ScrollBarState& b = Bar(bar);
    int64_t limit = int64_t(b.max) - std::max<int64_t>(int64_t(b.page) - 1, 0);
    return int(std::max<int64_t>(limit, b.min));
}

void Wnd::ShowScrollBar(int bar, bool show) {
    DWORD bits = bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : bar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL) : 0;
    if (show) ModifyStyle(0, bits);
    else ModifyStyle(bits, 0);
}

bool Wnd::EnableToolTips(bool enable) {
    toolTips_ = enable;
    return true;
}

bool Wnd::AddTool(const RECT& rect, UINT_PTR id, const char* text) {
    // An id names one tool, so adding it again replaces the old entry and moves it to the end of
    // the search order.
    DelTool(id);
    // The callback marker is recognised by its pointer value and must not be read as a string, so
    // such a tool stores an empty text and a flag.
    bool callback = text == LPSTR_TEXTCALLBACK;
    tools_.push_back(Tool{id, rect, callback ? CString() : CString(text), callback});
    return true;
}

void Wnd::DelTool(UINT_PTR id) {
    tools_.erase(std::remove_if(tools_.begin(), tools_.end(), [id](const Tool& t) { return t.id == id; }), tools_.end());
}

int Wnd::MessageBox(const char* text, const char*, UINT type) {
    return system_ ? system_->ShowMessageBox(text, type) : AfxMessageBox(text, type);
}

void Wnd::OnPaint(PaintContext&) {}
void Wnd::OnSize(UINT, int, int) {}
void Wnd::OnLButtonDown(UINT, POINT) {}
void Wnd::OnLButtonUp(UINT, POINT) {}
void Wnd::OnRButtonDown(UINT, POINT) {}

// This default is what turns a right-button release into a context menu request; an override that
// does not call it loses the menu.
void Wnd::OnRButtonUp(UINT, POINT point) {
    if (!system_) return;
    ClientToScreen(&point);
    OnContextMenu(this, point);
}

void Wnd::OnMButtonDown(UINT, POINT) {}
void Wnd::OnMButtonUp(UINT, POINT) {}
void Wnd::OnMouseMove(UINT, POINT) {}
bool Wnd::OnMouseWheel(UINT, short, POINT) { return false; }

void Wnd::OnContextMenu(Wnd* wnd, POINT screenPoint) {
    // Passes the request up until a window handles it, keeping wnd as the window where it began.
    // The second parent test stops below the desktop.
    if (parent_ && parent_->parent_) parent_->OnContextMenu(wnd, screenPoint);
}

void Wnd::OnKeyDown(UINT, UINT, UINT) {}
void Wnd::OnKeyUp(UINT, UINT, UINT) {}
void Wnd::OnChar(UINT, UINT, UINT) {}
void Wnd::OnSetFocus(Wnd*) {}
void Wnd::OnKillFocus(Wnd*) {}
void Wnd::OnCaptureChanged(Wnd*) {}
void Wnd::OnTimer(UINT_PTR) {}
void Wnd::OnHScroll(UINT, UINT, Wnd*) {}
void Wnd::OnVScroll(UINT, UINT, Wnd*) {}
bool Wnd::OnCommand(UINT) { return false; }

// The first tool added wins where rectangles overlap, and -1 means none was hit. lpszText points
// into the tool's own text, so it must not be used after the tool is changed or removed.
INT_PTR Wnd::OnToolHitTest(POINT point, TOOLINFO* info) const {
    for (const Tool& t : tools_) {
        if (!winrect::Contains(t.rect, point)) continue;
        if (info) {
            info->uFlags = 0;
            info->hwnd = const_cast<Wnd*>(this);
            info->uId = t.id;
            info->rect = t.rect;
            info->lpszText = t.callback ? LPSTR_TEXTCALLBACK : t.text.GetString();
        }
        return INT_PTR(t.id);
    }
    return -1;
}

bool Wnd::OnToolTipNeedText(TOOLTIPTEXT*) { return false; }
