// WindowSystem: the window tree of one editor and all the input state that
// Windows keeps per desktop, kept here per editor root so that two editors
// open in one process never share focus, capture, key state, cursor,
// timers or menus.
//
// The system owns a 32-bit surface and a host window (Desktop()) that covers
// it and stands for the window the host gave the editor; the editor's root
// view is created as a child of it. Every window is virtual: the tree is
// composed in painter's order into the surface (parent first, then its
// children bottom to top, each clipped to its own rectangle and its
// parent's client area), and a presenter sends the dirty rectangles on.
//
// A presenter (X11 or the headless driver) delivers input with Dispatch and
// calls Pump from its idle: posted commands, due timers and idle calls run,
// then the dirty region is composed and presented.
//
// Inside a dispatch (input, timers, idle calls, painting, commands) window
// destruction and the tasks given to DeferToDispatchEnd wait for the end of
// the outermost dispatch, so handlers may tear down the windows and
// elements whose code is on the stack.
//
// User-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "platform/clock.h"
#include "platform/cstring.h"
#include "platform/surface.h"
#include "platform/message_box.h"
#include "platform/win/menu.h"
#include "platform/win/win_defs.h"
#include "platform/win/wnd.h"

// What a window's OnPaint may draw into: the root's surface, the area of
// this call (clip, in surface coordinates, already cut to the window's
// client area, its ancestors' and the dirty rectangle), and where the
// window's client (0, 0) lies in the surface. rcPaint is the clip in the
// window's client coordinates (BeginPaint's rcPaint).
struct PaintContext {
    SurfaceView surface;
    RECT clip{};
    POINT origin{};
    RECT rcPaint{};
    Wnd* wnd = nullptr;
};

// One input event in surface (root) coordinates.
enum class InputKind { MouseDown, MouseUp, MouseMove, Wheel, KeyDown, KeyUp, Char, FocusIn, FocusOut };
enum class MouseButton { Left, Right, Middle };
struct InputEvent {
    static constexpr UINT kModifiersUnknown = 0xFFFFFFFFu;

    InputKind kind = InputKind::MouseMove;
    POINT point{};                        // mouse events and wheel
    MouseButton button = MouseButton::Left;
    int wheelDelta = 0;                   // +120 away from the user, -120 toward
    UINT key = 0;                         // virtual key (KeyDown, KeyUp)
    UINT ch = 0;                          // character code (Char)
    UINT repeat = 1;
    UINT flags = 0;                       // extra key flags (KF_EXTENDED, KF_ALTDOWN)
    // MK_SHIFT | MK_CONTROL as the presenter saw them with the event; they
    // set the key state of VK_SHIFT and VK_CONTROL. kModifiersUnknown keeps
    // the state built from key events.
    UINT modifiers = kModifiersUnknown;
};

class Presenter {
public:
    virtual ~Presenter() = default;
    // The surface after composition and the rectangles that changed.
    virtual void Present(const SurfaceView& surface, const std::vector<RECT>& rects) = 0;
};

// Dialogs the panel opens: the About box. The sink shows it without
// blocking the editor and answers at once.
class DialogSink {
public:
    virtual ~DialogSink() = default;
    virtual void ShowAbout(const CString& text) = 0;
};

class WindowSystem {
public:
    // The dirty region is a list of at most this many rectangles; one more
    // merges the whole list into its bounding rectangle.
    static constexpr size_t kMaxDirtyRects = 64;
    // Commands posted by menus wait here; when it is full the newest command
    // is dropped and counted.
    static constexpr size_t kMaxPostedCommands = 64;
    // Tasks deferred to the end of a dispatch; when full the newest task is
    // dropped and counted.
    static constexpr size_t kMaxDeferredTasks = 4096;
    // Width of a vertical bar and height of a horizontal one.
    static constexpr int kScrollBarSize = 17;
    // Windows' smallest and largest timer intervals; others are brought
    // into this range.
    static constexpr UINT kMinTimerMs = 10;
    static constexpr UINT kMaxTimerMs = 0x7FFFFFFF;
    // Window coordinates and sizes are held within +-kMaxCoordinate, so
    // that rectangles from documents cannot overflow the arithmetic.
    static constexpr int32_t kMaxCoordinate = 1 << 24;

