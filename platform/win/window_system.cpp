/*
 * Keeps a tree of windows on one surface, routes input to them, runs their timers and repaints the
 * areas marked dirty. Handlers may destroy windows, queue work or re-enter the system, so input,
 * timer, idle and paint handlers run inside a DispatchScope, and window pointers are checked again
 * with IsLive or Usable after such calls. Closing the outermost scope drains the deferred tasks,
 * the pending destructions and the posted commands. Pump runs timers and idle handlers, lets that
 * drain happen and then composes, so a frame shows the state after the queued work.
 */
#include "platform/win/window_system.h"

#include <algorithm>

#include "platform/win/rect_ops.h"

// The host window: covers the surface, paints black under everything.
class WindowSystem::DesktopWnd : public Wnd {};

namespace {

// Colours of the scroll bars and frames (surface pixels 0x00RRGGBB).
constexpr uint32_t kBarTrack = 0xE0E0E0;
constexpr uint32_t kBarFace = 0xC0C0C0;
constexpr uint32_t kBarEdge = 0x808080;
constexpr uint32_t kBarGlyph = 0x000000;
constexpr uint32_t kFrame = 0x000000;
constexpr uint32_t kEdgeDark = 0x808080;
constexpr uint32_t kEdgeLight = 0xFFFFFF;
constexpr int kMinThumb = 8;

void Fill(const SurfaceView& s, const RECT& r, const RECT& clip, uint32_t pixel) {
    // Clipping to the surface as well keeps the row writes inside its memory; with no common area
    // the rectangle is empty and nothing is written.
    RECT c = winrect::Intersect(winrect::Intersect(r, clip), RECT{0, 0, s.width, s.height});
    for (int y = c.top; y < c.bottom; ++y) {
        uint32_t* row = s.Row(y);
        std::fill(row + c.left, row + c.right, pixel);
    }
}

void Frame(const SurfaceView& s, const RECT& r, const RECT& clip, uint32_t topLeft, uint32_t bottomRight) {
    Fill(s, RECT{r.left, r.top, r.right, r.top + 1}, clip, topLeft);
    Fill(s, RECT{r.left, r.top, r.left + 1, r.bottom}, clip, topLeft);
    Fill(s, RECT{r.left, r.bottom - 1, r.right, r.bottom}, clip, bottomRight);
    Fill(s, RECT{r.right - 1, r.top, r.right, r.bottom}, clip, bottomRight);
}

// A small filled triangle pointing up, down, left or right (dir 0..3).
void Arrow(const SurfaceView& s, const RECT& box, const RECT& clip, int dir) {
    int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    for (int i = 0; i < 4; ++i) {
        int along = i - 2;
        switch (dir) {
        case 0: Fill(s, RECT{cx - i, cy + along, cx + i + 1, cy + along + 1}, clip, kBarGlyph); break;
        case 1: Fill(s, RECT{cx - i, cy - along, cx + i + 1, cy - along + 1}, clip, kBarGlyph); break;
        case 2: Fill(s, RECT{cx + along, cy - i, cx + along + 1, cy + i + 1}, clip, kBarGlyph); break;
        default: Fill(s, RECT{cx - along, cy - i, cx - along + 1, cy + i + 1}, clip, kBarGlyph); break;
        }
    }
}

UINT ButtonKey(MouseButton b) {
    return b == MouseButton::Left ? VK_LBUTTON : b == MouseButton::Right ? VK_RBUTTON : VK_MBUTTON;
}

}  // namespace

WindowSystem::DispatchScope::~DispatchScope() {
    // Only the outermost scope drains. finishing_ keeps a scope that closes during the drain from
    // starting a second one inside it.
    if (--s.depth_ == 0 && !s.finishing_) s.FinishDispatch();
}

WindowSystem::WindowSystem(int width, int height, const MillisecondClock* clock)
    : surface_(width, height), desktop_(std::make_unique<DesktopWnd>()), clock_(clock) {
    desktop_->system_ = this;
    desktop_->rect_ = RECT{0, 0, surface_.Width(), surface_.Height()};
    desktop_->style_ = WS_VISIBLE;
    desktop_->background_ = 0;
    Register(desktop_.get());
}

WindowSystem::~WindowSystem() {
    // Queued work is dropped first so that none of it runs against a half-destroyed tree. Each
    // top-level window then unlinks itself from the desktop's list, which is what ends the loop.
    deferred_.clear();
    posted_.clear();
    depth_ = 0;
    while (!desktop_->children_.empty()) DestroyNow(desktop_->children_.back(), false);
    Forget(desktop_.get());
    desktop_->system_ = nullptr;
}

void WindowSystem::Resize(int width, int height) {
    surface_.Resize(width, height);
    desktop_->rect_ = RECT{0, 0, surface_.Width(), surface_.Height()};
    dirty_.clear();
    AddDirty(desktop_->rect_);
}

