// The panel's factory of parameters' default controls: drop-down lists,
// edit boxes and spin buttons from the window controls, skin-image
// controls (knobs, sliders, buttons) from the skin. Installed once, for the
// process, before the first panel opens.
//
// User-interface thread only.
#pragma once

#include "panel/controls/window_controls.h"

namespace panel {

class PanelControlFactory : public WindowControlFactory {
public:
    ::CVisualOb* CreateBmpCtrl(const CString& image, generic_parameter* mapped) override;

    // The slider module's face (slider_face.cpp).
    ::CVisualOb* CreateTrackbar(generic_parameter* watched) override;
    ::CVisualOb* CreatePushButton(generic_parameter* watched, const CString& caption) override;
    void SetEditWidth(::CVisualOb* edit, int chars) override;
    void SetBmpCtrlLatching(::CVisualOb* control, bool latching) override;
    // A child offered to no element is deleted.
    void AddOwnedChild(::CVisualOb* parent, ::CVisualOb* child) override;
    void SetTabIndex(::CVisualOb* element, int index) override;
};

// Makes the process's factory the panel's (once; later calls do nothing).
void InstallPanelControlFactory();

}  // namespace panel