    // clock: not owned; null reads timeGetTime.
    WindowSystem(int width, int height, const MillisecondClock* clock = nullptr);
    ~WindowSystem();
    WindowSystem(const WindowSystem&) = delete;
    WindowSystem& operator=(const WindowSystem&) = delete;

    Wnd& Desktop() { return *desktop_; }
    void Resize(int width, int height);
    SurfaceView Surface() { return surface_.View(); }
    int Width() const { return surface_.Width(); }
    int Height() const { return surface_.Height(); }

    void SetClock(const MillisecondClock* clock) { clock_ = clock; }
    uint32_t NowMs() const;

    // Input.
    void Dispatch(const InputEvent& e);
    // The topmost visible window under the point (surface coordinates).
    Wnd* WindowFromPoint(POINT p) const;

    // Posted commands, due timers and idle calls, then composition.
    void Pump();
    // Paints the dirty region, hands it to the presenter and answers it.
    std::vector<RECT> Compose();
    const std::vector<RECT>& DirtyRects() const { return dirty_; }
    void InvalidateSurfaceRect(const RECT& r);
    void SetPresenter(Presenter* presenter) { presenter_ = presenter; }

    // Input state.
    Wnd* GetFocus() const { return focus_; }
    Wnd* SetFocus(Wnd* w);
    Wnd* GetCapture() const { return capture_; }
    Wnd* SetCapture(Wnd* w);
    bool ReleaseCapture();
    short GetKeyState(int vk) const;
    POINT GetCursorPos() const { return cursor_; }
    bool IsActive() const { return active_; }

    // Timers.
    UINT_PTR SetTimer(Wnd* w, UINT_PTR id, UINT elapseMs);
    bool KillTimer(Wnd* w, UINT_PTR id);
    // Milliseconds until the next timer is due (0 when overdue), or -1.
    int64_t NextTimerDelay() const;

    // Idle calls, run once per Pump in the order added.
    int AddIdleHandler(std::function<void()> fn);
    void RemoveIdleHandler(int handle);

    // Runs fn at the end of the current dispatch, or at once outside one.
    void DeferToDispatchEnd(std::function<void()> fn);
    bool InDispatch() const { return depth_ > 0; }
    void PostCommand(Wnd* target, UINT id);
    uint64_t DroppedCount() const { return dropped_; }

    // Sinks (not owned). Without a message-box sink boxes go to the
    // process-wide one (AfxMessageBox); without a menu sink menus are
    // dismissed; without a dialog sink the About text is dropped.
    void SetMenuSink(MenuSink* sink) { menuSink_ = sink; }
    MenuSink* GetMenuSink() const { return menuSink_; }
    void SetMessageBoxSink(MessageBoxSink* sink) { boxSink_ = sink; }
    MessageBoxSink* GetMessageBoxSink() const { return boxSink_; }
    void SetDialogSink(DialogSink* sink) { dialogSink_ = sink; }
    DialogSink* GetDialogSink() const { return dialogSink_; }
    int ShowMessageBox(const char* text, UINT type);
    void ShowAboutDialog(const CString& text);

    // Tooltips: the text of the tool at the point (surface coordinates), as
    // a tooltip control would show it after hovering there; the cursor
    // moves to the point. Empty when there is no tool.
    CString ToolTipTextAt(POINT p);
    void SetMaxTipWidth(int width) { maxTipWidth_ = width; }
    int GetMaxTipWidth() const { return maxTipWidth_; }

    // Shows a popup menu through the menu sink (the capture is released
    // first) and answers the chosen command, 0 for none; unless
    // TPM_RETURNCMD the command is posted to the owner.
    UINT TrackMenu(const Menu& menu, POINT screenPoint, UINT flags, Wnd* owner);