uint32_t WindowSystem::NowMs() const { return clock_ ? clock_->NowMs() : timeGetTime(); }

// ---- geometry ----

RECT WindowSystem::FrameInsets(const Wnd* w) const {
    int b = ((w->style_ & WS_BORDER) ? 1 : 0) + ((w->exStyle_ & WS_EX_CLIENTEDGE) ? 2 : 0);
    RECT in{b, b, b, b};
    if (w->style_ & WS_VSCROLL) in.right += kScrollBarSize;
    if (w->style_ & WS_HSCROLL) in.bottom += kScrollBarSize;
    return in;
}

RECT WindowSystem::WindowRectOnSurface(const Wnd* w) const {
    // rect_ is relative to the parent's client area, so this and ClientRectOnSurface call each
    // other up to the desktop, whose rect_ is already in surface coordinates.
    if (!w->parent_) return w->rect_;
    RECT pc = ClientRectOnSurface(w->parent_);
    return winrect::Offset(w->rect_, pc.left, pc.top);
}

RECT WindowSystem::ClientRectOnSurface(const Wnd* w) const {
    RECT r = WindowRectOnSurface(w);
    RECT in = FrameInsets(w);
    RECT c{r.left + in.left, r.top + in.top, r.right - in.right, r.bottom - in.bottom};
    c.right = std::max(c.right, c.left);
    c.bottom = std::max(c.bottom, c.top);
    return c;
}

RECT WindowSystem::VisibleClip(const Wnd* w) const {
    RECT clip{0, 0, surface_.Width(), surface_.Height()};
    for (const Wnd* p = w->parent_; p; p = p->parent_) clip = winrect::Intersect(clip, ClientRectOnSurface(p));
    return clip;
}

