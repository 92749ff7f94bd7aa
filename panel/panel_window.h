// CPanelWindow: a window-backed element that carries a list of child
// elements in a window of its own: the window's messages go into the
// element tree through the routing operations, menu commands to the
// element that built the menu, and painting goes through the tile. At the
// root of a tree (no parent element) it owns the tree's input state.
//
// The owner creates the window (CreateIn) after placing the element, and
// Close destroys it.
//
// User-interface thread only.
#pragma once

#include <list>
#include <memory>

#include "panel/wnd_ob.h"
#include "platform/win/window_system.h"
#include "platform/win/wnd.h"

namespace panel {

class CPanelWindow : public Wnd, public CWndOb {
public:
    CPanelWindow() = default;
    // Destroys the window; the elements are the owner's to close first
    // (Close deletes the owned ones).
    ~CPanelWindow() override;

    // Creates the window as a child of parent at the element's rectangle
    // (in the parent window's client coordinates when this is the tree's
    // root). False when the parent is not a window.
    bool CreateIn(Wnd* parent, UINT id, DWORD style = WS_CHILD | WS_VISIBLE);

    // Overrides of the element base.
    std::unique_ptr<it_visual_ob> CreateChildIterator() override {
        return std::make_unique<it_visual_ob_list>(children_);
    }
    VisualInputState* GetInputState() override;
    bool AcceptsMouse() override { return false; }

    // Window messages.
    void OnPaint(PaintContext& pc) override { PaintTiled(pc); }
    void OnLButtonDown(UINT flags, POINT p) override { RouteLButtonDown(flags, p); }
    void OnLButtonUp(UINT flags, POINT p) override { RouteLButtonUp(flags, p); }
    void OnMouseMove(UINT flags, POINT p) override { RouteMouseMove(flags, p); }
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override { RouteKeyDown(vk, repeat, flags); }
    void OnKeyUp(UINT vk, UINT repeat, UINT flags) override { RouteKeyUp(vk, repeat, flags); }
    void OnChar(UINT ch, UINT repeat, UINT flags) override { RouteChar(ch, repeat, flags); }
    bool OnMouseWheel(UINT flags, short delta, POINT screenPoint) override;
    void OnKillFocus(Wnd* newWnd) override;
    void OnContextMenu(Wnd* wnd, POINT screen) override;
    bool OnCommand(UINT id) override;
    INT_PTR OnToolHitTest(POINT p, TOOLINFO* info) const override;
    bool OnToolTipNeedText(TOOLTIPTEXT* text) override { return CVisualOb::OnToolTipNeedText(text); }

    const std::list<CVisualOb*>& Children() const { return children_; }

private:
    std::list<CVisualOb*> children_;
    VisualInputState state_;
};

}  // namespace panel
