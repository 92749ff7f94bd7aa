// The parts of the panel's control factory that the slider module's face
// is built with: the trackbar, the push button, the readout's width, the
// toggle mode of its skin buttons, and placing them in the module's face.
#include "panel/controls/bmp_ctrl.h"
#include "panel/controls/panel_control_factory.h"
#include "panel/controls/push_button.h"

namespace panel {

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

void PanelControlFactory::SetEditWidth(::CVisualOb* edit, int chars) {
    if (auto* e = dynamic_cast<CMyEdit*>(edit)) e->SetWidthInChars(chars);
}

}  // namespace panel