bool WindowSystem::BarShown(const Wnd* w, int bar) const {
    return (w->style_ & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0;
}

RECT WindowSystem::BarRectOnSurface(const Wnd* w, int bar) const {
    RECT r = WindowRectOnSurface(w);
    int b = ((w->style_ & WS_BORDER) ? 1 : 0) + ((w->exStyle_ & WS_EX_CLIENTEDGE) ? 2 : 0);
    RECT in{r.left + b, r.top + b, std::max(r.left + b, r.right - b), std::max(r.top + b, r.bottom - b)};
    if (bar == SB_VERT) {
        // With both bars shown each stops short of the corner, which PaintNonClient fills
        // separately.
        int bottom = BarShown(w, SB_HORZ) ? in.bottom - kScrollBarSize : in.bottom;
        return RECT{std::max(in.left, in.right - kScrollBarSize), in.top, in.right, std::max(in.top, bottom)};
    }
    int right = BarShown(w, SB_VERT) ? in.right - kScrollBarSize : in.right;
    return RECT{in.left, std::max(in.top, in.bottom - kScrollBarSize), std::max(in.left, right), in.bottom};
}

WindowSystem::BarGeometry WindowSystem::Geometry(const Wnd* w, int bar) const {
    BarGeometry g;
    g.bar = BarRectOnSurface(w, bar);
    g.length = bar == SB_VERT ? g.bar.bottom - g.bar.top : g.bar.right - g.bar.left;
    g.arrow = std::min(kScrollBarSize, g.length / 2);
    const Wnd::ScrollBarState& b = w->Bar(bar);
    int track = g.length - 2 * g.arrow;
    int64_t range = int64_t(b.max) - b.min;
    if (range <= 0 || track < kMinThumb) return g;
    // The thumb takes the page's share of the track: 100 pixels with range 0 to 99 and page 25
    // give 25. With a page it is at least kMinThumb long; without one it is kScrollBarSize, cut to
    // the track.
    int64_t len = b.page ? std::max<int64_t>(kMinThumb, track * int64_t(b.page) / (range + 1))
                         : std::min(kScrollBarSize, track);
    len = std::min<int64_t>(len, track);
    int64_t span = int64_t(w->GetScrollLimit(bar)) - b.min;
    // Scales the position to the free part of the track: with 75 free pixels, minimum 0 and a
    // scroll limit of 150, position 30 gives offset 15. The clamp below covers a position outside
    // the limits.
    int64_t offset = span > 0 ? (track - len) * (int64_t(b.pos) - b.min) / span : 0;
    g.thumb = true;
    g.thumbLength = int(len);
    g.thumbStart = g.arrow + int(std::clamp<int64_t>(offset, 0, track - len));
    return g;
}

UINT WindowSystem::BarCodeAt(const Wnd* w, int bar, POINT p, int* grab) const {
    BarGeometry g = Geometry(w, bar);
    int t = bar == SB_VERT ? p.y - g.bar.top : p.x - g.bar.left;
    *grab = 0;
    if (t < g.arrow) return SB_LINEUP;
    if (t >= g.length - g.arrow) return SB_LINEDOWN;
    if (!g.thumb) return t < g.length / 2 ? SB_PAGEUP : SB_PAGEDOWN;
    if (t < g.thumbStart) return SB_PAGEUP;
    if (t >= g.thumbStart + g.thumbLength) return SB_PAGEDOWN;
    *grab = t - g.thumbStart;
    return SB_THUMBTRACK;
}

Wnd* WindowSystem::HitTest(POINT p, Area* area) const {
    *area = Area::None;
    if (!winrect::Contains(RECT{0, 0, surface_.Width(), surface_.Height()}, p)) return nullptr;
    Wnd* w = desktop_.get();
    for (;;) {
        // Children are searched only once the point is in the client area, so a child reaching
        // over its parent's frame or bars is not hit there.
        if (!winrect::Contains(ClientRectOnSurface(w), p)) {
            if (BarShown(w, SB_VERT) && winrect::Contains(BarRectOnSurface(w, SB_VERT), p)) *area = Area::VBar;
            else if (BarShown(w, SB_HORZ) && winrect::Contains(BarRectOnSurface(w, SB_HORZ), p)) *area = Area::HBar;
            else *area = Area::NonClient;
            return w;
        }
        Wnd* found = nullptr;
        // Children are painted in list order, so the last one is on top and is asked first. Hidden
        // windows and those about to be destroyed are looked through.
        for (auto it = w->children_.rbegin(); it != w->children_.rend(); ++it) {
            Wnd* c = *it;
            if ((c->style_ & WS_VISIBLE) && !c->destroyPending_ && winrect::Contains(WindowRectOnSurface(c), p)) {
                found = c;
                break;
            }
        }
        if (!found) {
            *area = Area::Client;
            return w;
        }
        w = found;
    }
}

Wnd* WindowSystem::WindowFromPoint(POINT p) const {
    Area a;
    return HitTest(p, &a);
}

// ---- lifetime ----

void WindowSystem::Register(Wnd* w) { live_.insert(w); }

bool WindowSystem::Usable(const Wnd* w) const {
    // Stricter than IsLive: a window is also out of use once an ancestor waits for destruction,
    // even though its own object still exists.
    if (!IsLive(w)) return false;
    for (const Wnd* p = w; p; p = p->parent_)
        if (p->destroyPending_) return false;
    return true;
}

void WindowSystem::Forget(Wnd* w) {
    // Drops the window from the input state, the timers and the queues, so that none of them can
    // reach it once it is gone. A deferred task is a plain function with no window to match and
    // stays queued.
    live_.erase(w);
    if (focus_ == w) focus_ = nullptr;
    if (savedFocus_ == w) savedFocus_ = nullptr;
    if (capture_ == w) capture_ = nullptr;
    if (barTrack_.wnd == w) barTrack_ = BarTrack{};
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [w](const Timer& t) { return t.wnd == w; }),
                  timers_.end());
    posted_.erase(std::remove_if(posted_.begin(), posted_.end(), [w](const Posted& p) { return p.wnd == w; }),
                  posted_.end());
    pendingDestroy_.erase(std::remove(pendingDestroy_.begin(), pendingDestroy_.end(), w), pendingDestroy_.end());
}

void WindowSystem::DestroyNow(Wnd* w, bool fromDestructor) {
    // destroying_ stops a second destruction started from within OnDestroy. A call from the
    // destructor goes through but skips OnDestroy and PostNcDestroy, since virtual calls no longer
    // reach the derived class by then.
    if (!w->system_ || (w->destroying_ && !fromDestructor)) return;
    w->destroying_ = true;
    w->destroyPending_ = true;
    if (!fromDestructor) w->OnDestroy();
    // DestroyNow unlinks a child from this list itself; one whose destruction is already under way
    // further up the stack is only taken off, so the list keeps shrinking.
    while (!w->children_.empty()) {
        Wnd* c = w->children_.back();
        if (c->system_ && !c->destroying_) DestroyNow(c, false);
        else w->children_.pop_back();
    }
    if (w->parent_) {
        bool visible = (w->style_ & WS_VISIBLE) && w->parent_->IsWindowVisible();
        if (visible) InvalidateWindowArea(w);
        auto& sib = w->parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
    }
    Forget(w);
    w->system_ = nullptr;
    w->parent_ = nullptr;
    w->destroyPending_ = false;
    w->destroying_ = false;
    // Comes last because this hook is where an MFC-style window may delete itself; w must not be
    // used after it.
    if (!fromDestructor) w->PostNcDestroy();
}

