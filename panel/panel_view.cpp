#include "panel/panel_view.h"

#include "docmodel/container.h"

namespace panel {

CPanelViewWindow::CPanelViewWindow(CContainer* container, PanelViewOptions options)
    : container_(container), options_(std::move(options)) {}

void CPanelViewWindow::Open() {
    if (!view_) {
        view_ = new CMyView(container_, 128, options_);
        RECT client;
        GetClientArea(&client);
        view_->SetRect(&client);
        AddOwnedChild(view_, true);
    }
    CPanelWindow::Open();
}

void CPanelViewWindow::Close() {
    CPanelWindow::Close();  // deletes the view
    view_ = nullptr;
}

std::unique_ptr<CPanelViewWindow> CreatePanelView(Wnd* parent, CContainer* container,
                                                  const PanelViewOptions& options) {
    if (!parent || !parent->IsWindow()) return nullptr;
    InstallModuleFaces();
    auto window = std::make_unique<CPanelViewWindow>(container, options);
    RECT client;
    parent->GetClientRect(&client);
    window->SetRect(&client);
    if (!window->CreateIn(parent, 1)) return nullptr;
    window->Open();
    return window;
}

}  // namespace panel
