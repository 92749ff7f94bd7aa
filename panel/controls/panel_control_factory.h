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

    // Text Entry: the browse button and the grid group beside the edit box.
    ::CVisualOb* CreateBrowseButton(generic_parameter* watched) override;
    ::CVisualOb* CreateGroup() override;
    // A child offered to anything but a CGroup is deleted.
    void AddChildAt(::CVisualOb* group, ::CVisualOb* child, int row, int column) override;
    void AddOwnedChild(::CVisualOb* parent, ::CVisualOb* child) override;
    void SetGroupSpacing(::CVisualOb* group, int columnGap, int rowGap) override;
    // The indicators' faces (indicator_faces.cpp).
    ::CVisualOb* CreateIndicatorReadout(generic_parameter* watched) override;
    void AddToModuleFace(::CVisualOb* face, ::CVisualOb* element) override;
};

// Makes the process's factory the panel's (once; later calls do nothing).
void InstallPanelControlFactory();

}  // namespace panel
