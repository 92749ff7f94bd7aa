/*
 * Draws classic push buttons, edit boxes, combo boxes, trackbars and up-down arrows in software
 * and runs them from window messages. An input handler updates the control's state, calls
 * Invalidate so that OnPaint redraws from that state, and reports the change through
 * NotifyCommand, NotifyParent or NotifyScroll. These offer the event to the control's own reflect
 * hook first and then to the parent. A notified handler may destroy the control, so notifications
 * tend to come last, and code that goes on after one checks GetSafeHwnd again. Handlers clear
 * their drag or press state before they release the mouse capture, because OnCaptureChanged takes
 * any state still set as a cancelled action.
 */
#include "platform/win/controls/std_controls.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/gfx/dc.h"
#include "platform/gfx/gdi_font.h"

using namespace stdctl;

namespace {

// Text of the process's edit clipboard.
CString& ClipboardText() {
    // Allocated once and not freed, so the text stays usable while other static objects are being
    // destroyed. All edit boxes share it.
    static CString* text = new CString;
    return *text;
}

// The right and bottom edges are exclusive. An empty or reversed rectangle draws nothing, so
// callers may pass computed edges without checking them.
void Fill(CDC& dc, int l, int t, int r, int b, COLORREF c) {
    if (r <= l || b <= t) return;
    const RECT rc{l, t, r, b};
    dc.FillSolidRect(&rc, c);
}

RECT Inset(const RECT& r, int d) { return RECT{r.left + d, r.top + d, r.right - d, r.bottom - d}; }

// A raised classic frame (buttons, thumbs, arrows), two pixels wide.
void Raised(CDC& dc, const RECT& r) {
    // The first colour goes to the top and left edges, the second to the bottom and right, so
    // light seems to fall from the top left. Pressed swaps light and dark.
    dc.Draw3dRect(r, kHighlight, kDarkShadow);
    dc.Draw3dRect(Inset(r, 1), kFace, kShadow);
}
// The same frame pressed in.
void Pressed(CDC& dc, const RECT& r) {
    dc.Draw3dRect(r, kDarkShadow, kHighlight);
    dc.Draw3dRect(Inset(r, 1), kShadow, kFace);
}
// The sunken field frame of edit and combo boxes.
void Sunken(CDC& dc, const RECT& r) {
    dc.Draw3dRect(r, kShadow, kHighlight);
    dc.Draw3dRect(Inset(r, 1), kDarkShadow, kFace);
}

// A dotted focus rectangle inside r (every other pixel).
void FocusRect(CDC& dc, const RECT& r) {
    // The far edges are drawn at right - 1 and bottom - 1, since r excludes its right and bottom
    // coordinates.
    for (int x = r.left; x < r.right; x += 2) {
        dc.SetPixel(x, r.top, kText);
        dc.SetPixel(x, r.bottom - 1, kText);
    }
    for (int y = r.top; y < r.bottom; y += 2) {
        dc.SetPixel(r.left, y, kText);
        dc.SetPixel(r.right - 1, y, kText);
    }
}

// A filled triangle with its tip towards dir (0 up, 1 down, 2 left, 3 right)
// centred in box.
void Arrow(CDC& dc, const RECT& box, int dir, COLORREF c) {
    const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    // The triangle has n rows, a third of the box's smaller side, held between 1 and 4. A 16 by 16
    // box gives min(4, 5, 5) = 4 rows, 1, 3, 5 and 7 pixels wide.
    const int n = std::max(1, std::min({4, (box.right - box.left) / 3, (box.bottom - box.top) / 3}));
    for (int i = 0; i < n; ++i) {
        // Shifts the rows so that the triangle straddles the centre: with n = 4, along runs from
        // -2 to 1. Directions 1 and 3 negate it, which turns the tip round.
        const int along = i - n / 2;
        switch (dir) {
        case 0: Fill(dc, cx - i, cy + along, cx + i + 1, cy + along + 1, c); break;
        case 1: Fill(dc, cx - i, cy - along, cx + i + 1, cy - along + 1, c); break;
        case 2: Fill(dc, cx + along, cy - i, cx + along + 1, cy + i + 1, c); break;
        default: Fill(dc, cx - along, cy - i, cx - along + 1, cy + i + 1, c); break;
        }
    }
}

// The right and bottom edges are outside, so two rectangles that share an edge do not both claim a
// point.
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

constexpr UINT kVkF4 = 0x73;

// a + b held within the int range.
int AddClamped(int a, int64_t b) { return int(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX)); }

// Holds up-down limits and positions to the signed 16-bit range.
int Clamp16(int v) { return std::clamp(v, -32768, 32767); }

}  // namespace

// ---- the shared base ----

CFont& stdctl::DefaultFont() {
    // Destroyed with the library, so that a host that unloads the plug-in
    // and loads it again keeps no font of the old copy.
    static CFont font;
    // The initialiser of a function's static runs once, on the first call, so the font is created
    // a single time and later calls just return it.
    static const bool made = [] {
        LOGFONT lf;
        // By GDI's convention a negative height asks for a character height of 11 pixels rather
        // than a cell height.
        lf.lfHeight = -11;
        lf.lfWeight = FW_NORMAL;
        lf.SetFaceName("MS Sans Serif");
        font.CreateFontIndirect(&lf);
        return true;
    }();
    (void)made;
    return font;
}

// Keeps the pointer without taking ownership: the font must live as long as the control uses it.
// Null goes back to DefaultFont.
void StdControl::SetFont(CFont* font, bool redraw) {
    font_ = font;
    if (redraw) Invalidate();
}

CFont* StdControl::GetFont() const { return font_ ? font_ : &DefaultFont(); }

// Returns whether the control was disabled before the call, not whether the call succeeded.
bool StdControl::EnableWindow(bool enable) {
    const bool wasDisabled = !IsWindowEnabled();
    const DWORD bit = WS_DISABLED;
    // The first argument lists the style bits to remove and the second those to add, so one call
    // serves both directions.
    ModifyStyle(enable ? bit : 0u, enable ? 0u : bit);
    // A control being disabled gives up the keyboard focus, or key messages would go on arriving
    // at a window that ignores them.
    if (!enable && GetFocus() == this && GetWindowSystem()) GetWindowSystem()->SetFocus(nullptr);
    Invalidate();
    return wasDisabled;
}

// The control's own hook comes first and ends the matter if it returns true. A parent that does
// not implement ControlParent is passed over. Callers must expect the control's window to be gone
// on return.
void StdControl::NotifyCommand(UINT code) {
    if (!GetSafeHwnd()) return;
    if (OnReflectCommand(code)) return;
    if (auto* p = dynamic_cast<ControlParent*>(GetParent())) p->OnControlCommand(this, GetDlgCtrlID(), code);
}

// The caller fills in the code and any fields of its own structure; the sender's window and id are
// set here. The result is 0 when nobody answers. UpDown::Step takes a non-zero result as a
// refusal.
intptr_t StdControl::NotifyParent(NMHDR* hdr) {
    if (!GetSafeHwnd() || !hdr) return 0;
    hdr->hwndFrom = this;
    hdr->idFrom = GetDlgCtrlID();
    intptr_t result = 0;
    if (OnReflectNotify(hdr, &result)) return result;
    if (auto* p = dynamic_cast<ControlParent*>(GetParent())) p->OnControlNotify(this, hdr, &result);
    return result;
}

// Scroll messages go to the parent's ordinary OnVScroll or OnHScroll, so it need not implement
// ControlParent. Positions travel as UINT: a trackbar at -5 sends 4294967295 - 4, which reads as
// -5 again once cast to int.
void StdControl::NotifyScroll(bool vertical, UINT code, UINT pos) {
    if (!GetSafeHwnd()) return;
    if (OnReflectScroll(code, pos)) return;
    Wnd* p = GetParent();
    if (!p) return;
    if (vertical) p->OnVScroll(code, pos, this);
    else p->OnHScroll(code, pos, this);
}

// Readies dc for a control's OnPaint. The origin is set before the clip because clip rectangles
// are in logical coordinates. The text colour chosen here is the one to restore after drawing a
// selection.
void StdControl::BeginDraw(CDC& dc, PaintContext& pc) const {
    dc.SelectSurface(pc.surface);
    dc.SetViewportOrg(pc.origin);
    dc.IntersectClipRect(&pc.rcPaint);
    dc.SelectObject(GetFont());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(IsWindowEnabled() ? kText : kGrayText);
}

