// A window for the window-tree tests: fills what it is asked to paint with
// one colour and writes every handler call it gets to a shared log.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/window_system.h"
#include "platform/win/wnd.h"

using Log = std::vector<std::string>;

// Each handler here appends one line, "name: event", to the log the test handed in, and a few then
// run a hook the test may have set. The line goes in before the hook runs, so whatever the hook
// triggers is logged after its cause. Tests compare the whole log, so the wording of these lines
// is part of the contract: a changed space breaks expectations.
class ProbeWnd : public Wnd {
public:
    // The log is borrowed and must outlive the window; null is allowed and turns logging off.
    ProbeWnd(std::string name, Log* log, uint32_t colour = 0) : name_(std::move(name)), log_(log), colour_(colour) {}

    // Creates the window as a visible child with clipped siblings.
    bool Make(Wnd& parent, RECT r, DWORD extra = 0, UINT id = 0) {
        return Create("probe", name_.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | extra, r, &parent, id);
    }
    const std::string& Name() const { return name_; }

    // An empty hook is skipped; a set one receives this window, so it can act on it.
    std::function<void(ProbeWnd&, POINT)> onLButtonDown;
    std::function<void(ProbeWnd&, Wnd*, POINT)> onContextMenu;
    std::function<bool(ProbeWnd&, short)> onWheel;
    std::function<void(ProbeWnd&, UINT_PTR)> onTimer;
    bool logPaint = false;
    // Set this only on a window made with new: it ends in delete this, which would be fatal for
    // one on the stack or inside a fixture.
    bool deleteOnNcDestroy = false;

    // The log shows rcPaint in client coordinates while the fill uses clip in surface coordinates.
    // With its client at 10,10, a window filling 10..30 logs 0,0,20,20. Right and bottom are
    // exclusive.
    void OnPaint(PaintContext& pc) override {
        if (logPaint) Note("paint " + Rect(pc.rcPaint));
        for (int y = pc.clip.top; y < pc.clip.bottom; ++y)
            for (int x = pc.clip.left; x < pc.clip.right; ++x) pc.surface.SetPixel(x, y, colour_);
    }
    void OnLButtonDown(UINT, POINT p) override {
        Note("ldown " + Pt(p));
        if (onLButtonDown) onLButtonDown(*this, p);
    }
    void OnLButtonUp(UINT, POINT p) override { Note("lup " + Pt(p)); }
    void OnMouseMove(UINT flags, POINT p) override { Note("move " + Pt(p) + (flags & MK_LBUTTON ? " L" : "")); }
    // A set hook replaces the base handling; without one the base class still gets the call.
    void OnContextMenu(Wnd* w, POINT p) override {
        Note("context " + Pt(p));
        if (onContextMenu) onContextMenu(*this, w, p);
        else Wnd::OnContextMenu(w, p);
    }
    // Without a hook the answer is false, so the wheel counts as not handled here.
    bool OnMouseWheel(UINT, short delta, POINT) override {
        Note("wheel " + std::to_string(delta));
        return onWheel ? onWheel(*this, delta) : false;
    }
    void OnKeyDown(UINT vk, UINT, UINT flags) override { Note("keydown " + std::to_string(vk) + " " + Hex(flags)); }
    void OnKeyUp(UINT vk, UINT, UINT flags) override { Note("keyup " + std::to_string(vk) + " " + Hex(flags)); }
    void OnChar(UINT ch, UINT, UINT) override { Note("char " + std::to_string(ch)); }
    void OnSetFocus(Wnd* old) override { Note("setfocus " + NameOf(old)); }
    void OnKillFocus(Wnd* next) override { Note("killfocus " + NameOf(next)); }
    void OnTimer(UINT_PTR id) override {
        Note("timer " + std::to_string(id) + " at " + std::to_string(GetWindowSystem()->NowMs()));
        if (onTimer) onTimer(*this, id);
    }
    void OnVScroll(UINT code, UINT pos, Wnd*) override { Note("vscroll " + std::to_string(code) + " " + std::to_string(pos)); }
    void OnHScroll(UINT code, UINT pos, Wnd*) override { Note("hscroll " + std::to_string(code) + " " + std::to_string(pos)); }
    bool OnCommand(UINT id) override {
        Note("command " + std::to_string(id));
        return true;
    }
    void OnSize(UINT, int cx, int cy) override { Note("size " + std::to_string(cx) + "x" + std::to_string(cy)); }
    void OnDestroy() override { Note("destroy"); }
    // Nothing may touch a member after the delete.
    void PostNcDestroy() override {
        if (deleteOnNcDestroy) delete this;
    }

    // Null gives "-", a window of another class "?", so a log line can be built for whatever
    // window is passed.
    static std::string NameOf(Wnd* w) {
        auto* p = dynamic_cast<ProbeWnd*>(w);
        return p ? p->name_ : (w ? "?" : "-");
    }
    static std::string Pt(POINT p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
    static std::string Rect(RECT r) {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    }
    static std::string Hex(UINT v) {
        // Eight hex digits and the terminator fit easily.
        char b[16];
        std::snprintf(b, sizeof b, "%X", v);
        return b;
    }

private:
    void Note(const std::string& s) {
        if (log_) log_->push_back(name_ + ": " + s);
    }
    std::string name_;
    Log* log_;
    uint32_t colour_;
};
