/*
 * Feeds presses of a native button window to a parameter, a mapper and a feature variable. The
 * mouse and space-bar handlers all go through Signal, which sends the position to the receivers in
 * a fixed order and skips an absent parameter or mapper. No window exists until Open runs under a
 * parent with a host window; before that the object only holds its caption, rectangle and
 * receivers.
 */
#include "panel/controls/push_button.h"

#include "docmodel/interface_object.h"
#include "panel/controls/control_mappers.h"
#include "panel/controls/text_label.h"
#include "panel/controls/window_controls.h"
#include "panel/skins/skin_font.h"
#include "params/generic_parameter.h"

namespace panel {

CMyButton::CMyButton(const CString& caption, const RECT& r, control_mapper_bmc* mapper)
    : caption_(caption), mapper_(mapper) {
    SetFlags(kButtonFlags, true);
    CVisualOb::SetRect(&r);
}

CMyButton::~CMyButton() = default;

void CMyButton::Signal(float position) {
    if (generic_parameter* p = GetWatchedParameter()) p->SetValueNormalised(position);
    if (mapper_) mapper_->SetNormalised(position);
    position_.GetVariable()->SetValue(position);
}

bool CMyButton::GetFeatureInfo(int index, feature_info& info) {
    if (index != 0) return false;
    info.Set("Position", nullptr, DT_FLOAT, CString(), 0, 0);
    info.control = &position_;
    return true;
}

void CMyButton::Open() {
    CVisualOb* parent = CVisualOb::GetParent();
    Wnd* host = parent ? parent->GetHostWindow() : nullptr;
    // IsWindow keeps a second Open from creating a second window, and the base Open runs whether
    // or not creation succeeded.
    if (host && !IsWindow() &&
        Create("BUTTON", caption_.GetString(), kButtonStyle, GetRectInWindow(), host, kButtonControlId)) {
        SkinFontInfo* font = ControlEditFont(this);
        SetFont(font ? font->GetFont() : nullptr);
    }
    CVisualOb::Open();
}

SIZE CMyButton::GetPreferredSize() {
    if (caption_.IsEmpty()) return kButtonEmptySize;
    const SIZE text = MeasureCategoryText(GetSkin(), "control_edit", caption_);
    return SIZE{text.cx + kButtonCaptionMargin.cx, text.cy + kButtonCaptionMargin.cy};
}

void CMyButton::OnLButtonDown(UINT flags, POINT point) {
    Signal(1.0f);
    Button::OnLButtonDown(flags, point);
}

// The base class handles the release first and 0 follows; on the press the order is the reverse, 1
// going out before the native handling.
void CMyButton::OnLButtonUp(UINT flags, POINT point) {
    Button::OnLButtonUp(flags, point);
    Signal(0.0f);
}

void CMyButton::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
    if (vk == VK_SPACE) Signal(1.0f);
    Button::OnKeyDown(vk, repeat, flags);
}

void CMyButton::OnKeyUp(UINT vk, UINT repeat, UINT flags) {
    Button::OnKeyUp(vk, repeat, flags);
    if (vk == VK_SPACE) Signal(0.0f);
}

void CMyButton::OnChar(UINT ch, UINT repeat, UINT flags) {
    HandleNavigationChar(ch);
    Button::OnChar(ch, repeat, flags);
}

void CMyButton::OnSetFocus(Wnd* oldWnd) {
    Button::OnSetFocus(oldWnd);
    ActivateViaParent();
}

}  // namespace panel