// ---- Button ----

void Button::SetPushed(bool pushed) {
    // The early return spares a repaint for each mouse move that leaves the state as it was.
    if (pushed == pushed_) return;
    pushed_ = pushed;
    Invalidate();
}

void Button::OnPaint(PaintContext& pc) {
    CDC dc;
    BeginDraw(dc, pc);
    RECT r;
    GetClientRect(&r);
    Fill(dc, r.left, r.top, r.right, r.bottom, kFace);
    const bool focus = GetFocus() == this;
    RECT f = r;
    // The low four style bits hold a button type as a number, not as separate flags, so they are
    // compared as a whole. The black outline takes one pixel, and the frame moves in by one to
    // make room.
    if (focus || (GetStyle() & 0xF) == BS_DEFPUSHBUTTON) {
        dc.Draw3dRect(r, kText, kText);
        f = Inset(r, 1);
    }
    // A pushed button has a flat single line for a frame, and its text moves one pixel right and
    // down, which gives the look of being pressed.
    if (pushed_) dc.Draw3dRect(f, kShadow, kShadow);
    else Raised(dc, f);
    RECT text = Inset(f, 2);
    if (pushed_) text = RECT{text.left + 1, text.top + 1, text.right + 1, text.bottom + 1};
    dc.DrawText(GetWindowText(), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (focus) FocusRect(dc, Inset(f, 3));
}

void Button::OnLButtonDown(UINT, POINT) {
    if (!IsWindowEnabled()) return;
    SetFocus();
    SetCapture();
    // Marks a press that began on this button. Moves and releases without it are ignored, such as
    // the end of a press begun elsewhere.
    tracking_ = true;
    SetPushed(true);
}

void Button::OnMouseMove(UINT, POINT point) {
    if (!tracking_) return;
    RECT r;
    GetClientRect(&r);
    // With the capture held, moves outside the button arrive too: it pops up when the pointer
    // leaves and goes down again when it returns.
    SetPushed(Contains(r, point));
}

void Button::OnLButtonUp(UINT, POINT point) {
    if (!tracking_) return;
    // Cleared before ReleaseCapture, so that OnCaptureChanged does not treat the normal release as
    // a cancelled press.
    tracking_ = false;
    RECT r;
    GetClientRect(&r);
    const bool inside = Contains(r, point);
    SetPushed(false);
    ReleaseCapture();
    // Sent last, as the click handler may destroy the button. A release outside the button gives
    // no click.
    if (inside) NotifyCommand(BN_CLICKED);
}

void Button::OnCaptureChanged(Wnd* newWnd) {
    if (newWnd == this || !tracking_) return;
    tracking_ = false;
    // Losing the capture cancels the mouse press without a click. The button stays down if the
    // space bar is holding it as well.
    SetPushed(spacePressed_);
}

void Button::OnKeyDown(UINT vk, UINT, UINT) {
    // The space bar is ignored during a mouse press, so one press cannot start inside another.
    if (vk != VK_SPACE || !IsWindowEnabled() || tracking_) return;
    spacePressed_ = true;
    SetPushed(true);
}

void Button::OnKeyUp(UINT vk, UINT, UINT) {
    // A key-up whose key-down was not seen here, for instance because the focus arrived in
    // between, does not count as a click.
    if (vk != VK_SPACE || !spacePressed_) return;
    spacePressed_ = false;
    SetPushed(false);
    NotifyCommand(BN_CLICKED);
}

void Button::OnSetFocus(Wnd*) {
    Invalidate();
    NotifyCommand(BN_SETFOCUS);
}

void Button::OnKillFocus(Wnd*) {
    spacePressed_ = false;
    // Losing the focus drops a space press without a click. A mouse press stays, since the capture
    // decides when that ends.
    if (!tracking_) SetPushed(false);
    Invalidate();
    NotifyCommand(BN_KILLFOCUS);
}

// ---- Edit ----

const CString& Edit::Clipboard() { return ClipboardText(); }
void Edit::SetClipboard(const CString& text) { ClipboardText() = text; }

// Copies by length rather than up to a null byte. Caret, anchor and line starts are byte offsets
// into this text.
std::string Edit::Text() const { return std::string(GetWindowText().GetString(), size_t(GetWindowText().GetLength())); }

// Call after the text is in its final state. The helpers that delete and insert do not notify, so
// replacing a selection yields one EN_CHANGE instead of two.
void Edit::Changed() {
    Invalidate();
    NotifyCommand(EN_CHANGE);
}

void Edit::SetTextInternal(const std::string& text, int caret) {
    // Calls the base version by name: Edit's own SetWindowText would put the caret at 0, reset the
    // scrolling and send a notification of its own.
    Wnd::SetWindowText(text.c_str());
    caret_ = anchor_ = std::clamp(caret, 0, int(text.size()));
    ScrollCaret();
}

void Edit::SetWindowText(const char* text) {
    std::string t = text ? text : "";
    // A single-line box keeps the text up to the first line break: "ab\r\ncd" becomes "ab". With
    // no break, find_first_of returns npos and substr keeps everything.
    if (!Multiline()) t = t.substr(0, t.find_first_of("\r\n"));
    Wnd::SetWindowText(t.c_str());
    // The old caret and scroll offsets could lie beyond the end of the new text, so they start
    // again from 0.
    caret_ = anchor_ = 0;
    scrollX_ = firstLine_ = 0;
    Invalidate();
    // A single-line box tells of a text set from outside too, as Windows does.
    if (!Multiline()) NotifyCommand(EN_CHANGE);
}

// A negative start drops the selection and leaves the caret in place; a negative end means the end
// of the text, so SetSel(0, -1) selects everything. The caret goes to end, which may lie before
// start; GetSel puts the two in order.
void Edit::SetSel(int start, int end, bool noScroll) {
    const int n = GetWindowText().GetLength();
    if (start < 0) {
        anchor_ = caret_;
    } else {
        if (end < 0) end = n;
        anchor_ = std::clamp(start, 0, n);
        caret_ = std::clamp(end, 0, n);
    }
    if (!noScroll) ScrollCaret();
    Invalidate();
}

void Edit::GetSel(int* start, int* end) const {
    if (start) *start = std::min(anchor_, caret_);
    if (end) *end = std::max(anchor_, caret_);
}

CString Edit::GetSelText() const {
    int s, e;
    GetSel(&s, &e);
    return GetWindowText().Mid(s, e - s);
}

// Works on a read-only box too, as that style limits the user's edits and not the program's.
// Without a selection the text goes in at the caret.
void Edit::ReplaceSel(const char* text) {
    DeleteSelection();
    InsertText(text ? text : "");
    Changed();
}

void Edit::SetReadOnly(bool readOnly) {
    const DWORD bit = ES_READONLY;
    ModifyStyle(readOnly ? 0u : bit, readOnly ? bit : 0u);
    Invalidate();
}

void Edit::SetMargins(int left, int right) {
    marginLeft_ = std::max(0, left);
    marginRight_ = std::max(0, right);
    Invalidate();
}

// Zero or less brings back the default. Text already longer than the limit is not cut; InsertText
// merely finds no room for more.
void Edit::SetLimitText(int limit) { limit_ = limit > 0 ? limit : kDefaultLimit; }

int Edit::LineHeight() const {
    CDC dc;
    dc.SelectObject(GetFont());
    TEXTMETRIC tm;
    // At least 1, because callers divide by it; 13 stands in when the font gives no metrics.
    return dc.GetTextMetrics(&tm) ? std::max(1, int(tm.tmHeight)) : 13;
}

// Offsets of the first character of each line, with at least the entry 0. Lines break at '\n'
// alone and are not wrapped, so "a\r\nbc" gives {0, 3}. The '\r' still counts as part of its line,
// and callers trim it.
std::vector<int> Edit::LineStarts() const {
    std::vector<int> starts{0};
    if (!Multiline()) return starts;
    const std::string t = Text();
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i] == '\n') starts.push_back(int(i + 1));
    return starts;
}

int Edit::LineOf(int index) const {
    const std::vector<int> s = LineStarts();
    return int(std::upper_bound(s.begin(), s.end(), index) - s.begin()) - 1;
}

