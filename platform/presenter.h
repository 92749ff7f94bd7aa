// What puts an editor's composed surface on the screen and reads its input:
// the window system's side of the editor (X11 on Linux). The window tree
// above it sees only these types: the neutral input event, the sink that
// takes it, and the presenter with its popups.
//
// User-interface thread only: one presenter and its popups belong to the
// thread that opened it (the host's editor thread).
//
// The names live in `native`: the window tree (platform/win) has input
// events and presenters of its own, one level up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/surface.h"
#include "platform/win_types.h"

namespace native {

enum class MouseButton : uint8_t { NoButton, Left, Right, Middle };

// Keys and buttons held, after the event (as in a WM_LBUTTONDOWN's MK_ flags,
// where the pressed button is already set).
enum InputModifier : uint32_t {
    kModLeftButton = 0x01,
    kModRightButton = 0x02,
    kModShift = 0x04,
    kModControl = 0x08,
    kModMiddleButton = 0x10,
    kModAlt = 0x20,
};

struct InputEvent {
    enum class Type : uint8_t {
        MouseDown,   // button, x, y
        MouseUp,     // button, x, y
        MouseMove,   // x, y
        MouseLeave,  // the pointer left the window
        Wheel,       // wheelDelta, x, y
        KeyDown,     // virtualKey, repeat
        KeyUp,       // virtualKey
        Char,        // character
        Repaint,     // rect: an area the window system lost
        FocusGained,  // the keyboard's input comes here now
        FocusLost,
    };
    Type type = Type::MouseMove;
    // 0 for the editor's own window, else the Id() of the popup it belongs to.
    uint32_t target = 0;
    int32_t x = 0, y = 0;              // in the target's client coordinates
    int32_t screenX = 0, screenY = 0;  // the same point on the screen
    MouseButton button = MouseButton::NoButton;
    int32_t wheelDelta = 0;   // +120 per notch away from the user, -120 toward
    uint32_t virtualKey = 0;  // a Windows virtual-key code (VK_RETURN 0x0D, 'A' 0x41, ...)
    bool repeat = false;      // KeyDown: the key was down already (auto-repeat)
    uint8_t character = 0;    // Char: one Windows-1252 byte
    uint32_t modifiers = 0;   // InputModifier bits
    RECT rect;                // Repaint, exclusive right and bottom
    uint32_t time = 0;        // the window system's clock, in milliseconds
};

class InputSink {
public:
    virtual ~InputSink() = default;
    virtual void OnInput(const InputEvent& event) = 0;
};

class Presenter {
public:
    // An override-redirect window at screen coordinates (menus, tooltips,
    // drop-downs): no frame, no window manager. Its input arrives through
    // the presenter's Pump with target = Id(). Closing the presenter closes
    // its popups; a popup handle that outlives it does nothing.
    class Popup {
    public:
        virtual ~Popup() = default;
        virtual uint32_t Id() const = 0;
        virtual bool IsOpen() const = 0;
        virtual void Move(int32_t screenX, int32_t screenY, int32_t width, int32_t height) = 0;
        virtual void Present(const SurfaceView& surface, const RECT* dirty, size_t count) = 0;
        virtual void Close() = 0;
    };

    virtual ~Presenter() = default;

    // Opens the editor's window, width x height, as a child of the host's
    // window `parent` at (0, 0). False with a message when there is no
    // display, the parent does not exist or the screen's pixels are not
    // 24-bit true colour.
    virtual bool Open(uintptr_t parent, int32_t width, int32_t height, std::string& error) = 0;
    virtual bool IsOpen() const = 0;
    // The editor's own window (an X11 Window id); 0 when closed.
    virtual uintptr_t WindowId() const = 0;
    virtual void Resize(int32_t width, int32_t height) = 0;
    // Sends the dirty rectangles of the surface (clamped to it and to the
    // window); the surface's (0, 0) is the window's top left.
    virtual void Present(const SurfaceView& surface, const RECT* dirty, size_t count) = 0;
    // Waits until the window system has handled everything sent so far
    // (Present only queues its pixels).
    virtual void Sync() = 0;
    // Reads the window system's pending events without blocking and hands
    // them to the sink in order. Run it from the editor's idle call.
    virtual void Pump(InputSink& sink) = 0;
    // A client point of the editor's window on the screen.
    virtual bool ClientToScreen(int32_t& x, int32_t& y) = 0;
    // Null when closed or when the window system refuses. With grabPointer,
    // every pointer event goes to the popup (a menu sees clicks outside it);
    // without it a click in the popup gives it the keyboard (a dialog), and
    // its closing gives the keyboard back to the editor's window.
    virtual std::unique_ptr<Popup> CreatePopup(int32_t screenX, int32_t screenY, int32_t width, int32_t height,
                                               bool grabPointer) = 0;
    // Destroys the window and its popups and closes the connection.
    virtual void Close() = 0;
    // Window-system errors recorded since the open (they never end the process).
    virtual uint32_t ErrorCount() const = 0;
};

}  // namespace native
