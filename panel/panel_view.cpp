/*
 * Hosts one CMyView in a panel window and lets an observer see input before the window acts on it.
 * CreatePanelView installs the elements, creates the window and calls Open, which makes the view
 * if there is none and then opens the tree. The input handlers here go through Observe first and
 * pass the message to CPanelWindow only while the window still exists. Close deletes the view
 * through the base and clears the pointer, so a later Open builds a new one.
 */
#include "panel/panel_view.h"

#include "docmodel/container.h"
#include "panel/controls/owner_drawn_face.h"
#include "panel/controls/panel_group.h"
#include "panel/module_box.h"
#include "panel/skins/skin_messages.h"

namespace panel {

CPanelViewWindow::CPanelViewWindow(CContainer* container, PanelViewOptions options)
    : container_(container), options_(std::move(options)) {}

void CPanelViewWindow::Open() {
    if (!view_) {
        view_ = new CMyView(container_, 128, options_);
        RECT client;
        GetClientArea(&client);
        // The view is sized before it joins the child list, and joins before the base opens the
        // tree, so it is already placed by then.
        view_->SetRect(&client);
        AddOwnedChild(view_, true);
    }
    CPanelWindow::Open();
    // What the skins reported while the panel opened, now that it stands.
    ShowPendingSkinMessages();
}

void CPanelViewWindow::Close() {
    CPanelWindow::Close();  // deletes the view
    view_ = nullptr;
}

bool CPanelViewWindow::Observe(ViewInputRecord::Kind kind, POINT p, UINT key, UINT flags) {
    if (observer_) observer_(ViewInputRecord{kind, p, key, flags});
    // Asked after the callback, because the observer may close the window. Without an observer it
    // still tells whether the window exists.
    return IsWindow();
}

using Kind = ViewInputRecord::Kind;

void CPanelViewWindow::OnLButtonDown(UINT flags, POINT p) {
    if (Observe(Kind::LButtonDown, p, 0, flags)) CPanelWindow::OnLButtonDown(flags, p);
}
void CPanelViewWindow::OnLButtonUp(UINT flags, POINT p) {
    if (Observe(Kind::LButtonUp, p, 0, flags)) CPanelWindow::OnLButtonUp(flags, p);
}
void CPanelViewWindow::OnRButtonDown(UINT flags, POINT p) {
    if (Observe(Kind::RButtonDown, p, 0, flags)) CPanelWindow::OnRButtonDown(flags, p);
}
void CPanelViewWindow::OnRButtonUp(UINT flags, POINT p) {
    if (Observe(Kind::RButtonUp, p, 0, flags)) CPanelWindow::OnRButtonUp(flags, p);
}
void CPanelViewWindow::OnMouseMove(UINT flags, POINT p) {
    if (Observe(Kind::MouseMove, p, 0, flags)) CPanelWindow::OnMouseMove(flags, p);
}
void CPanelViewWindow::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
    if (Observe(Kind::KeyDown, POINT{}, vk, flags)) CPanelWindow::OnKeyDown(vk, repeat, flags);
}
void CPanelViewWindow::OnKeyUp(UINT vk, UINT repeat, UINT flags) {
    if (Observe(Kind::KeyUp, POINT{}, vk, flags)) CPanelWindow::OnKeyUp(vk, repeat, flags);
}
void CPanelViewWindow::OnChar(UINT ch, UINT repeat, UINT flags) {
    if (Observe(Kind::Char, POINT{}, ch, flags)) CPanelWindow::OnChar(ch, repeat, flags);
}
void CPanelViewWindow::OnSetFocus(Wnd* oldWnd) {
    if (Observe(Kind::SetFocus, POINT{})) CPanelWindow::OnSetFocus(oldWnd);
}
void CPanelViewWindow::OnKillFocus(Wnd* newWnd) {
    if (Observe(Kind::KillFocus, POINT{})) CPanelWindow::OnKillFocus(newWnd);
}

std::unique_ptr<CPanelViewWindow> CreatePanelView(Wnd* parent, CContainer* container,
                                                  const PanelViewOptions& options) {
    if (!parent || !parent->IsWindow()) return nullptr;
    InstallModuleFaces();
    InstallPanelStructureElements();
    InstallOwnerDrawnFaces();
    InstallStructureElements();
    auto window = std::make_unique<CPanelViewWindow>(container, options);
    RECT client;
    parent->GetClientRect(&client);
    // CreateIn takes the window's rectangle from the element, so the placement has to come first.
    window->SetRect(&client);
    // On failure the unique_ptr deletes the window object and the caller gets null.
    if (!window->CreateIn(parent, 1)) return nullptr;
    window->Open();
    return window;
}

}  // namespace panel
