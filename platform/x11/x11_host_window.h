// A top-level window on an X display, as a host makes one to hold a
// plug-in's editor: created and mapped at a given place, its pixels read
// back (child windows included) and its children listed; and synthetic
// pointer and key input through the XTest extension, for tests that drive
// an editor the way a user does. Its own display connection; X errors are
// recorded, never fatal.
//
// One thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/surface.h"

#include <memory>
#include <string>
#include <vector>

class X11HostWindow {
public:
    // displayName as XOpenDisplay takes it (":1"); empty for $DISPLAY. The
    // window is filled with `background` (0x00RRGGBB) and mapped when this
    // returns. Null with a message on failure.
    static std::unique_ptr<X11HostWindow> Create(const std::string& displayName, int32_t x, int32_t y, int32_t width,
                                                 int32_t height, uint32_t background, const std::string& title,
                                                 std::string& error);
    ~X11HostWindow();
    X11HostWindow(const X11HostWindow&) = delete;
    X11HostWindow& operator=(const X11HostWindow&) = delete;

    // The X Window id, as effEditOpen takes it.
    uintptr_t Id() const;
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    void Resize(int32_t width, int32_t height);
    // Reads and drops this connection's pending events.
    void Pump();
    // Waits until the server has handled every request of this connection.
    void Sync();
    // The window's pixels as 0x00RRGGBB (what shows of its children
    // included). False with a message when the server refuses.
    bool Grab(Surface& into, std::string& error);
    // The same for an area of the screen (popups over it included).
    bool GrabScreen(int32_t x, int32_t y, int32_t width, int32_t height, Surface& into, std::string& error);
    // The direct children (X Window ids), bottom to top.
    std::vector<uintptr_t> Children();
    uint32_t ErrorCount() const;

    // XTest input at this window's client coordinates.
    bool HasXTest() const { return xtest_; }
    void MovePointer(int32_t x, int32_t y);
    void Button(int button, bool down);  // X buttons: 1 left, 2 middle, 3 right, 4/5 the wheel
    // A key by its keysym name ("a", "Return", "Shift_L", "F5"); false when
    // the keyboard has no such key.
    bool Key(const std::string& keysymName, bool down);

    struct Impl;

private:
    X11HostWindow() = default;
    std::unique_ptr<Impl> impl_;
    int32_t width_ = 0, height_ = 0;
    bool xtest_ = false;
};

// Makes displayName this process's $DISPLAY: a plug-in's editor opens its
// own connection from it, whatever display the host's window is on.
void SetProcessDisplay(const std::string& displayName);
