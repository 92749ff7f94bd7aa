#include "panel/controls/panel_control_factory.h"

#include "panel/controls/bmp_ctrl.h"
#include "panel/controls/browse_button.h"
#include "panel/layout_groups.h"
#include "params/param_controls.h"

#include <mutex>

namespace panel {

::CVisualOb* PanelControlFactory::CreateBmpCtrl(const CString& image, generic_parameter* mapped) {
    return CreateParamBmpCtrl(image, mapped);
}

// ---- Text Entry ----

::CVisualOb* PanelControlFactory::CreateBrowseButton(generic_parameter* watched) {
    auto* button = new CMyBrowseButton;
    button->Watch(watched);
    return button;
}

::CVisualOb* PanelControlFactory::CreateGroup() { return new CGroup; }

void PanelControlFactory::AddChildAt(::CVisualOb* group, ::CVisualOb* child, int row, int column) {
    auto* grid = dynamic_cast<CGroup*>(group);
    auto* element = dynamic_cast<CVisualOb*>(child);
    if (grid && element) grid->AddChildAt(element, row, column);
    else delete child;
}

void PanelControlFactory::AddOwnedChild(::CVisualOb* parent, ::CVisualOb* child) {
    auto* owner = dynamic_cast<CVisualOb*>(parent);
    auto* element = dynamic_cast<CVisualOb*>(child);
    if (owner && element) owner->AddOwnedChild(element, false);
    else delete child;
}

void PanelControlFactory::SetGroupSpacing(::CVisualOb* group, int columnGap, int rowGap) {
    if (auto* grid = dynamic_cast<CGroup*>(group)) grid->SetSpacing(columnGap, rowGap);
}

void InstallPanelControlFactory() {
    static std::once_flag once;
    std::call_once(once, [] {
        static PanelControlFactory factory;
        SetParamControlFactory(&factory);
    });
}

}  // namespace panel