void WindowSystem::FinishDispatch() {
    finishing_ = true;
    for (;;) {
        // After each step the loop starts again, so tasks queued by a destruction or a command run
        // before the next one, and commands wait until no destruction is pending.
        if (!deferred_.empty()) {
            std::vector<std::function<void()>> tasks;
            tasks.swap(deferred_);
            for (auto& task : tasks) {
                ++depth_;
                task();
                --depth_;
            }
            continue;
        }
        if (!pendingDestroy_.empty()) {
            Wnd* w = pendingDestroy_.front();
            pendingDestroy_.erase(pendingDestroy_.begin());
            ++depth_;
            if (IsLive(w)) DestroyNow(w, false);
            --depth_;
            continue;
        }
        if (!posted_.empty()) {
            // Copied and removed before the handler runs, as the handler may post more commands
            // and move the vector's contents.
            Posted p = posted_.front();
            posted_.erase(posted_.begin());
            ++depth_;
            if (Usable(p.wnd)) p.wnd->OnCommand(p.id);
            --depth_;
            continue;
        }
        break;
    }
    finishing_ = false;
}

void WindowSystem::DeferToDispatchEnd(std::function<void()> fn) {
    if (!fn) return;
    // Outside a dispatch there is no end to wait for, so the task runs at once, in a scope of its
    // own that drains what it queues.
    if (depth_ == 0 && !finishing_) {
        DispatchScope scope(*this);
        fn();
        return;
    }
    if (deferred_.size() >= kMaxDeferredTasks) {
        ++dropped_;
        return;
    }
    deferred_.push_back(std::move(fn));
}

void WindowSystem::PostCommand(Wnd* target, UINT id) {
    if (!IsLive(target)) return;
    // Posting does not start a drain: outside a dispatch the command waits for the next scope to
    // close. A full queue refuses the new command and counts it.
    if (posted_.size() >= kMaxPostedCommands) {
        ++dropped_;
        return;
    }
    posted_.push_back(Posted{target, id});
}

// ---- painting ----

void WindowSystem::AddDirty(RECT r) {
    r = winrect::Intersect(r, RECT{0, 0, surface_.Width(), surface_.Height()});
    if (winrect::Empty(r)) return;
    // With {0,0,50,50} in the list, {10,10,20,20} adds nothing, while {0,0,100,100} takes its
    // place.
    for (const RECT& d : dirty_)
        if (winrect::Holds(d, r)) return;
    dirty_.erase(std::remove_if(dirty_.begin(), dirty_.end(), [&](const RECT& d) { return winrect::Holds(r, d); }),
                 dirty_.end());
    dirty_.push_back(r);
    if (dirty_.size() > kMaxDirtyRects) {
        RECT all{};
        for (const RECT& d : dirty_) all = winrect::Bound(all, d);
        dirty_.assign(1, all);
    }
}

void WindowSystem::InvalidateSurfaceRect(const RECT& r) { AddDirty(r); }

void WindowSystem::InvalidateWindowArea(const Wnd* w) {
    AddDirty(winrect::Intersect(WindowRectOnSurface(w), VisibleClip(w)));
}

std::vector<RECT> WindowSystem::Compose() {
    if (composing_ || dirty_.empty()) return {};
    composing_ = true;
    std::vector<RECT> rects;
    // Areas invalidated while painting go into the emptied list and wait for the next compose.
    rects.swap(dirty_);
    {
        // The scope closes while composing_ is still set, so work drained at its end cannot start
        // another paint before Present gets these pixels.
        DispatchScope scope(*this);
        for (const RECT& r : rects) PaintWindow(desktop_.get(), r);
    }
    composing_ = false;
    if (presenter_) presenter_->Present(surface_.View(), rects);
    return rects;
}

