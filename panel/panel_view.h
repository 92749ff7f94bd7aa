// The panel view of a container in a window of its own: a panel window
// whose one child is the container's CMyView, made when the window opens
// and deleted when it closes.
//
// The editor's root view creates it with CreatePanelView (its own window
// and the main module), closes it (Close) before deleting it, and keeps
// nothing else of it: input, painting and the About box go through the
// window's system.
//
// User-interface thread only.
#pragma once

#include <functional>
#include <memory>

#include "panel/my_view.h"
#include "panel/panel_window.h"

class CContainer;

// What reached an editor's windows, as a test or tool sees it.
struct ViewInputRecord {
    enum class Kind { LButtonDown, LButtonUp, RButtonDown, RButtonUp, MouseMove, KeyDown, KeyUp, Char, SetFocus, KillFocus };
    Kind kind = Kind::MouseMove;
    POINT point{};  // mouse: client coordinates of the window
    UINT key = 0;   // KeyDown, KeyUp: virtual key; Char: the character
    UINT flags = 0;
};

namespace panel {

class CPanelViewWindow : public CPanelWindow {
public:
    CPanelViewWindow(CContainer* container, PanelViewOptions options);

    // Makes the view of the container (owned), then opens the tree.
    void Open() override;
    CMyView* GetView() const { return view_; }

    // Deletes the view and destroys the window.
    void Close() override;

    // Sees every mouse, key and focus message the window gets, before the
    // window handles it; a message whose observer closed the window goes
    // no further.
    void SetInputObserver(std::function<void(const ViewInputRecord&)> observer) { observer_ = std::move(observer); }

    void OnLButtonDown(UINT flags, POINT p) override;
    void OnLButtonUp(UINT flags, POINT p) override;
    void OnRButtonDown(UINT flags, POINT p) override;
    void OnRButtonUp(UINT flags, POINT p) override;
    void OnMouseMove(UINT flags, POINT p) override;
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
    void OnKeyUp(UINT vk, UINT repeat, UINT flags) override;
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    void OnSetFocus(Wnd* oldWnd) override;
    void OnKillFocus(Wnd* newWnd) override;

private:
    // Records the message; false when the window is gone afterwards.
    bool Observe(ViewInputRecord::Kind kind, POINT p, UINT key = 0, UINT flags = 0);

    std::function<void(const ViewInputRecord&)> observer_;
    CContainer* container_;
    PanelViewOptions options_;
    CMyView* view_ = nullptr;  // owned through the child list
};

// A panel view of the container filling the client area of parent (a
// window of a created window tree), created and opened; null when the
// parent is not a window. The module faces of the panel are installed
// where no other faces are.
std::unique_ptr<CPanelViewWindow> CreatePanelView(Wnd* parent, CContainer* container,
                                                  const PanelViewOptions& options = {});

}  // namespace panel
