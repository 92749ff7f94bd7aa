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
    // The faces of "List Entry" (list_entry_face.cpp): grids, labels and the
    // rotary switch's parts.
    ::CVisualOb* CreateTextLabel(generic_parameter* watched, const CString& text) override;
    void SetTabIndex(::CVisualOb* element, int index) override;
    ::CVisualOb* CreateEnumBmpCtrl(const CString& image, generic_parameter* mapped, int mode,
                                   const CString& valueText) override;
    void SetBmpCtrlLatching(::CVisualOb* control, bool latching) override;
    void SetBmpCtrlTurns(::CVisualOb* control, float start, float sweep) override;
    void SetLabelFontClass(::CVisualOb* label, const CString& fontClass) override;
    ::CVisualOb* CreateChoiceLabel(generic_parameter* watched) override;
    ::CVisualOb* CreateLooseGroup() override;
    void AddLooseChild(::CVisualOb* group, ::CVisualOb* child) override;
    void NormalizeLooseGroup(::CVisualOb* group) override;
    ::CVisualOb* CreatePolyline(const POINT* points, int count, uint32_t colour) override;
    SIZE GetPreferredSize(::CVisualOb* element) override;
    void SetElementRect(::CVisualOb* element, const RECT& rect) override;
    bool GetFontClassInfo(::CVisualOb* element, const CString& fontClass, int* size, uint32_t* colour) override;
    // The slider module's face (slider_face.cpp).
    ::CVisualOb* CreateTrackbar(generic_parameter* watched) override;
    ::CVisualOb* CreatePushButton(generic_parameter* watched, const CString& caption) override;
    void SetEditWidth(::CVisualOb* edit, int chars) override;
};

// Makes the process's factory the panel's (once; later calls do nothing).
void InstallPanelControlFactory();

}  // namespace panel
