// Wnd: a window of the window tree, with the CWnd members the panel calls
// and virtual On... handlers in place of message maps.
//
// Every window lives in one WindowSystem (one per editor). The C++ object
// belongs to its creator, as with MFC: Create makes the window, and
// DestroyWindow (or the destructor) ends it; PostNcDestroy is the last call
// a destroyed window gets, where self-owning windows may delete themselves.
// Child windows are placed in their parent's client coordinates; "screen"
// coordinates are those of the system's surface (the host window).
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cstring.h"
#include "platform/message_box.h"
#include "platform/win/win_defs.h"
#include "platform/win_types.h"

class WindowSystem;
struct PaintContext;

// Enlarges a client rectangle by the border and client edge of a style
// (scroll bars are not counted, as in Windows).
bool AdjustWindowRectEx(RECT* rect, DWORD style, bool menu, DWORD exStyle);

class Wnd {
public:
    Wnd();
    virtual ~Wnd();
    Wnd(const Wnd&) = delete;
    Wnd& operator=(const Wnd&) = delete;

    // Creation as a child of a created parent. The class name is kept but has
    // no meaning; the new window is placed at the bottom of its siblings'
    // z-order, as Windows places new child windows. OnCreate answering -1
    // refuses the creation. Answers false when the parent is not a window.
    bool Create(const char* className, const char* windowName, DWORD style, const RECT& rect, Wnd* parent,
                UINT id);
    bool CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, const RECT& rect,
                  Wnd* parent, UINT id);
    // Ends the window and its children. Inside an input dispatch (and inside
    // timer, idle, paint and command calls) the window leaves input at once
    // and is destroyed at the end of the dispatch, so a handler may destroy
    // its own window or a sibling's.
    bool DestroyWindow();

    // This window while it exists (not pending destruction), else null.
    Wnd* GetSafeHwnd() const;
    bool IsWindow() const { return system_ != nullptr; }
    WindowSystem* GetWindowSystem() const { return system_; }
    Wnd* GetParent() const { return parent_; }
    Wnd* GetWindow(UINT cmd) const;
    Wnd* GetTopWindow() const { return GetWindow(GW_CHILD); }
    // Children bottom to top (the painting order).
    const std::vector<Wnd*>& Children() const { return children_; }
    bool IsChild(const Wnd* w) const;

    UINT GetDlgCtrlID() const { return id_; }
    int SetDlgCtrlID(int id);
    Wnd* GetDlgItem(int id) const;
    DWORD GetStyle() const { return style_; }
    DWORD GetExStyle() const { return exStyle_; }
    bool ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0);
    void SetWindowText(const char* text) { text_ = text; }
    CString GetWindowText() const { return text_; }

    // Geometry. Screen coordinates are the surface's.
    void GetWindowRect(RECT* r) const;
    void GetClientRect(RECT* r) const;
    void ClientToScreen(POINT* p) const;
    void ClientToScreen(RECT* r) const;
    void ScreenToClient(POINT* p) const;
    void ScreenToClient(RECT* r) const;
    // Enlarges a client rectangle to the window rectangle of this window's
    // frame: border and client edge, and with adjustOutside also the scroll
    // bars in use (MFC's adjustBorder leaves them inside).
    enum AdjustType : UINT { adjustBorder = 0, adjustOutside = 1 };
    void CalcWindowRect(RECT* clientRect, UINT adjustType = adjustBorder) const;
    void MoveWindow(int x, int y, int width, int height, bool repaint = true);
    void MoveWindow(const RECT& r, bool repaint = true);
    // insertAfter: HWND_TOP, HWND_BOTTOM or the sibling to go just below.
    bool SetWindowPos(const Wnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    // Answers whether the window was visible before.
    bool ShowWindow(int cmd);
    // The window and all its ancestors are visible.
    bool IsWindowVisible() const;

    // Painting. The erase flag has no effect: a window with a background
    // colour always gets its background filled before OnPaint.
    void Invalidate(bool erase = true) { InvalidateRect(nullptr, erase); }
    void InvalidateRect(const RECT* r, bool erase = true);
    void UpdateWindow();
    // Without a scroll rectangle the child windows move by (dx, dy); the
    // client area (or the scroll rectangle within the clip) is repainted.
    void ScrollWindow(int dx, int dy, const RECT* scrollRect = nullptr, const RECT* clipRect = nullptr);
    // A background colour (surface pixel 0x00RRGGBB) filled under OnPaint;
    // negative: none, the default.
    void SetBackgroundPixel(int64_t pixel) { background_ = pixel; }

    // Focus, capture, key state and cursor of this window's system.
    Wnd* SetFocus();
    Wnd* GetFocus() const;
    Wnd* SetCapture();
    Wnd* GetCapture() const;
    bool ReleaseCapture() const;
    short GetKeyState(int vk) const;
    bool GetCursorPos(POINT* p) const;

    // Timers on the system's clock (OnTimer from WindowSystem::Pump).
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, void* unusedProc = nullptr);
    bool KillTimer(UINT_PTR id);

    // The non-client scroll bars (SB_HORZ, SB_VERT). A bar of a window with
    // WS_HSCROLL or WS_VSCROLL hides itself when its range makes it useless
    // (max <= min or a page larger than the range) unless the info carries
    // SIF_DISABLENOSCROLL, and shows itself again when the range needs it,
    // as Windows' standard bars do.
    int SetScrollPos(int bar, int pos, bool redraw = true);
    int GetScrollPos(int bar) const;
    void SetScrollRange(int bar, int minPos, int maxPos, bool redraw = true);
    void GetScrollRange(int bar, int* minPos, int* maxPos) const;
    bool SetScrollInfo(int bar, SCROLLINFO* info, bool redraw = true);
    bool GetScrollInfo(int bar, SCROLLINFO* info, UINT mask = SIF_ALL) const;
    // The largest reachable position: max - max(page - 1, 0).
    int GetScrollLimit(int bar) const;
    void ShowScrollBar(int bar, bool show = true);

    // Tooltips: a window with tooltips enabled answers OnToolHitTest for the
    // points over it; its default looks in the window's tool list.
    bool EnableToolTips(bool enable = true);
    bool ToolTipsEnabled() const { return toolTips_; }
    // text is copied, or LPSTR_TEXTCALLBACK to be asked with TTN_NEEDTEXT.
    bool AddTool(const RECT& rect, UINT_PTR id, const char* text);
    void DelTool(UINT_PTR id);

    // Message boxes and the About dialog through the system's sinks.
    int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);

    // Handlers. Points are in client coordinates unless named otherwise.
    virtual int OnCreate() { return 0; }
    virtual void OnDestroy() {}
    virtual void PostNcDestroy() {}
    virtual void OnPaint(PaintContext& pc);
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnLButtonDown(UINT flags, POINT point);
    virtual void OnLButtonUp(UINT flags, POINT point);
    virtual void OnRButtonDown(UINT flags, POINT point);
    // The default sends OnContextMenu (this, the point in screen coordinates).
    virtual void OnRButtonUp(UINT flags, POINT point);
    virtual void OnMButtonDown(UINT flags, POINT point);
    virtual void OnMButtonUp(UINT flags, POINT point);
    virtual void OnMouseMove(UINT flags, POINT point);
    // Answer true when handled; unhandled wheel turns go to the parent.
    virtual bool OnMouseWheel(UINT flags, short delta, POINT screenPoint);
    // The default passes the request to the parent window.
    virtual void OnContextMenu(Wnd* wnd, POINT screenPoint);
    virtual void OnKeyDown(UINT vk, UINT repeat, UINT flags);
    virtual void OnKeyUp(UINT vk, UINT repeat, UINT flags);
    virtual void OnChar(UINT ch, UINT repeat, UINT flags);
    virtual void OnSetFocus(Wnd* oldWnd);
    virtual void OnKillFocus(Wnd* newWnd);
    virtual void OnCaptureChanged(Wnd* newWnd);
    virtual void OnTimer(UINT_PTR id);
    virtual void OnHScroll(UINT code, UINT pos, Wnd* scrollBar);
    virtual void OnVScroll(UINT code, UINT pos, Wnd* scrollBar);
    // A menu command (posted by TrackPopupMenu); answer true when handled.
    virtual bool OnCommand(UINT id);
    // Answers the tool under point (client coordinates) with its record
    // filled, or -1. The default searches the tool list.
    virtual INT_PTR OnToolHitTest(POINT point, TOOLINFO* info) const;
    // TTN_NEEDTEXT for a tool with LPSTR_TEXTCALLBACK (hdr.idFrom is the
    // tool); answer true when the text was given.
    virtual bool OnToolTipNeedText(TOOLTIPTEXT* text);

private:
    friend class WindowSystem;

    struct ScrollBarState {
        int min = 0, max = 100;  // the range a standard bar starts with
        UINT page = 0;
        int pos = 0, trackPos = 0;
    };
    struct Tool {
        UINT_PTR id;
        RECT rect;
        CString text;
        bool callback;
    };

    ScrollBarState& Bar(int bar) { return bar == SB_VERT ? vbar_ : hbar_; }
    const ScrollBarState& Bar(int bar) const { return bar == SB_VERT ? vbar_ : hbar_; }
    void ApplyBarVisibility(int bar, bool disableNoScroll);
    void RedrawNonClient();

    WindowSystem* system_ = nullptr;
    Wnd* parent_ = nullptr;
    std::vector<Wnd*> children_;  // bottom to top
    RECT rect_{};                  // window rectangle in the parent's client coordinates
    DWORD style_ = 0;
    DWORD exStyle_ = 0;
    UINT id_ = 0;
    CString text_;
    int64_t background_ = -1;
    bool destroyPending_ = false;  // leaves input; destroyed at the end of the dispatch
    bool destroying_ = false;
    bool toolTips_ = false;
    ScrollBarState hbar_, vbar_;
    std::vector<Tool> tools_;
};