    // The window exists in this system (it may be pending destruction).
    bool IsLive(const Wnd* w) const { return w && live_.count(w) != 0; }
    // The window exists and neither it nor an ancestor awaits destruction.
    bool Usable(const Wnd* w) const;

private:
    friend class Wnd;
    class DesktopWnd;
    struct DispatchScope {
        explicit DispatchScope(WindowSystem& s) : s(s) { ++s.depth_; }
        ~DispatchScope();
        WindowSystem& s;
    };
    struct Timer {
        Wnd* wnd;
        UINT_PTR id;
        UINT interval;
        uint32_t due;
    };
    struct Posted {
        Wnd* wnd;
        UINT id;
    };
    struct Idle {
        int handle;
        std::function<void()> fn;
    };
    enum class Area { None, Client, NonClient, HBar, VBar };
    struct BarTrack {
        Wnd* wnd = nullptr;
        int bar = 0;
        UINT code = 0;
        int grab = 0;  // thumb tracking: pointer offset into the thumb
    };
    struct BarGeometry {
        RECT bar{};
        int length = 0, arrow = 0, thumbStart = 0, thumbLength = 0;
        bool thumb = false;
    };

    // Window tree helpers (geometry in surface coordinates).
    RECT WindowRectOnSurface(const Wnd* w) const;
    RECT ClientRectOnSurface(const Wnd* w) const;
    RECT FrameInsets(const Wnd* w) const;  // left, top, right, bottom thickness
    RECT VisibleClip(const Wnd* w) const;  // parents' client areas cut together
    bool BarShown(const Wnd* w, int bar) const;
    RECT BarRectOnSurface(const Wnd* w, int bar) const;
    BarGeometry Geometry(const Wnd* w, int bar) const;
    UINT BarCodeAt(const Wnd* w, int bar, POINT p, int* grab) const;
    Wnd* HitTest(POINT p, Area* area) const;

    void Register(Wnd* w);
    void DestroyNow(Wnd* w, bool fromDestructor);
    void Forget(Wnd* w);
    void FinishDispatch();
    void AddDirty(RECT r);
    void InvalidateWindowArea(const Wnd* w);
    void PaintWindow(Wnd* w, const RECT& clip);
    void PaintNonClient(const Wnd* w, const RECT& clip);
    void RunDueTimers();
    void RunIdle();
    UINT MouseFlags() const;
    void SetKey(UINT vk, bool down);
    bool KeyDown(UINT vk) const { return vk < 256 && keys_[vk]; }
    Wnd* KeyTarget() const;
    // Where a mouse event goes: the capture (as its client area), else the
    // window under the point and the part of it hit.
    Wnd* PointerTarget(POINT point, Area* area) const;
    // The press or release to target, at the event's point in target's
    // client coordinates.
    void SendButton(Wnd* target, const InputEvent& e, bool down);
    void MouseDown(const InputEvent& e);
    void MouseUp(const InputEvent& e);
    void MouseMove(const InputEvent& e);
    void Wheel(const InputEvent& e);
    void BarPress(Wnd* w, int bar, POINT p);
    void BarDrag(POINT p);
    void BarRelease();
    void SendScroll(Wnd* w, int bar, UINT code, UINT pos);

    ::Surface surface_;
    std::unique_ptr<Wnd> desktop_;
    const MillisecondClock* clock_;
    Presenter* presenter_ = nullptr;
    MenuSink* menuSink_ = nullptr;
    MessageBoxSink* boxSink_ = nullptr;
    DialogSink* dialogSink_ = nullptr;

    std::unordered_set<const Wnd*> live_;
    std::vector<Wnd*> pendingDestroy_;
    std::vector<std::function<void()>> deferred_;
    std::vector<Posted> posted_;
    std::vector<Timer> timers_;
    std::vector<Idle> idle_;
    int nextIdle_ = 1;
    std::vector<RECT> dirty_;
    int depth_ = 0;
    bool composing_ = false;
    bool finishing_ = false;
    uint64_t dropped_ = 0;

    Wnd* focus_ = nullptr;
    Wnd* savedFocus_ = nullptr;  // the focus to give back on FocusIn
    Wnd* capture_ = nullptr;
    BarTrack barTrack_;
    bool active_ = true;
    POINT cursor_{};
    bool keys_[256] = {};
    int maxTipWidth_ = -1;
};