int Edit::CharWidth(unsigned char c) const {
    const CFont* font = GetFont();
    // All 256 widths are measured once and kept until GetFont returns a different pointer. Adding
    // up single widths lets hit testing, scrolling and painting agree on where a character stands.
    if (font != widthsFont_) {
        CDC dc;
        dc.SelectObject(const_cast<CFont*>(font));
        for (int i = 0; i < 256; ++i) {
            const char ch = char(i);
            // Control characters count as zero wide, so the '\r' before a line break takes no
            // room.
            widths_[i] = i < 32 ? 0 : int(dc.GetTextExtent(std::string_view(&ch, 1)).cx);
        }
        widthsFont_ = font;
    }
    return widths_[c];
}

int Edit::WidthBetween(int from, int to) const {
    const CString& t = GetWindowText();
    const char* s = t.GetString();
    from = std::clamp(from, 0, t.GetLength());
    // Bounding to from below by from makes a reversed range measure 0.
    to = std::clamp(to, from, t.GetLength());
    int w = 0;
    for (int i = from; i < to; ++i) w += CharWidth((unsigned char)s[i]);
    return w;
}

// Distance in pixels from the start of the line that holds index, before margins and scrolling.
// IndexAt does the reverse.
int Edit::XOf(int index) const {
    const std::vector<int> s = LineStarts();
    return WidthBetween(s[size_t(LineOf(index))], index);
}

int Edit::IndexAt(POINT p) const {
    const std::string t = Text();
    const std::vector<int> s = LineStarts();
    int line = 0;
    // The 1 is the gap OnPaint leaves above the first line. Points above or below the box, as come
    // in during a drag, are held to the first or last line.
    if (Multiline()) line = std::clamp(firstLine_ + (p.y - 1) / LineHeight(), 0, int(s.size()) - 1);
    const int start = s[size_t(line)];
    // The line ends before its '\n', and then before a '\r' if there is one, so a click past the
    // end puts the caret in front of the pair.
    int end = line + 1 < int(s.size()) ? s[size_t(line) + 1] - 1 : int(t.size());
    if (end > start && t[size_t(end) - 1] == '\r') --end;
    // scrollX_ is a character index, not a pixel count, so it is turned into pixels before being
    // added to the point. Multi-line boxes do not scroll sideways.
    const int origin = Multiline() ? 0 : XOf(scrollX_);
    const int x = p.x - marginLeft_ + origin;
    int prev = 0;
    for (int i = start; i < end; ++i) {
        const int next = prev + CharWidth((unsigned char)t[size_t(i)]);
        // Splits each character at its middle. With characters 6 wide, x = 2 is below (0 + 6 + 1)
        // / 2 = 3 and gives the position before the first one; x = 3 gives the position after it.
        if (x < (prev + next + 1) / 2) return i;
        prev = next;
    }
    return end;
}

// Moves the view by as little as brings the caret's line into it, or in a single-line box by whole
// characters. It does not repaint; the callers do.
void Edit::ScrollCaret() {
    RECT r;
    GetClientRect(&r);
    if (Multiline()) {
        const int rows = std::max(1, (r.bottom - r.top) / LineHeight());
        const int line = LineOf(caret_);
        if (line < firstLine_) firstLine_ = line;
        if (line >= firstLine_ + rows) firstLine_ = line - rows + 1;
        return;
    }
    const int width = std::max(1, int(r.right - r.left) - marginLeft_ - marginRight_);
    if (caret_ < scrollX_) scrollX_ = caret_;
    // Past the right edge, the start moves on until the caret stands a
    // quarter of the width from the left (the box jumps, as in Windows).
    if (WidthBetween(scrollX_, caret_) > width - 1) {
        // Steps back from the caret while the characters fit in a quarter of the width. With a
        // width of 100 and characters 6 wide it takes 4 of them, 24 pixels, since a fifth would
        // pass 25.
        int s = caret_;
        int w = 0;
        while (s > scrollX_ && w + CharWidth((unsigned char)GetWindowText().GetString()[s - 1]) <= width / 4) {
            --s;
            w += CharWidth((unsigned char)GetWindowText().GetString()[s]);
        }
        scrollX_ = s;
    }
    // Without ES_AUTOHSCROLL the view stays at the start of the text, even if the caret is out of
    // sight.
    if (!(GetStyle() & ES_AUTOHSCROLL)) scrollX_ = 0;
}

// Leaves the caret where the selection began, ready for InsertText. Callers follow with Changed
// once their edit is complete.
void Edit::DeleteSelection() {
    if (!HasSelection()) return;
    int s, e;
    GetSel(&s, &e);
    std::string t = Text();
    t.erase(size_t(s), size_t(e - s));
    SetTextInternal(t, s);
}

// Inserts at the caret and does not remove a selection. Callers run DeleteSelection first, which
// also frees the room that the selected text took from the limit.
void Edit::InsertText(const std::string& in) {
    std::string s = in;
    if (!Multiline()) s = s.substr(0, s.find_first_of("\r\n"));
    std::string t = Text();
    const size_t room = size_t(std::max(0, limit_ - int(t.size())));
    // What does not fit is cut off: with a limit of 10 and 8 characters present, inserting "abcde"
    // adds "ab".
    if (s.size() > room) s.resize(room);
    t.insert(size_t(caret_), s);
    SetTextInternal(t, caret_ + int(s.size()));
}

void Edit::MoveCaret(int to, bool extend) {
    caret_ = std::clamp(to, 0, GetWindowText().GetLength());
    // With extend, the anchor stays and the selection runs from it to the new caret.
    if (!extend) anchor_ = caret_;
    ScrollCaret();
    Invalidate();
}

void Edit::Copy() {
    // An empty selection leaves the clipboard's present text alone.
    if (HasSelection()) SetClipboard(GetSelText());
}

void Edit::Cut() {
    if (IsReadOnly() || !HasSelection()) return;
    Copy();
    DeleteSelection();
    Changed();
}

void Edit::Paste() {
    if (IsReadOnly()) return;
    DeleteSelection();
    InsertText(std::string(Clipboard().GetString(), size_t(Clipboard().GetLength())));
    Changed();
}

void Edit::OnPaint(PaintContext& pc) {
    CDC dc;
    BeginDraw(dc, pc);
    RECT r;
    GetClientRect(&r);
    const bool enabled = IsWindowEnabled();
    Fill(dc, r.left, r.top, r.right, r.bottom, enabled && !IsReadOnly() ? kWindow : kFace);
    const std::string t = Text();
    const std::vector<int> starts = LineStarts();
    const int h = LineHeight();
    const bool focus = GetFocus() == this;
    int s, e;
    GetSel(&s, &e);
    const int first = Multiline() ? firstLine_ : 0;
    // Pixels scrolled off to the left, subtracted when drawing and added back in IndexAt. The two
    // must match, or clicks would land on the wrong character.
    const int origin = Multiline() ? 0 : XOf(scrollX_);
    // Keeps text that has scrolled to the left from being drawn over the margin.
    dc.IntersectClipRect(marginLeft_ > 0 ? marginLeft_ - 1 : 0, 0, r.right, r.bottom);
    for (int line = first; line < int(starts.size()); ++line) {
        const int y = 1 + (line - first) * h;
        // A last line that fits just in part is still drawn, since the test looks at its top.
        if (y >= r.bottom) break;
        const int start = starts[size_t(line)];
        int end = line + 1 < int(starts.size()) ? starts[size_t(line) + 1] - 1 : int(t.size());
        if (end > start && t[size_t(end) - 1] == '\r') --end;
        const int x0 = marginLeft_ - origin;
        dc.TextOut(x0, y, std::string_view(t).substr(size_t(start), size_t(end - start)));
        // The selection, shown while the box has the focus.
        const int ss = std::max(s, start), se = std::min(e, end);
        if (focus && se > ss) {
            // The line is already drawn in the normal colour; the selected stretch is filled and
            // its text drawn again on top. ETO_CLIPPED keeps glyph edges from spilling outside the
            // highlight.
            const int a = x0 + XOf(ss), b = x0 + XOf(se);
            Fill(dc, a, y, b, y + h, kSelection);
            dc.SetTextColor(kSelectionText);
            RECT cell{a, y, b, y + h};
            dc.ExtTextOut(a, y, ETO_CLIPPED, &cell, std::string_view(t).substr(size_t(ss), size_t(se - ss)));
            // Restored here because the following lines are drawn with the same dc.
            dc.SetTextColor(enabled ? kText : kGrayText);
        }
        // The caret is a one-pixel bar, shown when the box has the focus and nothing is selected.
        if (focus && !HasSelection() && LineOf(caret_) == line) {
            const int cx = x0 + XOf(caret_);
            Fill(dc, cx, y, cx + 1, y + h, kText);
        }
    }
}

