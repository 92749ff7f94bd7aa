/*
 * Connects a window's messages to its element tree. Creation gives the window the element's
 * rectangle, and losing the focus cancels a visual capture. Context menu and wheel points arrive
 * in screen coordinates and are converted to client coordinates before they are passed on.
 */
#include "panel/panel_window.h"

namespace panel {

CPanelWindow::~CPanelWindow() {
    if (Wnd::IsWindow()) DestroyWindow();
}

bool CPanelWindow::CreateIn(Wnd* parent, UINT id, DWORD style) {
    // Also refused while this object already has a window, so a second call can't replace it.
    if (!parent || !parent->IsWindow() || Wnd::IsWindow()) return false;
    RECT r = Rect();
    if (!Create("panel", "", style, r, parent, id)) return false;
    // Placed again through the tree, so the frame and the ancestors count.
    CWndOb::SetRect(&r);
    return true;
}

VisualInputState* CPanelWindow::GetInputState() {
    if (CVisualOb::GetParent()) return CVisualOb::GetInputState();
    return &state_;
}

void CPanelWindow::OnKillFocus(Wnd*) { CancelVisualCapture(); }

void CPanelWindow::OnContextMenu(Wnd*, POINT screen) {
    POINT p = screen;
    ScreenToClient(&p);
    ShowContextMenu(screen, p);
}

bool CPanelWindow::OnCommand(UINT id) {
    VisualInputState* s = GetInputState();
    CVisualOb* target = s ? s->MenuTarget() : nullptr;
    if (!target) return false;
    // The press point is in the window's client coordinates.
    const POINT so = GetScrollOffset();
    // The scroll offset is added before mapping: a press at (40, 30) with an offset of (0, 100)
    // becomes (40, 130), which MapPointTo then converts for the target.
    POINT p{s->pressPoint.x + so.x, s->pressPoint.y + so.y};
    MapPointTo(target, &p);
    target->HandleMenuCommand(int(id), p.x, p.y);
    return true;
}

INT_PTR CPanelWindow::OnToolHitTest(POINT p, TOOLINFO* info) const {
    return const_cast<CPanelWindow*>(this)->ToolHitTest(p, info);
}

bool CPanelWindow::OnMouseWheel(UINT flags, short delta, POINT screenPoint) {
    POINT p = screenPoint;
    ScreenToClient(&p);
    return RouteMouseWheel(flags, delta, p);
}

}  // namespace panel
