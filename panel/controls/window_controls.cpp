/*
 * Backs panel elements with native combo box, edit, trackbar and up-down windows, and paints a
 * small load meter. An element is built without a window; Open creates one once the parent has a
 * host window, then sets it up from the watched parameter or the feature drivers. User input comes
 * back through reflected notifications, scrolls or the loss of focus and is written to that same
 * source, whose reports refresh the window in turn. The value handlers check for a window first,
 * since a value can change before Open has made one.
 */
#include "panel/controls/window_controls.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "docmodel/enum_list.h"
#include "docmodel/utilities.h"
#include "panel/controls/text_object.h"
#include "panel/skins/skin_font.h"
#include "panel/skins/skin_manager.h"
#include "panel/sys_colors.h"
#include "params/generic_parameter.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/rect.h"

namespace panel {

namespace {

// The element's rectangle in the hosting window's client coordinates,
// mapped as a window-backed element places its window.
RECT RectInHostingWindow(CVisualOb& element, RECT r) {
    CVisualOb* parent = element.GetParent();
    CVisualOb* ancestor = element.FindWndOb();
    if (parent && ancestor) {
        const POINT s = ancestor->GetScrollOffset();
        // The offset starts as the negated scroll position, and mapping it through the parent adds
        // the parent's place in the ancestor. Scrolled down by 30 under a parent at (100, 50), it
        // becomes (100, 20), so a left top of (5, 5) lands at (105, 25). The sums are made in 64
        // bits and clamped, so large coordinates cannot wrap round. Without a parent or ancestor
        // the rectangle is returned as it came.
        POINT o{-s.x, -s.y};
        parent->MapPointTo(ancestor, &o);
        r = RECT{Clamp32(int64_t(r.left) + o.x), Clamp32(int64_t(r.top) + o.y), Clamp32(int64_t(r.right) + o.x),
                 Clamp32(int64_t(r.bottom) + o.y)};
    }
    return r;
}

Wnd* HostingWindow(CVisualOb& element) {
    // Null means that there is nowhere to create a window yet; each Open here then skips creation.
    CVisualOb* parent = element.GetParent();
    return parent ? parent->GetHostWindow() : nullptr;
}

CString ParameterHint(generic_parameter* p) { return p ? p->GetTitle() : CString(); }

// A control window is one tool: its whole client area, while the element
// carries the tooltip flag; the text is asked for when it is shown.
INT_PTR SelfToolHit(CVisualOb& element, const Wnd& w, POINT p, TOOLINFO* info) {
    // The result -1 means no tool at this point. Otherwise the element's address identifies the
    // tool, and the text callback makes the tooltip ask for its text later, which SelfToolText
    // answers. Right and bottom edges count as outside.
    if (!element.TestFlags(kVisToolTip)) return -1;
    RECT c;
    w.GetClientRect(&c);
    if (p.x < c.left || p.y < c.top || p.x >= c.right || p.y >= c.bottom) return -1;
    if (info) {
        info->uFlags = 0;
        info->hwnd = const_cast<Wnd*>(&w);
        info->uId = UINT_PTR(-2);
        info->rect = c;
        info->lpszText = LPSTR_TEXTCALLBACK;
    }
    return reinterpret_cast<INT_PTR>(&element);
}

bool SelfToolText(CVisualOb& element, TOOLTIPTEXT* text) {
    if (!text) return false;
    CopyStringToBuffer(element.GetToolTipText().GetString(), text->szText, int(sizeof(text->szText)));
    text->lpszText = nullptr;
    return true;
}

}  // namespace

SkinFontInfo* ControlEditFont(CVisualOb* element) {
    SkinInfo* skin = element ? element->GetSkin() : nullptr;
    return FontInfoOf(skin, "control_edit");
}

void FillList(ComboBox& box, const CString& enumList) {
    box.ResetContent();
    it_enum_list it(enumList);
    for (it.First(); !it.IsDone(); it.Next()) {
        const enum_entry* e = it.Current();
        // AddString reports where the entry landed, so the value is attached to the right entry
        // whatever position it gets. From here on entries are found by value, not by index.
        const int index = box.AddString(e->text.GetString());
        box.SetItemData(index, e->value);
    }
}

void SelectByData(ComboBox& box, int32_t value) {
    for (int i = 0; i < box.GetCount(); ++i) {
        if (box.GetItemData(i) == value) {
            box.SetCurSel(i);
            return;
        }
    }
    // A value that is not in the list shows the first entry; only the display changes, and the
    // parameter or variable is not written.
    box.SetCurSel(0);
}

// ---- CMyCombobox ----

CMyCombobox::CMyCombobox(const RECT& r) {
    SetFlags(0x10010, true);
    CVisualOb::SetRect(&r);
}

void CMyCombobox::Open() {
    Wnd* host = HostingWindow(*this);
    if (host && !IsWindow()) {
        RECT r = GetRectInWindow();
        // A combo box window's height includes its dropped list, so the window is made taller than
        // the element's own rectangle.
        r.bottom = Clamp32(int64_t(r.bottom) + kComboDropRoom);
        if (Create(kComboStyle, r, host, kComboControlId)) {
            SkinFontInfo* font = ControlEditFont(this);
            SetFont(font ? font->GetFont() : nullptr);
            if (generic_parameter* p = GetWatchedParameter()) {
                FillList(*this, p->GetEnumList());
                // The list must be filled before this, since the value is looked up among the
                // entries' item data.
                SelectByData(*this, StringToLong(p->GetValueText().GetString(), 10));
                SetFlags(kVisToolTip, true);
            }
        }
    }
    CVisualOb::Open();
    if (IsWindow()) EnableToolTips(true);
}

// Both combo boxes: the element takes the rectangle, and the field's
// window, with room below for the dropped list, follows it.
template <class Combo>
void PlaceCombo(Combo& c, const RECT* r) {
    if (!r) return;
    // The call is qualified because the combo's own SetRect leads back to this function. The
    // element keeps the plain rectangle, and only the window gets the extra room, so layout does
    // not see the space for the dropped list.
    c.CVisualOb::SetRect(r);
    if (!c.GetSafeHwnd()) return;
    RECT n = *r;
    n.bottom = Clamp32(int64_t(n.bottom) + kComboDropRoom);
    if (c.CVisualOb::GetParent()) n = RectInHostingWindow(c, n);
    c.CalcWindowRect(&n);
    c.ComboBox::SetWindowPos(nullptr, n.left, n.top, Clamp32(int64_t(n.right) - n.left),
                             Clamp32(int64_t(n.bottom) - n.top), SWP_NOZORDER | SWP_NOACTIVATE);
    c.Invalidate(true);
}

void CMyCombobox::SetRect(const RECT* r) {
    PlaceCombo(*this, r);
}

SIZE CMyCombobox::GetPreferredSize() {
    SkinFontInfo* font = ControlEditFont(this);
    const SIZE cell = font ? font->GetCellSize() : SIZE{7, 13};
    return SIZE{widthInChars_ * cell.cx, cell.cy + kSystemEdge};
}

CString CMyCombobox::GetToolTipText() { return ParameterHint(GetWatchedParameter()); }

bool CMyCombobox::OnReflectCommand(UINT code) {
    if (code != CBN_SELCHANGE) return false;
    if (generic_parameter* p = GetWatchedParameter()) {
        const int sel = GetCurSel();
        // The parameter receives the entry's value as text, not its position. An index of -1, no
        // selection, writes nothing.
        if (sel >= 0) p->SetValueText(IntToText(int32_t(GetItemData(sel))));
    }
    return true;
}

void CMyCombobox::OnValueChanged() {
    generic_parameter* p = GetWatchedParameter();
    if (p && GetSafeHwnd()) SelectByData(*this, StringToLong(p->GetValueText().GetString(), 10));
}

void CMyCombobox::OnListChanged() {
    generic_parameter* p = GetWatchedParameter();
    if (!p || !GetSafeHwnd()) return;
    const int sel = GetCurSel();
    // The selection is remembered by value, because refilling changes the indexes: value 7 at
    // index 2 stays selected if the new list has it at index 0. With nothing selected, 0 is looked
    // for instead.
    const int32_t current = sel >= 0 ? int32_t(GetItemData(sel)) : 0;
    FillList(*this, p->GetEnumList());
    SelectByData(*this, current);
}

void CMyCombobox::OnLButtonDown(UINT flags, POINT point) {
    if (Wnd::GetFocus() != this) Wnd::SetFocus();
    ComboBox::OnLButtonDown(flags, point);
    ActivateViaParent();
}

void CMyCombobox::OnChar(UINT ch, UINT repeat, UINT flags) {
    HandleNavigationChar(ch);
    ComboBox::OnChar(ch, repeat, flags);
}

INT_PTR CMyCombobox::OnToolHitTest(POINT p, TOOLINFO* info) const {
    return SelfToolHit(*const_cast<CMyCombobox*>(this), *this, p, info);
}

bool CMyCombobox::OnToolTipNeedText(TOOLTIPTEXT* text) { return SelfToolText(*this, text); }

// ---- CMyComboBox2 ----

namespace {
SkinFontInfo* StyleFont(CVisualOb* element, short style) { return StyleFontInfoOf(element->GetSkin(), style); }
}  // namespace

CMyComboBox2::CMyComboBox2() : list_(this), style_(this) { SetFlags(0x10800, true); }

bool CMyComboBox2::GetFeatureInfo(int index, feature_info& info) {
    return TextFeatureInfo(index, info, "List", 0, &list_, &style_);
}

void CMyComboBox2::Open() {
    Wnd* host = HostingWindow(*this);
    if (host && !IsWindow()) {
        RECT r = GetRectInWindow();
        r.bottom = Clamp32(int64_t(r.bottom) + kComboDropRoom);
        if (Create(kComboStyle, r, host, kComboControlId)) {
            SkinFontInfo* font = StyleFont(this, style_.GetVariable()->GetValue());
            SetFont(font ? font->GetFont() : nullptr);
            FillList(*this, list_.GetVariable()->GetMetaData()->GetList());
            // This call only selects the entry for the current value, so it has to follow the
            // filling of the list.
            OnControlValueChanged(&list_);
            SetFlags(kVisToolTip, true);
        }
    }
    CVisualOb::Open();
    if (IsWindow()) EnableToolTips(true);
}

void CMyComboBox2::SetRect(const RECT* r) {
    PlaceCombo(*this, r);
}

SIZE CMyComboBox2::GetPreferredSize() {
    SkinFontInfo* font = StyleFont(this, style_.GetVariable()->GetValue());
    const SIZE cell = font ? font->GetCellSize() : SIZE{7, 13};
    return SIZE{widthInChars_ * cell.cx, cell.cy + 4 * kSystemEdge};
}

void CMyComboBox2::OnControlValueChanged(generic_control* control) {
    if (control == &list_ && GetSafeHwnd()) SelectByData(*this, list_.GetVariable()->GetValue());
}

void CMyComboBox2::OnControlMetaDataChanged(generic_control* control) {
    if (control != &list_ || !GetSafeHwnd()) return;
    FillList(*this, list_.GetVariable()->GetMetaData()->GetList());
    // Refilled, the box shows the value again rather than nothing.
    SelectByData(*this, list_.GetVariable()->GetValue());
}

bool CMyComboBox2::OnReflectCommand(UINT code) {
    if (code != CBN_SELCHANGE) return false;
    // The flag is put back at the end, so a transient box survives this focus change and is still
    // deleted when it next loses the focus.
    const bool transient = transient_;
    transient_ = false;  // the focus change below must not delete the box
    const int sel = GetCurSel();
    if (sel >= 0) list_.GetVariable()->SetValue(short(GetItemData(sel)));
    if (GetSafeHwnd()) Wnd::SetFocus();
    transient_ = transient;
    return true;
}

void CMyComboBox2::OnLButtonDown(UINT flags, POINT point) {
    ActivateViaParent();
    if (GetSafeHwnd() && Wnd::GetFocus() != this) Wnd::SetFocus();
    ComboBox::OnLButtonDown(flags, point);
}

void CMyComboBox2::OnChar(UINT ch, UINT repeat, UINT flags) {
    ComboBox::OnChar(ch, repeat, flags);
    HandleNavigationChar(ch);
}

void CMyComboBox2::OnKillFocus(Wnd* newWnd) {
    ComboBox::OnKillFocus(newWnd);
    OnVisualKillFocus();
    // Deletion through the parent comes last, since the box must not be touched once the parent
    // has deleted it.
    if (transient_) {
        if (CVisualOb* parent = CVisualOb::GetParent()) parent->DeleteChild(this);
    }
}

INT_PTR CMyComboBox2::OnToolHitTest(POINT p, TOOLINFO* info) const {
    return SelfToolHit(*const_cast<CMyComboBox2*>(this), *this, p, info);
}

bool CMyComboBox2::OnToolTipNeedText(TOOLTIPTEXT* text) { return SelfToolText(*this, text); }

// ---- CEditField ----

void CEditField::SetReadOnlyState(bool readOnly) {
    // The flag is kept even without a window, and OpenField turns it into the creation style
    // later.
    SetFlags(kVisReadOnly, readOnly);
    if (GetSafeHwnd()) SetReadOnly(readOnly);
}

void CEditField::OpenField(DWORD style, SkinFontInfo* font) {
    Wnd* host = HostingWindow(*this);
    if (!host || IsWindow()) return;
    if (TestFlags(kVisReadOnly)) style |= ES_READONLY;
    if (Create("EDIT", "", style, GetRectInWindow(), host, kEditControlId)) {
        SetFont(font ? font->GetFont() : nullptr);
        SetMargins(1, 1);
    }
}

void CEditField::ShowText(const CString& text) {
    if (GetSafeHwnd()) Edit::SetWindowText(text.GetString());
    // Replacing the text can itself raise EN_CHANGE, which sets edited_. Clearing the mark after
    // the call keeps a value shown by the program from being taken for typed text and written back
    // on the loss of focus.
    edited_ = false;
}

void CEditField::TypeChar(UINT ch, UINT repeat, UINT flags) {
    HandleNavigationChar(ch);
    // Enter and Tab are offered to navigation only and never reach the text. The window is checked
    // after the navigation call, so a field that has no window by then is not used.
    if (ch == 13 || ch == 9 || !GetSafeHwnd()) return;
    Edit::OnChar(ch, repeat, flags);
    edited_ = true;
}

bool CEditField::EndFocus(Wnd* newWnd) {
    Edit::OnKillFocus(newWnd);
    OnVisualKillFocus();
    // The mark is read and cleared in one go, so one round of typing is reported to the caller
    // once.
    const bool typed = edited_;
    edited_ = false;
    return typed;
}

SIZE CEditField::FieldSize(SkinFontInfo* font, int chars) const {
    const SIZE cell = font ? font->GetCellSize() : SIZE{7, 13};
    // The 2 extra pixels hold the margins of 1 that OpenField sets on both sides: 6 characters of
    // 7 x 13 give 44 x 13.
    return SIZE{chars * cell.cx + 2, cell.cy};
}

bool CEditField::OnReflectCommand(UINT code) {
    if (code != EN_CHANGE) return false;
    edited_ = true;
    return true;
}

void CEditField::OnSetFocus(Wnd* oldWnd) {
    SetVisualFocus();
    Edit::OnSetFocus(oldWnd);
    // Selecting the whole text on focus lets the first key typed replace the old value.
    SetSel(0, -1);
    ScrollCaret();
}

void CEditField::OnLButtonDown(UINT flags, POINT point) {
    Edit::OnLButtonDown(flags, point);
    ActivateViaParent();
}

INT_PTR CEditField::OnToolHitTest(POINT p, TOOLINFO* info) const {
    return SelfToolHit(*const_cast<CEditField*>(this), *this, p, info);
}

bool CEditField::OnToolTipNeedText(TOOLTIPTEXT* text) { return SelfToolText(*this, text); }

// ---- CMyEdit ----

CMyEdit::CMyEdit(int datatype) : datatype_(datatype) { SetFlags(datatype == 1 ? 0x10010 : 0x10004, true); }

CMyEdit::CMyEdit(const RECT& r, int datatype) : CMyEdit(datatype) { CVisualOb::SetRect(&r); }

void CMyEdit::Watch(generic_parameter* parameter) {
    SetFlags(kVisToolTip, true);
    ParamWatcher::Watch(parameter);
    // The parameter's datatype replaces the one given at construction and so may change the
    // preferred width. Watching null keeps the last datatype.
    if (parameter) datatype_ = parameter->GetDatatype();
}

void CMyEdit::WriteTextToParameter() {
    generic_parameter* p = GetWatchedParameter();
    if (!p) return;
    p->SetValueText(GetWindowText().Left(kMaxEditText));
}

void CMyEdit::SetText(const CString& text) { ShowText(text); }

void CMyEdit::SetInt(int32_t value) { SetText(IntToText(value)); }

CString CMyEdit::GetText() const { return GetWindowText(); }

int32_t CMyEdit::GetInt() const {
    // Text without a leading number reads as 0, and 12ab reads as 12. The clamp matters where long
    // has 64 bits: a number beyond the 32-bit range then gives the nearest limit instead of
    // wrapping.
    return int32_t(std::clamp<long>(std::strtol(GetWindowText().GetString(), nullptr, 10), INT32_MIN, INT32_MAX));
}

void CMyEdit::Open() {
    OpenField(kEditStyle, ControlEditFont(this));
    CVisualOb::Open();
    OnEditableChanged();
    if (generic_parameter* p = GetWatchedParameter()) ShowText(p->GetValueText());
    if (IsWindow()) EnableToolTips(true);
}

SIZE CMyEdit::GetPreferredSize() {
    // A width set by the owner, 0 included, wins over the defaults. With cells 7 wide, the default
    // of 4 characters makes the field 30 pixels wide.
    return FieldSize(ControlEditFont(this), widthInChars_ >= 0 ? widthInChars_ : (datatype_ == 1 ? 6 : 4));
}

CString CMyEdit::GetToolTipText() { return ParameterHint(GetWatchedParameter()); }

void CMyEdit::OnValueChanged() {
    if (generic_parameter* p = GetWatchedParameter()) ShowText(p->GetValueText());
    else edited_ = false;
}

void CMyEdit::OnEditableChanged() {
    generic_parameter* p = GetWatchedParameter();
    if (!p) return;
    SetReadOnlyState(!p->IsEditable());
}

void CMyEdit::OnChar(UINT ch, UINT repeat, UINT flags) { TypeChar(ch, repeat, flags); }

void CMyEdit::OnKillFocus(Wnd* newWnd) {
    // Text goes to the parameter only when the field loses the focus, and only if it was edited,
    // so passing through a field writes nothing.
    if (EndFocus(newWnd)) WriteTextToParameter();
}

// ---- CMyEdit2 ----

CMyEdit2::CMyEdit2() : text_(this), style_(this), multiline_(this) { SetFlags(0x10010, true); }

bool CMyEdit2::GetFeatureInfo(int index, feature_info& info) {
    return TextFeatureInfo(index, info, "Text", 1, &text_, &style_);
}

void CMyEdit2::Open() {
    OpenField(multiline_.GetVariable()->GetValue() ? kMultilineEditStyle : kEditStyle,
              StyleFont(this, style_.GetVariable()->GetValue()));
    CVisualOb::Open();
    OnControlValueChanged(&text_);
    if (IsWindow()) EnableToolTips(true);
}

SIZE CMyEdit2::GetPreferredSize() {
    return FieldSize(StyleFont(this, style_.GetVariable()->GetValue()), widthInChars_ >= 0 ? widthInChars_ : 6);
}

void CMyEdit2::OnControlValueChanged(generic_control* control) {
    if (control == &text_) ShowText(text_.GetVariable()->GetValue());
}

void CMyEdit2::OnChar(UINT ch, UINT repeat, UINT flags) {
    // In a multiline field Enter is part of the text, so it must bypass TypeChar, which would drop
    // it.
    if (ch == 13 && multiline_.GetVariable()->GetValue()) {
        Edit::OnChar(ch, repeat, flags);
        edited_ = true;
        return;
    }
    TypeChar(ch, repeat, flags);
}

void CMyEdit2::OnKillFocus(Wnd* newWnd) {
    // The typed text is stored before a transient field is deleted below; afterwards neither the
    // window nor the driver could be used.
    if (EndFocus(newWnd)) text_.GetVariable()->SetValue(GetWindowText().Left(kMaxEditText));
    if (transient_) {
        if (CVisualOb* parent = CVisualOb::GetParent()) parent->DeleteChild(this);
    }
}

// ---- CMySliderCtrl ----

CMySliderCtrl::CMySliderCtrl() { SetFlags(0x4, true); }

void CMySliderCtrl::SetValuePercent(float percent) {
    if (generic_parameter* p = GetWatchedParameter()) p->SetValueNormalised(percent * 0.01f);
}

void CMySliderCtrl::Open() {
    Wnd* host = HostingWindow(*this);
    if (host && !IsWindow() && Create("msctls_trackbar32", "", kSliderStyle, GetRectInWindow(), host, kSliderControlId)) {
        SetTicFreq(10);
        SetRange(0, 100, false);
    }
    CVisualOb::Open();
    // This places the thumb, and it does nothing until the window exists and its range is set
    // above.
    OnValueChanged();
}

void CMySliderCtrl::OnValueChanged() {
    generic_parameter* p = GetWatchedParameter();
    if (!p || !GetSafeHwnd()) return;
    // The position runs against the value, so 0 sits at 100 and 1 at 0. The added 0.5 rounds
    // before the cut to a whole number: 0.25 gives 75.5 and so position 75, which OnReflectScroll
    // turns back into 0.25.
    SetPos(int(100.0f - p->GetValueNormalised() * 100.0f + 0.5f));
}

bool CMySliderCtrl::OnReflectScroll(UINT, UINT) {
    if (generic_parameter* p = GetWatchedParameter()) p->SetValueNormalised(float(GetRangeMax() - GetPos()) * 0.01f);
    return true;
}

void CMySliderCtrl::OnSetFocus(Wnd* oldWnd) {
    Trackbar::OnSetFocus(oldWnd);
    ActivateViaParent();
}

// ---- CMySpinButtonCtrl ----

void CMySpinButtonCtrl::Open() {
    Wnd* host = HostingWindow(*this);
    if (host && !IsWindow() && Create("msctls_updown32", "", kSpinStyle, GetRectInWindow(), host, kSpinControlId)) {
        // The buddy is linked only if its window already exists, so the edit has to be opened
        // before the spin button.
        if (buddy_ && buddy_->GetSafeHwnd()) SetBuddy(buddy_);
        OnEditableChanged();
        if (generic_parameter* p = GetWatchedParameter()) {
            // The message carries each limit in 16 bits.
            SetRange(int16_t(p->GetMinValue()), int16_t(p->GetMaxValue()));
        } else {
            SetRange(1, 128);
            SetPos(1);
        }
    }
    CVisualOb::Open();
}

SIZE CMySpinButtonCtrl::GetPreferredSize() {
    SkinFontInfo* font = ControlEditFont(this);
    const SIZE cell = font ? font->GetCellSize() : SIZE{7, 13};
    return SIZE{std::max<int32_t>(cell.cx, 18), std::max<int32_t>(cell.cy, 20)};
}

void CMySpinButtonCtrl::OnValueChanged() {
    generic_parameter* p = GetWatchedParameter();
    if (p && GetSafeHwnd()) SetPos(int16_t(StringToLong(p->GetValueText().GetString(), 10)));
}

void CMySpinButtonCtrl::OnEditableChanged() {
    generic_parameter* p = GetWatchedParameter();
    if (p && GetSafeHwnd()) EnableWindow(p->IsEditable());
}

bool CMySpinButtonCtrl::OnReflectScroll(UINT, UINT) {
    // The spin button does not write its parameter itself; the buddy edit writes the text it holds
    // at that moment. Without a buddy the scroll writes nothing.
    if (buddy_) buddy_->WriteTextToParameter();
    return true;
}

void CMySpinButtonCtrl::OnLButtonDown(UINT flags, POINT point) {
    ActivateViaParent();
    UpDown::OnLButtonDown(flags, point);
}

// ---- WindowControlFactory ----

::CVisualOb* WindowControlFactory::CreateCombobox(generic_parameter* watched) {
    auto* combo = new CMyCombobox(RECT{0, 0, 0, 0});
    combo->Watch(watched);
    return combo;
}

void WindowControlFactory::SetListRows(::CVisualOb* combobox, int rows) {
    // The number given becomes the box's width in characters, and any other kind of element is
    // left as it is.
    if (auto* combo = dynamic_cast<CMyCombobox*>(combobox)) combo->SetWidthInChars(rows);
}

::CVisualOb* WindowControlFactory::CreateEdit(generic_parameter* watched, int datatype) {
    auto* edit = new CMyEdit(datatype);
    edit->Watch(watched);
    return edit;
}

::CVisualOb* WindowControlFactory::CreateSpinButton(generic_parameter* watched, ::CVisualOb* buddy) {
    auto* spin = new CMySpinButtonCtrl;
    // A buddy that is not a CMyEdit turns into null here, and the spin button then works without
    // one.
    spin->SetBuddyEdit(dynamic_cast<CMyEdit*>(buddy));
    spin->Watch(watched);
    return spin;
}

// ---- CMyCpuLoadWnd ----

void CMyCpuLoadWnd::SetLoad(float load) {
    if (load == load_) return;
    load_ = load;
    // No background erase is asked for, because OnPaint fills the whole client area itself.
    Invalidate(false);
}

void CMyCpuLoadWnd::OnPaint(PaintContext& pc) {
    CDC dc;
    dc.SelectSurface(pc.surface);
    dc.SetViewportOrg(pc.origin);
    // The origin is set before the clip, since the paint rectangle is given in the window's own
    // coordinates.
    dc.IntersectClipRect(&pc.rcPaint);
    RECT client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    // Loads outside 0..100 are brought into it, so that the colour stays a colour.
    const float load = std::isfinite(load_) ? std::clamp(load_, 0.0f, 100.0f) : 0.0f;
    // One pixel stands for one percent. A load of 50 draws the bar up to 50 in red 205 and green
    // 155, and black from 51 to 100, leaving one column of face colour between them. Over the
    // clamped range red runs from 155 to 255 and green from 255 down to 55, so both fit a byte.
    // From 99 on there is no room for the black part.
    const int end = int(load);
    const RECT bar{client.left, 7, end, 15};
    dc.FillSolidRect(&bar, RGB(BYTE(int(load + 155)), BYTE(int(255 - load - load)), 0));
    if (end + 1 < 100) {
        const RECT rest{end + 1, 7, 100, 15};
        dc.FillSolidRect(&rest, RGB(0, 0, 0));
    }
}

}  // namespace panel
