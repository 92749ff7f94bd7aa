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

#include <memory>

#include "panel/my_view.h"
#include "panel/panel_window.h"

class CContainer;

namespace panel {

class CPanelViewWindow : public CPanelWindow {
public:
    CPanelViewWindow(CContainer* container, PanelViewOptions options);

    // Makes the view of the container (owned), then opens the tree.
    void Open() override;
    CMyView* GetView() const { return view_; }

    // Deletes the view and destroys the window.
    void Close() override;

private:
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
