// The X11 presenter: the editor's window as a child of the window a host
// hands to effEditOpen, on a display connection of its own (one per
// editor, so two editors in one host never share input state), pixels sent
// with XPutImage from a 0x00RRGGBB surface (a depth-24 ZPixmap), events
// read without blocking in the editor's idle call. X errors on its
// connection are recorded, never fatal.
//
// User-interface thread only.
#pragma once

#include "platform/presenter.h"

#include <memory>
#include <string>

class X11Presenter final : public native::Presenter {
public:
    // displayName: as XOpenDisplay takes it (":1"); empty for $DISPLAY.
    explicit X11Presenter(std::string displayName = {});
    ~X11Presenter() override;
    X11Presenter(const X11Presenter&) = delete;
    X11Presenter& operator=(const X11Presenter&) = delete;

    bool Open(uintptr_t parent, int32_t width, int32_t height, std::string& error) override;
    bool IsOpen() const override;
    uintptr_t WindowId() const override;
    void Resize(int32_t width, int32_t height) override;
    void Present(const SurfaceView& surface, const RECT* dirty, size_t count) override;
    void Sync() override;
    void Pump(native::InputSink& sink) override;
    bool ClientToScreen(int32_t& x, int32_t& y) override;
    std::unique_ptr<Popup> CreatePopup(int32_t screenX, int32_t screenY, int32_t width, int32_t height,
                                       bool grabPointer) override;
    void Close() override;
    uint32_t ErrorCount() const override;

    struct State;

private:
    std::string displayName_;
    std::shared_ptr<State> state_;
};

// X keysyms to Windows virtual-key codes: 0 for a keysym without one.
uint32_t VirtualKeyFromKeysym(uint32_t keysym);