void WindowSystem::PaintNonClient(const Wnd* w, const RECT& clip) {
    SurfaceView s = surface_.View();
    RECT r = WindowRectOnSurface(w);
    if (w->style_ & WS_BORDER) {
        Frame(s, r, clip, kFrame, kFrame);
        r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    if (w->exStyle_ & WS_EX_CLIENTEDGE) {
        Frame(s, r, clip, kEdgeDark, kEdgeLight);
        Frame(s, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, clip, 0x404040, kBarFace);
    }
    for (int bar : {SB_HORZ, SB_VERT}) {
        if (!BarShown(w, bar)) continue;
        BarGeometry g = Geometry(w, bar);
        bool vert = bar == SB_VERT;
        Fill(s, g.bar, clip, kBarTrack);
        auto part = [&](int from, int to) {
            return vert ? RECT{g.bar.left, g.bar.top + from, g.bar.right, g.bar.top + to}
                        : RECT{g.bar.left + from, g.bar.top, g.bar.left + to, g.bar.bottom};
        };
        RECT first = part(0, g.arrow), second = part(g.length - g.arrow, g.length);
        for (const RECT& box : {first, second}) {
            Fill(s, box, clip, kBarFace);
            Frame(s, box, clip, kBarEdge, kBarEdge);
        }
        Arrow(s, first, clip, vert ? 0 : 2);
        Arrow(s, second, clip, vert ? 1 : 3);
        if (g.thumb) {
            RECT t = part(g.thumbStart, g.thumbStart + g.thumbLength);
            Fill(s, t, clip, kBarFace);
            Frame(s, t, clip, kBarEdge, kBarEdge);
        }
    }
    if (BarShown(w, SB_HORZ) && BarShown(w, SB_VERT)) {
        RECT v = BarRectOnSurface(w, SB_VERT), h = BarRectOnSurface(w, SB_HORZ);
        Fill(s, RECT{v.left, h.top, v.right, h.bottom}, clip, kBarFace);
    }
}

void WindowSystem::PaintWindow(Wnd* w, const RECT& clip) {
    if (!(w->style_ & WS_VISIBLE) || w->destroyPending_ || !IsLive(w)) return;
    RECT area = winrect::Intersect(WindowRectOnSurface(w), clip);
    if (winrect::Empty(area)) return;
    PaintNonClient(w, area);
    RECT client = ClientRectOnSurface(w);
    RECT c = winrect::Intersect(client, area);
    if (winrect::Empty(c)) return;
    SurfaceView s = surface_.View();
    // A negative background means the window is not filled and OnPaint draws over what lies below.
    if (w->background_ >= 0) Fill(s, c, c, uint32_t(w->background_));
    PaintContext pc;
    pc.surface = s;
    pc.clip = c;
    pc.origin = POINT{client.left, client.top};
    // Handlers see client coordinates: with the client area at (100, 50), the clip {120,60,140,70}
    // becomes {20,10,40,20}.
    pc.rcPaint = winrect::Offset(c, -client.left, -client.top);
    pc.wnd = w;
    w->OnPaint(pc);
    if (!IsLive(w)) return;
    // Iterates over a copy because painting a child may change the list; a child that died or got
    // another parent meanwhile is skipped. Liveness is tested before parent_ is read, as the
    // pointer may dangle.
    std::vector<Wnd*> kids = w->children_;
    for (Wnd* k : kids)
        if (IsLive(k) && k->parent_ == w) PaintWindow(k, c);
}

// ---- pumping ----

void WindowSystem::Pump() {
    {
        // In a Pump nested in another dispatch the drain waits for the outer scope, but the
        // compose still happens now.
        DispatchScope scope(*this);
        RunDueTimers();
        RunIdle();
    }
    Compose();
}

UINT_PTR WindowSystem::SetTimer(Wnd* w, UINT_PTR id, UINT elapseMs) {
    if (!IsLive(w)) return 0;
    UINT interval = std::clamp(elapseMs, kMinTimerMs, kMaxTimerMs);
    uint32_t due = NowMs() + interval;
    for (Timer& t : timers_)
        if (t.wnd == w && t.id == id) {
            t.interval = interval;
            t.due = due;
            return id ? id : 1;
        }
    timers_.push_back(Timer{w, id, interval, due});
    // 0 would mean failure, so id 0 answers 1; the timer is still stored, matched and reported
    // under 0.
    return id ? id : 1;
}

bool WindowSystem::KillTimer(Wnd* w, UINT_PTR id) {
    auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.wnd == w && t.id == id; });
    if (it == timers_.end()) return false;
    timers_.erase(it);
    return true;
}

int64_t WindowSystem::NextTimerDelay() const {
    if (timers_.empty()) return -1;
    uint32_t now = NowMs();
    int64_t best = INT64_MAX;
    // Reading the wrapped difference as signed handles the clock's overflow: now 0xFFFFFFF0 and
    // due 0x10 give 32. An overdue timer counts as 0.
    for (const Timer& t : timers_) best = std::min<int64_t>(best, std::max<int32_t>(int32_t(t.due - now), 0));
    return best;
}

void WindowSystem::RunDueTimers() {
    uint32_t now = NowMs();
    std::vector<std::pair<Wnd*, UINT_PTR>> due;
    for (const Timer& t : timers_)
        if (int32_t(now - t.due) >= 0) due.emplace_back(t.wnd, t.id);
    // Goes by window and id rather than by iterator, since a handler may add or kill timers. Each
    // entry is looked up again: one killed or restarted by an earlier handler in this round is
    // skipped.
    for (const auto& entry : due) {
        Wnd* const w = entry.first;
        const UINT_PTR id = entry.second;
        auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.wnd == w && t.id == id; });
        if (it == timers_.end() || int32_t(now - it->due) < 0) continue;
        // The next time counts from now, so missed periods melt into one call: due at 100,
        // interval 10 and now 135 give a single call and 145 next. Set before the handler runs,
        // because the handler may invalidate the iterator.
        it->due = now + it->interval;
        if (Usable(w)) w->OnTimer(id);
    }
}

int WindowSystem::AddIdleHandler(std::function<void()> fn) {
    int h = nextIdle_++;
    idle_.push_back(Idle{h, std::move(fn)});
    return h;
}

