#include "panel/controls/panel_control_factory.h"

#include "panel/controls/bmp_ctrl.h"
#include "panel/controls/push_button.h"
#include "params/param_controls.h"

#include <mutex>

namespace panel {

::CVisualOb* PanelControlFactory::CreateBmpCtrl(const CString& image, generic_parameter* mapped) {
    return CreateParamBmpCtrl(image, mapped);
}

// ---- the slider module's face ----

::CVisualOb* PanelControlFactory::CreateTrackbar(generic_parameter* watched) {
    auto* trackbar = new CMySliderCtrl;
    trackbar->Watch(watched);
    return trackbar;
}

::CVisualOb* PanelControlFactory::CreatePushButton(generic_parameter* watched, const CString& caption) {
    auto* button = new CMyButton(caption, RECT{0, 0, 2, 2}, nullptr);
    button->Watch(watched);
    return button;
}

::CVisualOb* PanelControlFactory::CreateBmpCtrlToggle(const CString& image, generic_parameter* mapped, bool toggle) {
    CMyBmpCtrl* control = CreateParamBmpCtrl(image, mapped);
    if (control) control->SetLatching(toggle);
    return control;
}

void PanelControlFactory::SetEditWidth(::CVisualOb* edit, int chars) {
    if (auto* e = dynamic_cast<CMyEdit*>(edit)) e->SetWidthInChars(chars);
}

void PanelControlFactory::AddOwnedChild(::CVisualOb* parent, ::CVisualOb* child) {
    auto* p = dynamic_cast<CVisualOb*>(parent);
    auto* c = dynamic_cast<CVisualOb*>(child);
    if (p && c) {
        p->AddOwnedChild(c, false);
    } else {
        delete child;  // nowhere to go: nothing would own it
    }
}

void PanelControlFactory::SetTabIndex(::CVisualOb* element, int index) {
    if (auto* e = dynamic_cast<CVisualOb*>(element)) e->SetTabIndex(index);
}

void InstallPanelControlFactory() {
    static std::once_flag once;
    std::call_once(once, [] {
        static PanelControlFactory factory;
        SetParamControlFactory(&factory);
    });
}

}  // namespace panel
