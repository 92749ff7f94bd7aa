// A window tree of its own in a window of its own over the editor: the
// About box and other windows that a real desktop shows as top-level
// windows beside the editor's, not clipped by it. The tree has its own
// surface, focus and capture; on a screen its pixels go to a popup of the
// editor's presenter and the popup's input comes back through
// CWavequillViewVST's input routing; without a screen it runs headless and
// tests drive its System() with a HeadlessDriver.
//
// User-interface thread only.
#pragma once

#include "platform/presenter.h"
#include "platform/win/window_system.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace panel {

// The screen's event as the window tree's; false for events the tree does
// not take (pointer leaving, repaints, buttons it does not know).
bool TranslateInput(const native::InputEvent& in, InputEvent& out);

class PopupTree : private Presenter {
public:
    PopupTree(int32_t width, int32_t height);
    ~PopupTree() override;
    PopupTree(const PopupTree&) = delete;
    PopupTree& operator=(const PopupTree&) = delete;

    WindowSystem& System() { return *system_; }

    // Shows the tree at a point of the screen through `screen` (not owned;
    // it must outlive the tree or Hide be called first). False when the
    // screen refuses the popup: the tree then stays headless.
    bool Show(native::Presenter& screen, int32_t screenX, int32_t screenY);
    void Hide();
    // The popup's id in the screen's events; 0 when headless.
    uint32_t PopupId() const { return popup_ ? popup_->Id() : 0; }

    // An event of the popup, into the tree.
    void OnInput(const native::InputEvent& event);
    // Timers, idle calls and composition; the dirty rectangles go to the
    // popup.
    void Pump();

private:
    void Present(const SurfaceView& surface, const std::vector<RECT>& rects) override;

    std::unique_ptr<WindowSystem> system_;
    std::unique_ptr<native::Presenter::Popup> popup_;
};

}  // namespace panel