void WindowSystem::RemoveIdleHandler(int handle) {
    idle_.erase(std::remove_if(idle_.begin(), idle_.end(), [handle](const Idle& i) { return i.handle == handle; }),
                idle_.end());
}

void WindowSystem::RunIdle() {
    // A handler removed by an earlier one in this pass does not run, and one added now waits for
    // the next pass.
    std::vector<int> handles;
    for (const Idle& i : idle_) handles.push_back(i.handle);
    for (int h : handles) {
        auto it = std::find_if(idle_.begin(), idle_.end(), [h](const Idle& i) { return i.handle == h; });
        if (it == idle_.end() || !it->fn) continue;
        std::function<void()> fn = it->fn;  // the list may change while it runs
        fn();
    }
}

// ---- input state ----

Wnd* WindowSystem::SetFocus(Wnd* w) {
    if (w && !Usable(w)) return nullptr;
    Wnd* prev = focus_;
    if (w == prev) return prev;
    DispatchScope scope(*this);
    if (prev) prev->OnKillFocus(w);
    // OnKillFocus runs before focus_ changes and may have destroyed the new window; the focus then
    // goes to no window.
    if (w && !Usable(w)) w = nullptr;
    focus_ = w;
    if (w) w->OnSetFocus(IsLive(prev) ? prev : nullptr);
    return prev;
}

Wnd* WindowSystem::SetCapture(Wnd* w) {
    if (w && !Usable(w)) return capture_;
    Wnd* prev = capture_;
    if (prev == w) return prev;
    DispatchScope scope(*this);
    capture_ = w;
    if (prev) prev->OnCaptureChanged(w);
    return prev;
}

bool WindowSystem::ReleaseCapture() {
    if (!capture_) return true;
    Wnd* prev = capture_;
    DispatchScope scope(*this);
    capture_ = nullptr;
    prev->OnCaptureChanged(nullptr);
    return true;
}

short WindowSystem::GetKeyState(int vk) const {
    return vk >= 0 && KeyDown(UINT(vk)) ? static_cast<short>(-32768) : static_cast<short>(0);
}

void WindowSystem::SetKey(UINT vk, bool down) {
    if (vk >= 256) return;
    keys_[vk] = down;
    switch (vk) {
    case VK_LSHIFT:
    // The generic key stays down while either side is held: releasing left Shift with right Shift
    // pressed keeps VK_SHIFT set.
    case VK_RSHIFT: keys_[VK_SHIFT] = keys_[VK_LSHIFT] || keys_[VK_RSHIFT] || down; break;
    case VK_LCONTROL:
    case VK_RCONTROL: keys_[VK_CONTROL] = keys_[VK_LCONTROL] || keys_[VK_RCONTROL] || down; break;
    case VK_LMENU:
    case VK_RMENU: keys_[VK_MENU] = keys_[VK_LMENU] || keys_[VK_RMENU] || down; break;
    default: break;
    }
}

UINT WindowSystem::MouseFlags() const {
    UINT f = 0;
    if (KeyDown(VK_LBUTTON)) f |= MK_LBUTTON;
    if (KeyDown(VK_RBUTTON)) f |= MK_RBUTTON;
    if (KeyDown(VK_MBUTTON)) f |= MK_MBUTTON;
    if (KeyDown(VK_SHIFT)) f |= MK_SHIFT;
    if (KeyDown(VK_CONTROL)) f |= MK_CONTROL;
    return f;
}

Wnd* WindowSystem::KeyTarget() const {
    if (focus_ && Usable(focus_)) return focus_;
    for (auto it = desktop_->children_.rbegin(); it != desktop_->children_.rend(); ++it)
        if (((*it)->style_ & WS_VISIBLE) && Usable(*it)) return *it;
    return nullptr;
}

// ---- input dispatch ----

