#include "panel/controls/indicator_faces.h"

#include "panel/controls/panel_control_factory.h"

namespace panel {

namespace {
constexpr COLORREF kReadoutText = 0xFFFFFF;
constexpr COLORREF kReadoutBackground = 0x000000;
}  // namespace

CIndicatorReadout::CIndicatorReadout() : CMyTextLabel(CString(), RECT{0, 0, 0, 0}, false) {
    SetRightAligned(true);
    SetBackgroundColour(kReadoutBackground);
}

void CIndicatorReadout::Open() {
    CMyTextLabel::Open();
    SetTextColour(kReadoutText);
}

::CVisualOb* PanelControlFactory::CreateIndicatorReadout(generic_parameter* watched) {
    auto* readout = new CIndicatorReadout;
    readout->Watch(watched);
    return readout;
}

void PanelControlFactory::AddToModuleFace(::CVisualOb* face, ::CVisualOb* element) {
    auto* child = dynamic_cast<CVisualOb*>(element);
    auto* parent = dynamic_cast<CVisualOb*>(face);
    if (child == nullptr || parent == nullptr) {
        delete element;
        return;
    }
    parent->AddOwnedChild(child, false);
}

}  // namespace panel
