/*
 * Draws single-line texts that have no window of their own and lets one variant work as a button.
 * Setting the text, the alignment or a colour invalidates the element, and the next Paint reads
 * the flags, colours and font category afresh. Values travel from the watched parameter through
 * OnValueChanged into the text of a label or the colour of a button. A button's mouse and key
 * handlers meet in Press and Release, which write the parameter and leave the colour to
 * OnValueChanged.
 */
#include "panel/controls/text_label.h"

#include "panel/skins/skin_manager.h"
#include "params/generic_parameter.h"
#include "platform/gfx/dc.h"

namespace panel {

namespace {
constexpr UINT kSpaceKey = 32;
}

SIZE MeasureCategoryText(SkinInfo* skin, const CString& category, const CString& text) {
    SkinFontInfo* info = FontInfoOf(skin, category);
    CDC dc;
    CFont* font = info->GetFont();
    if (font && !font->IsNull()) dc.SelectObject(font);
    // The blank gives an empty text the height of a line instead of a zero size.
    return dc.GetTextExtent(text.IsEmpty() ? CString(" ") : text);
}

CMyTextLabel::CMyTextLabel(const CString& text, RECT rect, bool transparent) : CPaintObject(nullptr) {
    SetTransparent(transparent);
    SetText(text);
    SetRect(&rect);
}

// Watching nothing lets go of the parameter while the label is still whole.
CMyTextLabel::~CMyTextLabel() { Watch(nullptr); }

void CMyTextLabel::SetLabelFlag(uint32_t bit, bool on) {
    if (on)
        labelFlags_ |= bit;
    else
        labelFlags_ &= ~bit;
}

void CMyTextLabel::SetTransparent(bool transparent) {
    SetLabelFlag(kLabelTransparent, transparent);
    InvalidateSelf();
}

void CMyTextLabel::SetCentred(bool centred) {
    SetLabelFlag(kLabelCentred, centred);
    InvalidateSelf();
}

void CMyTextLabel::SetRightAligned(bool right) {
    SetLabelFlag(kLabelRight, right);
    InvalidateSelf();
}

void CMyTextLabel::SetText(const CString& text) {
    text_ = text;
    InvalidateSelf();
}

void CMyTextLabel::SetTextColour(COLORREF colour) {
    textColour_ = colour;
    InvalidateSelf();
}

void CMyTextLabel::SetBackgroundColour(COLORREF colour) {
    backgroundColour_ = colour;
    InvalidateSelf();
}

void CMyTextLabel::ResetStyle() {
    labelFlags_ = 0;
    textColour_ = 0xFFFFFF;
    backgroundColour_ = 0xFF0000;
}

void CMyTextLabel::OnNotify(Notifier* subject, int id, void* arg) {
    CPaintObject::OnNotify(subject, id, arg);
    if (id == kNotifyTitleChanged && arg) SetText(*static_cast<const CString*>(arg));
}

void CMyTextLabel::Open() {
    // White doubles as the mark for a colour not chosen yet, so a label set to white on purpose
    // also takes the category's colour here. ResetStyle brings white back, which makes the next
    // Open choose again.
    if (textColour_ == 0xFFFFFF) {
        SkinInfo* skin = GetSkin();
        textColour_ = FontInfoOf(skin, fontClass_)->colour;
    }
    CPaintObject::Open();
}

SIZE CMyTextLabel::GetPreferredSize() { return MeasureCategoryText(GetSkin(), fontClass_, text_); }

void CMyTextLabel::Paint(CDC* dc) {
    if (!dc) return;
    SkinTextScope scope(GetSkin(), dc, fontClass_, -1);
    const COLORREF oldBk = dc->SetBkColor(backgroundColour_);
    dc->SetTextColor(textColour_);
    RECT r;
    GetClientArea(&r);
    int32_t x = 0;
    // The alignment moves the reference point and x follows it: in an area 100 wide, x is 50 for
    // centred, 100 for right and 0 for left. Centred wins when both flags are set.
    if (labelFlags_ & kLabelCentred) {
        dc->SetTextAlign(TA_CENTER);
        x = (r.right - r.left) / 2;
    } else if (labelFlags_ & kLabelRight) {
        dc->SetTextAlign(TA_RIGHT);
        x = r.right - r.left;
    } else {
        dc->SetTextAlign(TA_LEFT);
    }
    const UINT options = (labelFlags_ & kLabelTransparent) ? ETO_CLIPPED : (ETO_CLIPPED | ETO_OPAQUE);
    dc->ExtTextOut(x, 0, options, &r, text_);
    dc->SetBkColor(oldBk);
    scope.Restore(dc);
}

void CMyTextLabel::OnValueChanged() {
    if (generic_parameter* p = GetWatchedParameter()) SetText(p->GetDisplayText());
}

// ------------------------------------------------------------ button

CMyTextButton::CMyTextButton(const CString& text, RECT rect, COLORREF onColour, COLORREF offColour)
    : CMyTextLabel(text, rect, false), onColour_(onColour), offColour_(offColour) {}

void CMyTextButton::Press() {
    if (generic_parameter* p = GetWatchedParameter()) {
        // A latching button tests for exactly 0: from 0 it writes 1, from anything else, such as
        // 0.3, it writes 0.
        if (!latching_)
            p->SetValueNormalised(1.0f);
        else
            p->SetValueNormalised(p->GetValueNormalised() == 0.0f ? 1.0f : 0.0f);
    }
}

void CMyTextButton::Release() {
    if (latching_) return;
    if (generic_parameter* p = GetWatchedParameter()) p->SetValueNormalised(0.0f);
}

void CMyTextButton::HandleLButtonDown(UINT flags, int x, int y) {
    if (!TestFlags(kVisReadOnly)) {
        CaptureMouse();
        Press();
    }
    DispatchButtonDown(flags, x, y);
}

void CMyTextButton::HandleLButtonUp(UINT flags, int x, int y) {
    (void)flags, (void)x, (void)y;
    // The press takes the capture only on a button that is not read-only, so without the capture
    // there is no press to end here.
    if (GetCaptureVisual() != this) return;
    ReleaseVisualCapture();
    Release();
}

void CMyTextButton::HandleKeyDown(UINT key, UINT repeat, UINT flags) {
    if (key == kSpaceKey) {
        Press();
        return;
    }
    CMyTextLabel::HandleKeyDown(key, repeat, flags);
}

void CMyTextButton::HandleKeyUp(UINT key, UINT repeat, UINT flags) {
    if (key == kSpaceKey) {
        Release();
        return;
    }
    CMyTextLabel::HandleKeyUp(key, repeat, flags);
}

void CMyTextButton::OnValueChanged() {
    generic_parameter* p = GetWatchedParameter();
    SetTextColour(p && p->GetValueNormalised() > 0.5f ? onColour_ : offColour_);
}

}  // namespace panel