void WindowSystem::Dispatch(const InputEvent& e) {
    DispatchScope scope(*this);
    if (e.modifiers != InputEvent::kModifiersUnknown) {
        keys_[VK_SHIFT] = (e.modifiers & MK_SHIFT) != 0;
        keys_[VK_CONTROL] = (e.modifiers & MK_CONTROL) != 0;
    }
    switch (e.kind) {
    case InputKind::MouseDown: MouseDown(e); break;
    case InputKind::MouseUp: MouseUp(e); break;
    case InputKind::MouseMove: MouseMove(e); break;
    case InputKind::Wheel: Wheel(e); break;
    case InputKind::KeyDown: {
        // The repeat flag tells whether the key was down before this event, so it is computed
        // before SetKey records the press.
        UINT flags = e.flags | (KeyDown(e.key) ? UINT(KF_REPEAT) : 0u);
        SetKey(e.key, true);
        if (Wnd* t = KeyTarget()) t->OnKeyDown(e.key, e.repeat, flags);
        break;
    }
    case InputKind::KeyUp: {
        SetKey(e.key, false);
        if (Wnd* t = KeyTarget()) t->OnKeyUp(e.key, e.repeat, e.flags | KF_REPEAT | KF_UP);
        break;
    }
    case InputKind::Char:
        if (Wnd* t = KeyTarget()) t->OnChar(e.ch, e.repeat, e.flags);
        break;
    case InputKind::FocusIn:
        active_ = true;
        if (savedFocus_ && Usable(savedFocus_)) SetFocus(savedFocus_);
        savedFocus_ = nullptr;
        break;
    case InputKind::FocusOut:
        active_ = false;
        barTrack_ = BarTrack{};
        ReleaseCapture();
        if (focus_) {
            // Saved before SetFocus so that Forget can clear it if OnKillFocus destroys the
            // window.
            savedFocus_ = focus_;
            SetFocus(nullptr);
        }
        // Releases made while the focus is elsewhere do not arrive here, so no key may stay down.
        // Clearing comes last, which lets the handlers called above still see the held keys.
        std::fill(std::begin(keys_), std::end(keys_), false);
        break;
    }
}

Wnd* WindowSystem::PointerTarget(POINT point, Area* area) const {
    // Captured input counts as client input wherever the pointer is, so it also arrives over
    // frames and scroll bars or outside the surface.
    if (capture_ && Usable(capture_)) {
        *area = Area::Client;
        return capture_;
    }
    return HitTest(point, area);
}

void WindowSystem::SendButton(Wnd* target, const InputEvent& e, bool down) {
    POINT p = e.point;
    target->ScreenToClient(&p);
    UINT flags = MouseFlags();
    switch (e.button) {
    case MouseButton::Left: down ? target->OnLButtonDown(flags, p) : target->OnLButtonUp(flags, p); break;
    case MouseButton::Right: down ? target->OnRButtonDown(flags, p) : target->OnRButtonUp(flags, p); break;
    case MouseButton::Middle: down ? target->OnMButtonDown(flags, p) : target->OnMButtonUp(flags, p); break;
    }
}

void WindowSystem::MouseDown(const InputEvent& e) {
    cursor_ = e.point;
    // Recorded before the message goes out, so MouseFlags includes this button on a press and, in
    // MouseUp, no longer on its release.
    SetKey(ButtonKey(e.button), true);
    // While a bar is being tracked it owns the mouse, and presses of other buttons reach no
    // window.
    if (barTrack_.wnd) return;
    Area a;
    Wnd* target = PointerTarget(e.point, &a);
    if (!target) return;
    if (e.button == MouseButton::Left && (a == Area::HBar || a == Area::VBar)) {
        BarPress(target, a == Area::VBar ? SB_VERT : SB_HORZ, e.point);
        return;
    }
    if (a != Area::Client) return;
    SendButton(target, e, true);
}

void WindowSystem::MouseUp(const InputEvent& e) {
    cursor_ = e.point;
    SetKey(ButtonKey(e.button), false);
    if (barTrack_.wnd) {
        if (e.button == MouseButton::Left) BarRelease();
        return;
    }
    Area a;
    Wnd* target = PointerTarget(e.point, &a);
    if (!target || a != Area::Client) return;
    SendButton(target, e, false);
}

void WindowSystem::MouseMove(const InputEvent& e) {
    cursor_ = e.point;
    if (barTrack_.wnd) {
        BarDrag(e.point);
        return;
    }
    Area a;
    Wnd* target = PointerTarget(e.point, &a);
    if (!target || a != Area::Client) return;
    POINT p = e.point;
    target->ScreenToClient(&p);
    target->OnMouseMove(MouseFlags(), p);
}

void WindowSystem::Wheel(const InputEvent& e) {
    cursor_ = e.point;
    Wnd* w = nullptr;
    if (capture_ && Usable(capture_)) {
        w = capture_;
    } else {
        Area a;
        w = HitTest(e.point, &a);
    }
    short delta = short(std::clamp(e.wheelDelta, -32768, 32767));
    while (w && w != desktop_.get() && Usable(w)) {
        // Read before the call, as the handler may destroy w. An unhandled wheel climbs to the
        // parent and stops short of the desktop.
        Wnd* parent = w->parent_;
        if (w->OnMouseWheel(MouseFlags(), delta, e.point)) break;
        if (!IsLive(parent)) break;
        w = parent;
    }
}

void WindowSystem::SendScroll(Wnd* w, int bar, UINT code, UINT pos) {
    if (!Usable(w)) return;
    if (bar == SB_VERT) w->OnVScroll(code, pos, nullptr);
    else w->OnHScroll(code, pos, nullptr);
}

