/*
 * Draws a text whose content and look come from bindable feature drivers rather than setters. The
 * style, text and multiline drivers are built with the object as their owner, and a change of one
 * reaches OnControlValueChanged, which repaints; Paint then reads the current values from the
 * variables. Sizing goes through StyleExtent, which measures a fixed sample, so the preferred size
 * does not follow the text.
 */
#include "panel/controls/text_object.h"

#include "panel/skins/skin_manager.h"
#include "platform/gfx/dc.h"

namespace panel {

namespace {
constexpr const char* kSizingText = "8888.8";
}

CMyTextLabel2::CMyTextLabel2() : CPaintObject(nullptr), style_(this), text_(this), multiline_(this) {
    SetFlags(kVisGrowsVertically | kVisOwned | kVisUserSized | kVisGrowsHorizontally | 0x80, true);
}

CMyTextLabel2::~CMyTextLabel2() = default;

// The combo box and edit elements describe their first two features through this as well,
// differing only in the name, datatype and drivers they pass.
bool TextFeatureInfo(int index, feature_info& info, const char* valueName, int valueDatatype,
                     generic_control* value, generic_control* style) {
    switch (index) {
    case 0:
        info.Set(valueName, nullptr, valueDatatype, CString(), 1, 0);
        info.control = value;
        return true;
    case 1:
        info.Set("Style", nullptr, 0, GetFontStyleList(), 0, 0);
        info.control = style;
        return true;
    default:
        return false;
    }
}

bool CMyTextLabel2::GetFeatureInfo(int index, feature_info& info) {
    switch (index) {
    case 0:
    case 1:
        return TextFeatureInfo(index, info, "Text", 1, &text_, &style_);
    case 2:
        info.Set("Mode", nullptr, 0, "Normal,Read-Only", 0, 0);
        info.control = &mode_;
        return true;
    case 3:
        info.Set("Multiline", nullptr, 4, CString(), 0, 0);
        info.control = &multiline_;
        return true;
    default:
        return false;
    }
}

void CMyTextLabel2::OnControlValueChanged(generic_control* control) {
    if (control == &style_ || control == &text_ || control == &multiline_) InvalidateSelf();
}

SIZE CMyTextLabel2::StyleExtent() {
    SkinInfo* skin = GetSkin();
    SkinFontInfo* info = StyleFontInfoOf(skin, style_.GetVariable()->GetValue());
    CDC dc;
    CFont* font = info->GetFont();
    if (font && !font->IsNull()) dc.SelectObject(font);
    return dc.GetTextExtent(kSizingText);
}

SIZE CMyTextLabel2::GetPreferredSize() {
    if (GetViewType() == 128) return SIZE{4, 4};
    return StyleExtent();
}

void CMyTextLabel2::Paint(CDC* dc) {
    if (!dc) return;
    const CString text = text_.GetVariable()->GetValue();
    const int style = style_.GetVariable()->GetValue();
    SkinTextScope scope(GetSkin(), dc, style, -1);
    SkinFontInfo* info = scope.Info();
    RECT r;
    GetClientArea(&r);
    // The text keeps 3 pixels clear on each side, which matches the 6 that CMyTextLabel3 adds each
    // way: a sample of 40 x 13 asks for 46 x 19.
    r.left += 3;
    r.top += 3;
    r.right -= 3;
    r.bottom -= 3;
    // A negative background means that the style has none, and nothing is filled behind the text.
    if (info->background >= 0) dc->FillSolidRect(&r, COLORREF(info->background));
    dc->SetTextAlign(TA_LEFT);
    UINT format = DT_WORDBREAK;
    format |= (info->flags & kFontCentred) ? DT_CENTER : (info->flags & kFontRight) ? DT_RIGHT : DT_LEFT;
    if (!multiline_.GetVariable()->GetValue()) format |= DT_SINGLELINE;
    dc->DrawText(text, &r, format);
    scope.Restore(dc);
}

void CMyTextLabel2::HandleLButtonDown(UINT flags, int x, int y) {
    // Mode 0 alone takes the mouse capture; the base class gets the press either way.
    if (!TestFlags(kVisReadOnly) && mode_.GetVariable()->GetValue() == 0) CaptureMouse();
    CPaintObject::HandleLButtonDown(flags, x, y);
}

void CMyTextLabel2::HandleLButtonUp(UINT flags, int x, int y) {
    (void)flags, (void)x, (void)y;
    if (GetCaptureVisual() != this) return;
    ReleaseVisualCapture();
}

// The base constructor has already run, so this clears a flag set there.
CMyTextLabel3::CMyTextLabel3() { SetFlags(kVisGrowsVertically, false); }

SIZE CMyTextLabel3::GetPreferredSize() {
    const SIZE s = StyleExtent();
    return SIZE{s.cx + 6, s.cy + 6};
}

}  // namespace panel