void Edit::OnLButtonDown(UINT flags, POINT point) {
    if (!IsWindowEnabled()) return;
    if (GetFocus() != this) SetFocus();
    // With Shift held the anchor stays, so the click extends the selection to the clicked place.
    MoveCaret(IndexAt(point), (flags & MK_SHIFT) != 0);
    selecting_ = true;
    SetCapture();
}

void Edit::OnMouseMove(UINT, POINT point) {
    if (!selecting_) return;
    const int i = IndexAt(point);
    // The anchor still marks where the press began. Repaints are skipped while the pointer stays
    // over the same position.
    if (i != caret_) MoveCaret(i, true);
}

void Edit::OnLButtonUp(UINT, POINT) {
    if (!selecting_) return;
    selecting_ = false;
    ReleaseCapture();
}

void Edit::OnCaptureChanged(Wnd* newWnd) {
    if (newWnd != this) selecting_ = false;
}

void Edit::OnKeyDown(UINT vk, UINT, UINT) {
    if (!IsWindowEnabled()) return;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const std::string t = Text();
    const int n = int(t.size());
    switch (vk) {
    case VK_LEFT:
        // Without Shift, a selection collapses to its left end and the caret goes no further.
        // Otherwise "\r\n" counts as one step so that the caret does not stop inside it: in
        // "a\r\nb", Left goes from 3 to 1.
        if (!shift && HasSelection()) MoveCaret(std::min(anchor_, caret_), false);
        else MoveCaret(caret_ - ((caret_ >= 2 && t[size_t(caret_) - 1] == '\n' && t[size_t(caret_) - 2] == '\r') ? 2 : 1), shift);
        break;
    case VK_RIGHT:
        if (!shift && HasSelection()) MoveCaret(std::max(anchor_, caret_), false);
        else MoveCaret(caret_ + ((caret_ + 1 < n && t[size_t(caret_)] == '\r' && t[size_t(caret_) + 1] == '\n') ? 2 : 1), shift);
        break;
    case VK_HOME: {
        const std::vector<int> s = LineStarts();
        MoveCaret(ctrl ? 0 : s[size_t(LineOf(caret_))], shift);
        break;
    }
    case VK_END: {
        const std::vector<int> s = LineStarts();
        const int line = LineOf(caret_);
        int end = line + 1 < int(s.size()) ? s[size_t(line) + 1] - 1 : n;
        // Stops in front of the line break: in "a\r\nbc" the first line's end starts as 2, the
        // '\n', and goes back to 1 past the '\r'.
        if (end > s[size_t(line)] && end <= n && end > 0 && t[size_t(end) - 1] == '\r') --end;
        MoveCaret(ctrl ? n : end, shift);
        break;
    }
    case VK_UP:
    case VK_DOWN:
        // An up-down paired with this box takes the arrow keys over when it has UDS_ARROWKEYS.
        // Each key message is then a complete step with its own end notice.
        if (upDown_ && (upDown_->GetStyle() & UDS_ARROWKEYS)) {
            upDown_->Step(vk == VK_UP ? 1 : -1);
            upDown_->EndStep();
            break;
        }
        if (Multiline()) {
            const std::vector<int> s = LineStarts();
            const int line = LineOf(caret_) + (vk == VK_UP ? -1 : 1);
            if (line < 0 || line >= int(s.size())) break;
            const int x = XOf(caret_);
            // Builds a point at the caret's x on the target line and lets IndexAt find the nearest
            // character. IndexAt adds firstLine_ back, so a line scrolled out of view works too:
            // its offset is an exact multiple of the line height.
            POINT p{x + marginLeft_, 1 + (line - firstLine_) * LineHeight()};
            MoveCaret(IndexAt(p), shift);
        }
        break;
    case VK_DELETE:
        if (IsReadOnly()) break;
        if (shift) {
            Cut();
            break;
        }
        if (!HasSelection()) {
            if (caret_ >= n) break;
            // With nothing selected, moving the anchor over the next character, or over a whole
            // "\r\n", makes a selection that the shared deletion below removes.
            anchor_ = caret_ + ((caret_ + 1 < n && t[size_t(caret_)] == '\r' && t[size_t(caret_) + 1] == '\n') ? 2 : 1);
        }
        DeleteSelection();
        Changed();
        break;
    case VK_INSERT:
        if (ctrl) Copy();
        else if (shift) Paste();
        break;
    default:
        break;
    }
}

void Edit::OnChar(UINT ch, UINT, UINT) {
    if (!IsWindowEnabled()) return;
    switch (ch) {
    case 1:  // Ctrl+A
        SetSel(0, -1);
        return;
    case 3:  // Ctrl+C
        Copy();
        return;
    case 22:  // Ctrl+V
        Paste();
        return;
    case 24:  // Ctrl+X
        Cut();
        return;
    // Escape and Return are passed on as notifications, so the parent can cancel or accept an
    // entry. The text does not change.
    case 27:
        NotifyCommand(EN_ESCAPE);
        return;
    // Dropped, so that the Tab key does not put a tab character into the text.
    case VK_TAB:
        return;
    case VK_RETURN:
        if (!Multiline() || !(GetStyle() & ES_WANTRETURN)) {
            NotifyCommand(EN_RETURN);
            return;
        }
        if (IsReadOnly()) return;
        DeleteSelection();
        // Line breaks go in as a pair, which is what the caret keys and deletion step over as one.
        InsertText("\r\n");
        Changed();
        return;
    case VK_BACK: {
        if (IsReadOnly()) return;
        if (!HasSelection()) {
            if (caret_ == 0) return;
            const std::string t = Text();
            // Selects the character before the caret, or a whole "\r\n", for the shared deletion
            // below, as VK_DELETE does with the one after it.
            anchor_ = caret_ - ((caret_ >= 2 && t[size_t(caret_) - 1] == '\n' && t[size_t(caret_) - 2] == '\r') ? 2 : 1);
        }
        DeleteSelection();
        Changed();
        return;
    }
    default:
        break;
    }
    // The text holds one byte per character, so codes above 255 are dropped along with the
    // remaining control codes.
    if (ch < 32 || ch > 255 || IsReadOnly()) return;
    DeleteSelection();
    InsertText(std::string(1, char(ch)));
    Changed();
}

void Edit::OnSetFocus(Wnd*) {
    Invalidate();
    NotifyCommand(EN_SETFOCUS);
}

void Edit::OnKillFocus(Wnd*) {
    // Ends a drag selection, so later mouse moves do not change the selection of a box without the
    // focus.
    selecting_ = false;
    Invalidate();
    NotifyCommand(EN_KILLFOCUS);
}

// ---- ComboBox and its dropped list ----

class ComboDropList : public Wnd {
public:
    // Items, font and row height stay with the owner; the list holds view state such as the marked
    // row and the top row. Closing goes through the owner's CloseList, which destroys this window.
    explicit ComboDropList(ComboBox& owner) : owner_(owner) {}

    // The marked row, or -1 for none. It becomes the combo box's selection once the list is closed
    // with accept.
    int hot = -1;
    int first = 0;