void WindowSystem::BarPress(Wnd* w, int bar, POINT p) {
    int grab = 0;
    UINT code = BarCodeAt(w, bar, p, &grab);
    // Recorded before the message, so Forget can clear it if the handler destroys the window.
    barTrack_ = BarTrack{w, bar, code, grab};
    if (code == SB_THUMBTRACK) {
        // A thumb press sends nothing yet; seeding trackPos lets a release without movement report
        // the current position.
        w->Bar(bar).trackPos = w->Bar(bar).pos;
        return;
    }
    SendScroll(w, bar, code, 0);
}

void WindowSystem::BarDrag(POINT p) {
    if (barTrack_.code != SB_THUMBTRACK || !Usable(barTrack_.wnd)) return;
    Wnd* w = barTrack_.wnd;
    int bar = barTrack_.bar;
    BarGeometry g = Geometry(w, bar);
    if (!g.thumb) return;
    Wnd::ScrollBarState& b = w->Bar(bar);
    int t = (bar == SB_VERT ? p.y - g.bar.top : p.x - g.bar.left) - barTrack_.grab - g.arrow;
    int64_t span = int64_t(g.length) - 2 * g.arrow - g.thumbLength;
    int limit = w->GetScrollLimit(bar);
    int64_t pos = b.min;
    // The reverse of the offset in Geometry, rounded to the nearest position; t is where the thumb
    // would start on the track. With 80 free pixels, range 0 to 30 and t = 20 it gives (600 + 40)
    // / 80 = 8.
    if (span > 0) pos = b.min + (int64_t(t) * (int64_t(limit) - b.min) + span / 2) / span;
    pos = std::clamp<int64_t>(pos, b.min, limit);
    if (pos == b.trackPos) return;
    b.trackPos = int(pos);
    SendScroll(w, bar, SB_THUMBTRACK, UINT(pos));
}

void WindowSystem::BarRelease() {
    BarTrack t = barTrack_;
    barTrack_ = BarTrack{};
    if (!Usable(t.wnd)) return;
    // A drag ends with its final position and then SB_ENDSCROLL; arrow and page presses send only
    // the latter.
    if (t.code == SB_THUMBTRACK) SendScroll(t.wnd, t.bar, SB_THUMBPOSITION, UINT(t.wnd->Bar(t.bar).trackPos));
    SendScroll(t.wnd, t.bar, SB_ENDSCROLL, 0);
}

// ---- menus, boxes, dialogs, tooltips ----

UINT WindowSystem::TrackMenu(const Menu& menu, POINT screenPoint, UINT flags, Wnd* owner) {
    if (!Usable(owner)) return 0;
    DispatchScope scope(*this);
    // The menu takes over the mouse, so a capture or bar drag left active would miss its release.
    ReleaseCapture();
    barTrack_ = BarTrack{};
    UINT id = menuSink_ ? menuSink_->Track(menu, screenPoint, flags, owner) : 0;
    // The sink's answer counts only if it names an enabled item; anything else is treated as a
    // dismissal.
    if (id) {
        int index = menu.FindById(id);
        if (index < 0 || menu.Items()[size_t(index)].IsSeparator() || !menu.Items()[size_t(index)].IsEnabled())
            id = 0;
    }
    // Queued, not called, so OnCommand runs after the current handlers have returned; with
    // TPM_RETURNCMD the caller acts on the result itself.
    if (id && !(flags & TPM_RETURNCMD)) PostCommand(owner, id);
    return id;
}

int WindowSystem::ShowMessageBox(const char* text, UINT type) {
    if (boxSink_) return boxSink_->Show(CString(text), type);
    return AfxMessageBox(text, type);
}

void WindowSystem::ShowAboutDialog(const CString& text) {
    if (dialogSink_) dialogSink_->ShowAbout(text);
}

CString WindowSystem::ToolTipTextAt(POINT p) {
    DispatchScope scope(*this);
    cursor_ = p;
    Area a;
    // The innermost window with tooltips and a tool at the point answers; the others pass the
    // search to their parent.
    for (Wnd* w = HitTest(p, &a); w; w = w->parent_) {
        if (!w->toolTips_ || !Usable(w)) continue;
        POINT cp = p;
        w->ScreenToClient(&cp);
        TOOLINFO info;
        if (w->OnToolHitTest(cp, &info) == -1) continue;
        if (info.lpszText != LPSTR_TEXTCALLBACK) return CString(info.lpszText);
        Wnd* owner = Usable(info.hwnd) ? info.hwnd : w;
        TOOLTIPTEXT ttt;
        ttt.hdr.hwndFrom = nullptr;
        ttt.hdr.idFrom = info.uId;
        ttt.hdr.code = TTN_NEEDTEXT;
        if (!owner->OnToolTipNeedText(&ttt)) return CString();
        // The handler may have filled the whole buffer, so the terminator is forced before the
        // text is read.
        ttt.szText[sizeof(ttt.szText) - 1] = 0;
        return CString(ttt.lpszText ? ttt.lpszText : ttt.szText);
    }
    return CString();
}
