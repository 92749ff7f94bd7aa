/*
 * Builds the black readout label for a watched parameter and, for the factory, attaches finished
 * elements to a module's face.
 */
#include "panel/controls/indicator_faces.h"

#include "panel/controls/panel_control_factory.h"

#include <algorithm>

namespace panel {

namespace {
constexpr COLORREF kReadoutText = 0xFFFFFF;
constexpr COLORREF kReadoutBackground = 0x000000;
constexpr const char* kWidestReading = "-888.888";
}  // namespace

CIndicatorReadout::CIndicatorReadout() : CMyTextLabel(CString(), RECT{0, 0, 0, 0}, false) {
    SetRightAligned(true);
    SetBackgroundColour(kReadoutBackground);
}

void CIndicatorReadout::Open() {
    CMyTextLabel::Open();
    // Must follow the base Open, which would otherwise replace white with the font category's
    // colour.
    SetTextColour(kReadoutText);
}

SIZE CIndicatorReadout::GetPreferredSize() {
    const SIZE text = CMyTextLabel::GetPreferredSize();
    const SIZE widest = MeasureCategoryText(GetSkin(), GetFontClass(), CString(kWidestReading));
    // Width and height are compared separately, so a text wider than the sample still gets its
    // full width.
    return SIZE{std::max(text.cx, widest.cx), std::max(text.cy, widest.cy)};
}

::CVisualOb* PanelControlFactory::CreateIndicatorReadout(generic_parameter* watched) {
    auto* readout = new CIndicatorReadout;
    readout->Watch(watched);
    return readout;
}

// Takes over the element in every case: the face owns it afterwards, or it is deleted here when
// either cast fails, so the caller must not use it after a failure.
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