    int Rows() const {
        RECT r;
        GetClientRect(&r);
        // Takes off the one-pixel border at top and bottom: a height of 77 with rows of 15 holds
        // (77 - 2) / 15 = 5. At least 1, so that paging by keys still moves.
        return std::max(1, (r.bottom - r.top - 2) / owner_.ItemHeight());
    }
    void EnsureVisible() {
        if (hot < 0) return;
        if (hot < first) first = hot;
        // Scrolls just far enough: with 5 rows and row 7 marked, the top row becomes 3.
        if (hot >= first + Rows()) first = hot - Rows() + 1;
    }
    int ItemAt(POINT p) const {
        RECT r;
        GetClientRect(&r);
        if (!Contains(r, p)) return -1;
        const int i = first + (p.y - 1) / owner_.ItemHeight();
        return i >= 0 && i < owner_.GetCount() ? i : -1;
    }
    void OnPaint(PaintContext& pc) override {
        CDC dc;
        // The same preparation as BeginDraw, which this class lacks because it is a plain Wnd. The
        // font is the owner's.
        dc.SelectSurface(pc.surface);
        dc.SetViewportOrg(pc.origin);
        dc.IntersectClipRect(&pc.rcPaint);
        dc.SelectObject(owner_.GetFont());
        dc.SetBkMode(TRANSPARENT);
        RECT r;
        GetClientRect(&r);
        Fill(dc, r.left, r.top, r.right, r.bottom, kWindow);
        dc.Draw3dRect(r, kText, kText);
        const int h = owner_.ItemHeight();
        for (int i = first; i < owner_.GetCount(); ++i) {
            const int y = 1 + (i - first) * h;
            if (y >= r.bottom - 1) break;
            RECT row{1, y, r.right - 1, std::min<int>(y + h, r.bottom - 1)};
            if (i == hot) Fill(dc, row.left, row.top, row.right, row.bottom, kSelection);
            dc.SetTextColor(i == hot ? kSelectionText : kText);
            RECT text{row.left + 2, row.top, row.right - 2, row.bottom};
            dc.DrawText(owner_.GetLBText(i), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    }
    void OnMouseMove(UINT, POINT p) override {
        const int i = ItemAt(p);
        // Off the items the last marked row stays marked, so the keyboard can go on from it.
        if (i >= 0 && i != hot) {
            hot = i;
            Invalidate();
        }
    }
    void OnLButtonDown(UINT, POINT p) override {
        RECT r;
        GetClientRect(&r);
        if (!Contains(r, p)) {
            // Outside the list: closes it; a press on the field itself is
            // swallowed too, as Windows' list does.
            owner_.CloseList(false);
            return;
        }
        // A choice needs a press that began inside the list. The click that opened the list is
        // released here too, because the list has the capture, and without this flag it could pick
        // an item.
        pressed_ = true;
    }
    void OnLButtonUp(UINT, POINT p) override {
        if (!pressed_) return;
        pressed_ = false;
        const int i = ItemAt(p);
        // Releasing the button off the items leaves the list open.
        if (i < 0) return;
        hot = i;
        // Closing destroys this window, so nothing may follow the call.
        owner_.CloseList(true);
    }
    bool OnMouseWheel(UINT, short delta, POINT) override {
        const int maxFirst = std::max(0, owner_.GetCount() - Rows());
        // One wheel notch moves three rows: a delta of -WHEEL_DELTA raises first by 3. The integer
        // division drops anything less than a full notch.
        first = std::clamp(first - delta / WHEEL_DELTA * 3, 0, maxFirst);
        Invalidate();
        return true;
    }
    void OnCaptureChanged(Wnd* newWnd) override {
        // Another window taking the capture cancels the list. While the owner is closing it, the
        // flag stops the same event from calling CloseList again.
        if (newWnd != this && !closing) owner_.CloseList(false);
    }

    // The owner must set this before it releases the capture or destroys the window.
    bool closing = false;

private:
    ComboBox& owner_;
    bool pressed_ = false;
};

ComboBox::ComboBox() = default;

ComboBox::~ComboBox() {
    if (list_) {
        // Set first, so that the end of the list's window does not call back into a combo box that
        // is being destroyed.
        list_->closing = true;
        list_.reset();
    }
}

bool ComboBox::Create(DWORD style, const RECT& rect, Wnd* parent, UINT id) {
    // The given height covers the field and the dropped list together, as in Windows. The window
    // itself gets the field's height, and ShowDropDown uses the rest.
    droppedHeight_ = std::max(0, int(rect.bottom - rect.top));
    RECT field = rect;
    field.bottom = field.top + FieldHeight();
    // The scroll bar styles belong to the dropped list, not to the field.
    const DWORD bars = WS_VSCROLL | WS_HSCROLL;
    return Wnd::Create("COMBOBOX", "", style & ~bars, field, parent, id);
}

bool ComboBox::SetWindowPos(const Wnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
    // A new height changes the room for the dropped list and not the field, whose height stays
    // fixed. With SWP_NOSIZE cy carries no size and is ignored.
    if (!(flags & SWP_NOSIZE)) droppedHeight_ = std::max(0, cy);
    return Wnd::SetWindowPos(insertAfter, x, y, cx, FieldHeight(), flags);
}

void ComboBox::ResetContent() {
    // The list goes before the items, because it reads its rows from them. An open list therefore
    // sends its closing notifications first.
    CloseList(false);
    items_.clear();
    cur_ = -1;
    Invalidate();
}

int ComboBox::AddString(const char* text) {
    items_.push_back(Item{CString(text), 0});
    return int(items_.size()) - 1;
}

bool ComboBox::SetItemData(int index, intptr_t data) {
    if (index < 0 || index >= GetCount()) return false;
    items_[size_t(index)].data = data;
    return true;
}

intptr_t ComboBox::GetItemData(int index) const {
    return index >= 0 && index < GetCount() ? items_[size_t(index)].data : intptr_t(CB_ERR);
}

// An index out of range, such as -1, clears the selection and returns CB_ERR. No notification is
// sent; callers that act for the user send CBN_SELCHANGE themselves.
int ComboBox::SetCurSel(int index) {
    cur_ = index >= 0 && index < GetCount() ? index : -1;
    Invalidate();
    return index >= 0 && index < GetCount() ? index : CB_ERR;
}

CString ComboBox::GetLBText(int index) const {
    return index >= 0 && index < GetCount() ? items_[size_t(index)].text : CString();
}

int ComboBox::ItemHeight() const {
    CDC dc;
    dc.SelectObject(GetFont());
    TEXTMETRIC tm;
    // Text height and two pixels of space, with 15 when the font gives no metrics. At least 1, as
    // row counts divide by it.
    return dc.GetTextMetrics(&tm) ? std::max(1, int(tm.tmHeight) + 2) : 15;
}

// The list object can exist without a window, during creation for example, so both are checked.
Wnd* ComboBox::DropList() const { return list_ && list_->GetSafeHwnd() ? list_.get() : nullptr; }

bool ComboBox::GetDroppedState() const { return DropList() != nullptr; }

void ComboBox::ShowDropDown(bool show) {
    if (!show) {
        CloseList(false);
        return;
    }
    if (GetDroppedState() || !GetSafeHwnd()) return;
    WindowSystem* s = GetWindowSystem();
    // Sent before the list is measured and built, so that a handler can still fill in the items.
    // The handler may also destroy the control, hence the second check of the window.
    NotifyCommand(CBN_DROPDOWN);
    if (!GetSafeHwnd()) return;
    RECT w;
    GetWindowRect(&w);
    // As many rows as there are items, limited by the height left below the field. With 100 pixels
    // left and rows of 15, six fit; 3 items take 3 rows and an empty box shows one blank row.
    const int rows = std::max(1, std::min(GetCount(), (droppedHeight_ - FieldHeight()) / ItemHeight()));
    const int height = rows * ItemHeight() + 2;
    int top = w.bottom;
    // Above the field when it does not fit below it.
    if (top + height > s->Height() && w.top - height >= 0) top = w.top - height;
    list_ = std::make_unique<ComboDropList>(*this);
    list_->hot = cur_;
    // The list is a child of the desktop, so the combo box's parent does not clip it, and its
    // rectangle is the screen rectangle taken from GetWindowRect.
    if (!list_->Create("ComboLBox", "", WS_CHILD | WS_VISIBLE, RECT{w.left, top, w.right, top + height},
                       &s->Desktop(), 0)) {
        list_.reset();
        return;
    }
    list_->SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Follows Create because the number of visible rows comes from the window's client area.
    list_->EnsureVisible();
    // With the capture, a press anywhere outside reaches the list and closes it.
    list_->SetCapture();
    Invalidate();
}

void ComboBox::CloseList(bool accept) {
    if (!list_) return;
    // Read now, since the list is given up before the choice is applied.
    const int chosen = list_->hot;
    // Both steps below can lead to the list's OnCaptureChanged, which would call this function
    // again without the flag.
    list_->closing = true;
    if (list_->GetCapture() == list_.get()) list_->ReleaseCapture();
    list_->DestroyWindow();
    // The object goes at the end of the dispatch, with its window.
    WindowSystem* s = GetWindowSystem();
    // The call may come from one of the list's own handlers, so deleting it at once would pull the
    // object from under running code. Emptying list_ first makes the box count as closed for the
    // handlers notified below.
    ComboDropList* old = list_.release();
    if (s) s->DeferToDispatchEnd([old] { delete old; });
    else delete old;
    Invalidate();
    // Picking the item already selected sends no CBN_SELCHANGE, but the two notices after it still
    // go out, CBN_CLOSEUP last.
    if (accept && chosen >= 0 && chosen != cur_) {
        SetCurSel(chosen);
        NotifyCommand(CBN_SELCHANGE);
    }
    NotifyCommand(accept ? CBN_SELENDOK : CBN_SELENDCANCEL);
    NotifyCommand(CBN_CLOSEUP);
}

// Changes the selection on the user's behalf and notifies if it differs. A target past either end
// means the nearest item: Page Up from item 2 asks for -6 and gets 0.
void ComboBox::UserSelect(int index) {
    index = std::clamp(index, 0, GetCount() - 1);
    if (GetCount() == 0 || index == cur_) return;
    SetCurSel(index);
    NotifyCommand(CBN_SELCHANGE);
}

void ComboBox::OnPaint(PaintContext& pc) {
    CDC dc;
    BeginDraw(dc, pc);
    RECT r;
    GetClientRect(&r);
    Fill(dc, r.left, r.top, r.right, r.bottom, IsWindowEnabled() ? kWindow : kFace);
    Sunken(dc, r);
    // At most 16 pixels, and no more than half of a narrow box. The button sits inside the
    // two-pixel sunken frame.
    const int bw = std::min<int>(16, (r.right - r.left) / 2);
    RECT button{r.right - 2 - bw, r.top + 2, r.right - 2, r.bottom - 2};
    Fill(dc, button.left, button.top, button.right, button.bottom, kFace);
    if (GetDroppedState()) dc.Draw3dRect(button, kShadow, kShadow);
    else Raised(dc, button);
    Arrow(dc, button, 1, IsWindowEnabled() ? kText : kGrayText);
    RECT field{r.left + 3, r.top + 3, button.left - 1, r.bottom - 3};
    // The highlight leaves the field while the list is down, as the marked row shows there
    // instead.
    const bool focus = GetFocus() == this && !GetDroppedState();
    if (focus) {
        Fill(dc, field.left, field.top, field.right, field.bottom, kSelection);
        dc.SetTextColor(kSelectionText);
    }
    RECT text{field.left + 2, field.top, field.right - 1, field.bottom};
    if (cur_ >= 0) dc.DrawText(GetLBText(cur_), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (focus) FocusRect(dc, field);
}

void ComboBox::OnLButtonDown(UINT, POINT) {
    if (!IsWindowEnabled()) return;
    if (GetFocus() != this) SetFocus();
    // Taking the focus runs notification handlers, and one of them may have destroyed the control.
    if (!GetSafeHwnd()) return;
    if (GetDroppedState()) CloseList(false);
    else ShowDropDown(true);
}

void ComboBox::OnKeyDown(UINT vk, UINT, UINT flags) {
    if (!IsWindowEnabled()) return;
    // The focus stays on the combo box while the list is down, so its keys arrive here. They move
    // the marked row and leave the selection alone until Return or F4 accepts it.
    if (list_ && list_->GetSafeHwnd()) {
        ComboDropList& l = *list_;
        switch (vk) {
        case VK_UP: l.hot = std::max(0, l.hot - 1); break;
        case VK_DOWN: l.hot = std::min(GetCount() - 1, l.hot + 1); break;
        case VK_PRIOR: l.hot = std::max(0, l.hot - l.Rows()); break;
        case VK_NEXT: l.hot = std::min(GetCount() - 1, l.hot + l.Rows()); break;
        case VK_HOME: l.hot = 0; break;
        case VK_END: l.hot = GetCount() - 1; break;
        // Returns at once, because the list that l refers to has been closed.
        case VK_RETURN: CloseList(true); return;
        case VK_ESCAPE: CloseList(false); return;
        case kVkF4: CloseList(true); return;
        default: return;
        }
        l.EnsureVisible();
        l.Invalidate();
        return;
    }
    // Alt is read from the message's flags or from the key state, whichever reports it.
    const bool alt = (flags & KF_ALTDOWN) != 0 || GetKeyState(VK_MENU) < 0;
    switch (vk) {
    case kVkF4: ShowDropDown(true); break;
    case VK_DOWN:
        if (alt) ShowDropDown(true);
        else UserSelect(cur_ + 1);
        break;
    // With nothing selected, Up picks the first item.
    case VK_UP: UserSelect(cur_ < 0 ? 0 : cur_ - 1); break;
    case VK_RIGHT: UserSelect(cur_ + 1); break;
    case VK_LEFT: UserSelect(cur_ < 0 ? 0 : cur_ - 1); break;
    case VK_HOME: UserSelect(0); break;
    case VK_END: UserSelect(GetCount() - 1); break;
    case VK_PRIOR: UserSelect(cur_ - 8); break;
    case VK_NEXT: UserSelect(cur_ + 8); break;
    default: break;
    }
}

void ComboBox::OnChar(UINT ch, UINT, UINT) {
    if (!IsWindowEnabled() || ch <= 32 || ch > 255 || GetCount() == 0) return;
    // Folds the letters A to Z by hand, so the match does not depend on the locale.
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); };
    const bool dropped = list_ && list_->GetSafeHwnd();
    const int from = dropped ? list_->hot : cur_;
    // Searches from the item after the current one and wraps round, reaching the current one last.
    // With Apple, Bat, Ant and Apple current, "a" finds Ant, and a second "a" returns to Apple.
    // With nothing selected the search starts at item 0.
    for (int step = 1; step <= GetCount(); ++step) {
        const int i = ((from < 0 ? -1 : from) + step) % GetCount();
        const CString& t = items_[size_t(i)].text;
        if (t.GetLength() == 0 || lower((unsigned char)t.GetString()[0]) != lower((unsigned char)ch)) continue;
        // In an open list a letter moves the mark; with the list closed it changes the selection
        // and notifies.
        if (dropped) {
            list_->hot = i;
            list_->EnsureVisible();
            list_->Invalidate();
        } else {
            UserSelect(i);
        }
        return;
    }
}

bool ComboBox::OnMouseWheel(UINT, short delta, POINT) {
    // Returning false without the focus leaves the wheel message unhandled, so a wheel turn over
    // the box does not change its value by accident.
    if (!IsWindowEnabled() || GetFocus() != this) return false;
    if (delta > 0) UserSelect(cur_ < 0 ? 0 : cur_ - 1);
    else if (delta < 0) UserSelect(cur_ + 1);
    return true;
}

void ComboBox::OnSetFocus(Wnd*) {
    Invalidate();
    NotifyCommand(CBN_SETFOCUS);
}

void ComboBox::OnKillFocus(Wnd*) {
    CloseList(false);
    Invalidate();
    NotifyCommand(CBN_KILLFOCUS);
}

void ComboBox::OnDestroy() {
    // The list's window belongs to the desktop, so it does not go away with this window and is
    // destroyed here. The flag keeps that from sending notifications.
    if (list_) {
        list_->closing = true;
        list_->DestroyWindow();
    }
}

// ---- Trackbar ----

int Trackbar::Length() const {
    RECT r;
    GetClientRect(&r);
    return Vertical() ? r.bottom - r.top : r.right - r.left;
}

int Trackbar::PixelOf(int pos) const {
    // The thumb's centre travels between the two end margins. A window shorter than both margins
    // gives a span of 0.
    const int span = std::max(0, Length() - 2 * kEndMargin);
    if (max_ <= min_) return kEndMargin;
    // Scales in 64 bits, since both the range and its product with span can exceed an int. With a
    // span of 100 and a range of 0 to 200, position 50 lies 25 pixels past the margin.
    return kEndMargin + int((int64_t(std::clamp(pos, min_, max_)) - min_) * span / (int64_t(max_) - min_));
}

int Trackbar::PosAt(int pixel) const {
    const int span = std::max(1, Length() - 2 * kEndMargin);
    if (max_ <= min_) return min_;
    const int64_t range = int64_t(max_) - min_;
    // The reverse of PixelOf; adding half the span rounds to the nearest position. With a range of
    // 0 to 10 over 100 pixels, 27 past the margin gives (270 + 50) / 100 = 3 and 24 gives 2. The
    // clamp below handles a pointer beyond the ends.
    const int64_t p = min_ + ((int64_t(pixel) - kEndMargin) * range + span / 2) / span;
    return int(std::clamp<int64_t>(p, min_, max_));
}

RECT Trackbar::ThumbRect() const {
    const int c = PixelOf(pos_);
    // Centres the thumb on its position along the bar. Across the bar it sits at a fixed two
    // pixels from the edge.
    const int a = c - kThumbAlong / 2;
    if (Vertical()) return RECT{2, a, 2 + kThumbAcross, a + kThumbAlong};
    return RECT{a, 2, a + kThumbAlong, 2 + kThumbAcross};
}

void Trackbar::SetRange(int minPos, int maxPos, bool redraw) {
    min_ = minPos;
    // A maximum below the minimum shrinks the range to the single value minPos. The position is
    // then pulled into the new range without a notification.
    max_ = std::max(minPos, maxPos);
    pos_ = std::clamp(pos_, min_, max_);
    if (redraw) Invalidate();
}

void Trackbar::SetRangeMin(int minPos, bool redraw) { SetRange(minPos, max_, redraw); }
void Trackbar::SetRangeMax(int maxPos, bool redraw) { SetRange(min_, maxPos, redraw); }

// For the program's own changes: it sends no notification. Changes made by the user go through
// Move.
void Trackbar::SetPos(int pos) {
    pos = std::clamp(pos, min_, max_);
    if (pos == pos_) return;
    pos_ = pos;
    Invalidate();
}

void Trackbar::SetTicFreq(int freq) {
    // OnPaint adds this in its tick loop, which would not end with a step of 0.
    ticFreq_ = std::max(1, freq);
    Invalidate();
}

void Trackbar::Move(int pos, UINT code) {
    SetPos(pos);
    // Sends the position after clamping. The notice goes out even when the thumb was already at
    // its end and did not move.
    NotifyScroll(Vertical(), code, UINT(pos_));
}

void Trackbar::OnPaint(PaintContext& pc) {
    CDC dc;
    BeginDraw(dc, pc);
    RECT r;
    GetClientRect(&r);
    Fill(dc, r.left, r.top, r.right, r.bottom, kFace);
    const int a0 = kEndMargin, a1 = std::max(kEndMargin, Length() - kEndMargin);
    const int mid = 2 + kThumbAcross / 2;
    // The channel, a sunken groove four pixels wide.
    RECT ch = Vertical() ? RECT{mid - 2, a0 - 2, mid + 2, a1 + 2} : RECT{a0 - 2, mid - 2, a1 + 2, mid + 2};
    Sunken(dc, ch);
    // Ticks beside the thumb (right of a vertical one, below a horizontal).
    if ((GetStyle() & TBS_AUTOTICKS) && max_ > min_) {
        const int at = 2 + kThumbAcross + 2;
        // Counts in 64 bits, so stepping past a maximum near the int limit ends the loop instead
        // of overflowing.
        for (int64_t p = min_; p <= max_; p += ticFreq_) {
            const int c = PixelOf(int(p));
            if (Vertical()) Fill(dc, at, c, at + 3, c + 1, kText);
            else Fill(dc, c, at, c + 1, at + 3, kText);
        }
        // The end gets its tick even when the steps miss it: 0 to 10 in steps of 4 gives 0, 4, 8
        // and 10.
        const int c = PixelOf(max_);
        if (Vertical()) Fill(dc, at, c, at + 3, c + 1, kText);
        else Fill(dc, c, at, c + 1, at + 3, kText);
    }
    const RECT t = ThumbRect();
    Fill(dc, t.left, t.top, t.right, t.bottom, kFace);
    Raised(dc, t);
    if (drag_ == Drag::Thumb) Fill(dc, t.left + 2, t.top + 2, t.right - 2, t.bottom - 2, kHighlight);
    if (GetFocus() == this) FocusRect(dc, r);
}

void Trackbar::OnLButtonDown(UINT, POINT point) {
    if (!IsWindowEnabled()) return;
    if (GetFocus() != this) SetFocus();
    const RECT t = ThumbRect();
    const int along = Vertical() ? point.y : point.x;
    SetCapture();
    if (Contains(t, point)) {
        drag_ = Drag::Thumb;
        // Where on the thumb it was caught, relative to its centre. OnMouseMove subtracts it, so
        // the thumb does not jump to centre itself under the pointer.
        grab_ = along - PixelOf(pos_);
        Invalidate();
        return;
    }
    drag_ = Drag::Page;
    const int c = PixelOf(pos_);
    // A press beside the thumb pages towards the pointer, once at once and then by timer. The
    // direction stays fixed for the whole press.
    pageDir_ = along < c ? -1 : 1;
    // page_ is widened before it is negated, so even the lowest int has a negative that fits;
    // AddClamped then holds the sum.
    if (pageDir_ < 0) Move(AddClamped(pos_, -int64_t(page_)), TB_PAGEUP);
    else Move(AddClamped(pos_, page_), TB_PAGEDOWN);
    SetTimer(1, kRepeatDelayMs);
}

void Trackbar::OnTimer(UINT_PTR id) {
    if (id != 1) return;
    // Stops a timer left over from paging that has ended, for instance through a lost capture.
    if (drag_ != Drag::Page) {
        KillTimer(1);
        return;
    }
    POINT p;
    // A timer message has no pointer position, so it is asked for and turned into client
    // coordinates.
    GetCursorPos(&p);
    ScreenToClient(&p);
    const RECT t = ThumbRect();
    // Paging stops once the thumb has reached the pointer.
    if (!Contains(t, p)) {
        const int along = Vertical() ? p.y : p.x;
        const int c = PixelOf(pos_);
        // Pages while the pointer is still ahead in the direction of the press. A thumb that has
        // gone past the pointer does not turn back.
        if (pageDir_ < 0 && along < c) Move(AddClamped(pos_, -int64_t(page_)), TB_PAGEUP);
        if (pageDir_ > 0 && along > c) Move(AddClamped(pos_, page_), TB_PAGEDOWN);
    }
    // Move notifies the parent, which may end the paging or destroy the control, so both are
    // checked before the timer is set again.
    if (drag_ == Drag::Page && GetSafeHwnd()) SetTimer(1, kRepeatMs);
}

void Trackbar::OnMouseMove(UINT, POINT point) {
    if (drag_ != Drag::Thumb) return;
    const int p = PosAt((Vertical() ? point.y : point.x) - grab_);
    // Moves too small to change the position send nothing.
    if (p == pos_) return;
    Move(p, TB_THUMBTRACK);
}

void Trackbar::OnLButtonUp(UINT, POINT) {
    if (drag_ == Drag::None) return;
    const Drag d = drag_;
    // Cleared before ReleaseCapture, so that OnCaptureChanged sees nothing to cancel. The copy in
    // d still tells below which kind of drag ended.
    drag_ = Drag::None;
    KillTimer(1);
    ReleaseCapture();
    Invalidate();
    // A thumb drag reports its final position and then the end; paging reports the end alone.
    if (d == Drag::Thumb) NotifyScroll(Vertical(), TB_THUMBPOSITION, UINT(pos_));
    NotifyScroll(Vertical(), TB_ENDTRACK, UINT(pos_));
}

void Trackbar::OnCaptureChanged(Wnd* newWnd) {
    if (newWnd == this || drag_ == Drag::None) return;
    // The position reached so far stays, and no end notice is sent. If the paging timer is
    // running, OnTimer stops it on its next tick.
    drag_ = Drag::None;
    Invalidate();
}

void Trackbar::OnKeyDown(UINT vk, UINT, UINT) {
    if (!IsWindowEnabled()) return;
    switch (vk) {
    case VK_UP:
    case VK_LEFT: Move(AddClamped(pos_, -int64_t(line_)), TB_LINEUP); break;
    case VK_DOWN:
    case VK_RIGHT: Move(AddClamped(pos_, line_), TB_LINEDOWN); break;
    case VK_PRIOR: Move(AddClamped(pos_, -int64_t(page_)), TB_PAGEUP); break;
    case VK_NEXT: Move(AddClamped(pos_, page_), TB_PAGEDOWN); break;
    case VK_HOME: Move(min_, TB_TOP); break;
    case VK_END: Move(max_, TB_BOTTOM); break;
    default: return;
    }
    // Remembers that a key moved the thumb. A held key repeats its key-down, and the key-up then
    // sends a single TB_ENDTRACK for the whole run.
    keyDown_ = true;
}

void Trackbar::OnKeyUp(UINT vk, UINT, UINT) {
    switch (vk) {
    case VK_UP:
    case VK_LEFT:
    case VK_DOWN:
    case VK_RIGHT:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END:
        if (!keyDown_) return;
        keyDown_ = false;
        NotifyScroll(Vertical(), TB_ENDTRACK, UINT(pos_));
        break;
    default: break;
    }
}

void Trackbar::OnSetFocus(Wnd*) { Invalidate(); }
void Trackbar::OnKillFocus(Wnd*) { Invalidate(); }

// ---- UpDown ----

UpDown::~UpDown() {
    // The edit's pointer is cleared if it still leads here; another up-down may have taken that
    // edit over since.
    if (buddy_ && buddy_->upDown_ == this) buddy_->upDown_ = nullptr;
}

// Links the two both ways, without ownership: the up-down writes its number into the edit, and the
// edit sends its arrow keys here. Null unlinks. Returns the previous buddy.
Edit* UpDown::SetBuddy(Edit* buddy) {
    Edit* old = buddy_;
    if (old && old->upDown_ == this) old->upDown_ = nullptr;
    buddy_ = buddy;
    if (buddy_) buddy_->upDown_ = this;
    return old;
}

// lower may be greater than upper. The up arrow then counts down, as Step takes its sign from the
// order of the two.
void UpDown::SetRange(int lower, int upper) {
    lower_ = Clamp16(lower);
    upper_ = Clamp16(upper);
}

void UpDown::GetRange(int* lower, int* upper) const {
    if (lower) *lower = lower_;
    if (upper) *upper = upper_;
}

int UpDown::SetPos(int pos) {
    const int old = pos_;
    // std::clamp needs its bounds in order, so the limits are sorted first to allow for a reversed
    // range.
    pos_ = std::clamp(Clamp16(pos), std::min(lower_, upper_), std::max(lower_, upper_));
    return old;
}

void UpDown::WriteBuddy() {
    if (!buddy_ || !(GetStyle() & UDS_SETBUDDYINT)) return;
    // A single-line buddy sends EN_CHANGE from its own SetWindowText, so the parent hears of the
    // new number that way too.
    buddy_->SetWindowText(std::to_string(pos_).c_str());
}

// One step for arrows and keys alike: 1 is towards upper, -1 towards lower. It takes in the
// buddy's number, asks the parent, moves, writes the number back and reports.
void UpDown::Step(int direction) {
    if (!IsWindowEnabled()) return;
    // With UDS_SETBUDDYINT the buddy's number is where a step starts.
    if (buddy_ && (GetStyle() & UDS_SETBUDDYINT)) {
        const CString t = buddy_->GetWindowText();
        char* end = nullptr;
        const long v = std::strtol(t.GetString(), &end, 10);
        // end equals the start when the text has no number, and the position then stays as it was.
        // Text such as "12ab" counts as 12, and SetPos brings a number outside the limits to the
        // nearest one.
        if (end != t.GetString()) SetPos(int(std::clamp<long>(v, -32768, 32767)));
    }
    // With limits 100 and 0 the up arrow gives -1, so it still moves towards upper.
    const int delta = (upper_ >= lower_ ? 1 : -1) * direction;
    NMUPDOWN nm;
    nm.hdr.code = UDN_DELTAPOS;
    nm.iPos = pos_;
    nm.iDelta = delta;
    // The parent may refuse the step by a non-zero answer, or change its size through nm.iDelta,
    // which is read again below.
    if (NotifyParent(&nm.hdr) != 0) return;
    const int lo = std::min(lower_, upper_), hi = std::max(lower_, upper_);
    int next = AddClamped(pos_, nm.iDelta);
    // In a range of 0 to 10, a step up from 10 gives 11, which becomes 0 with UDS_WRAP and 10
    // without it.
    if (next > hi) next = (GetStyle() & UDS_WRAP) ? lo : hi;
    if (next < lo) next = (GetStyle() & UDS_WRAP) ? hi : lo;
    const bool moved = next != pos_;
    pos_ = next;
    if (moved) WriteBuddy();
    // Sent even if the position is at its limit and did not change.
    NotifyScroll(!(GetStyle() & UDS_HORZ), SB_THUMBPOSITION, UINT(pos_));
}

// Marks the end of a step or of a run of repeated steps. Whoever calls Step follows it with this
// once the key or button is done.
void UpDown::EndStep() { NotifyScroll(!(GetStyle() & UDS_HORZ), SB_ENDSCROLL, UINT(pos_)); }

void UpDown::OnPaint(PaintContext& pc) {
    CDC dc;
    BeginDraw(dc, pc);
    RECT r;
    GetClientRect(&r);
    const bool horz = (GetStyle() & UDS_HORZ) != 0;
    // The upper arrow is the top (or right) half.
    RECT up = horz ? RECT{(r.left + r.right) / 2, r.top, r.right, r.bottom}
                   : RECT{r.left, r.top, r.right, (r.top + r.bottom) / 2};
    RECT down = horz ? RECT{r.left, r.top, (r.left + r.right) / 2, r.bottom}
                     : RECT{r.left, (r.top + r.bottom) / 2, r.right, r.bottom};
    const COLORREF glyph = IsWindowEnabled() ? kText : kGrayText;
    // 1 stands for the up half and -1 for the down half, the same values that pressed_ holds and
    // Step takes as its direction.
    for (int half : {1, -1}) {
        const RECT& b = half > 0 ? up : down;
        Fill(dc, b.left, b.top, b.right, b.bottom, kFace);
        if (pressed_ == half) Pressed(dc, b);
        else Raised(dc, b);
        Arrow(dc, b, horz ? (half > 0 ? 3 : 2) : (half > 0 ? 0 : 1), glyph);
    }
}

void UpDown::OnLButtonDown(UINT, POINT point) {
    if (!IsWindowEnabled()) return;
    RECT r;
    GetClientRect(&r);
    const bool horz = (GetStyle() & UDS_HORZ) != 0;
    // Must split the control as OnPaint draws it: the right or top half is up.
    pressed_ = horz ? (point.x >= (r.left + r.right) / 2 ? 1 : -1) : (point.y < (r.top + r.bottom) / 2 ? 1 : -1);
    SetCapture();
    Invalidate();
    Step(pressed_);
    // Step notifies the parent, and its handler may end the press or destroy the control. The
    // timer starts just when neither has happened.
    if (pressed_ && GetSafeHwnd()) SetTimer(1, kRepeatDelayMs);
}

void UpDown::OnTimer(UINT_PTR id) {
    if (id != 1) return;
    // A timer that outlives its press, as after a lost capture, is stopped here.
    if (!pressed_) {
        KillTimer(1);
        return;
    }
    Step(pressed_);
    if (pressed_ && GetSafeHwnd()) SetTimer(1, kRepeatMs);
}

void UpDown::OnLButtonUp(UINT, POINT) {
    if (!pressed_) return;
    // Cleared before ReleaseCapture, so that OnCaptureChanged returns without treating the release
    // as a loss.
    pressed_ = 0;
    KillTimer(1);
    ReleaseCapture();
    Invalidate();
    EndStep();
}

void UpDown::OnCaptureChanged(Wnd* newWnd) {
    if (newWnd == this || !pressed_) return;
    // Stops the repeated steps without calling EndStep.
    pressed_ = 0;
    Invalidate();
}

void UpDown::OnKeyDown(UINT vk, UINT, UINT) {
    if (!(GetStyle() & UDS_ARROWKEYS)) return;
    // A disabled control needs no check here, since Step returns at once for it.
    if (vk == VK_UP) Step(1);
    else if (vk == VK_DOWN) Step(-1);
}

void UpDown::OnKeyUp(UINT vk, UINT, UINT) {
    if ((GetStyle() & UDS_ARROWKEYS) && (vk == VK_UP || vk == VK_DOWN)) EndStep();
}

// Unlinks the buddy, so that its arrow keys no longer reach an up-down without a window.
void UpDown::OnDestroy() { SetBuddy(nullptr); }
