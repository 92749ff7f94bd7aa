// The standard window controls the panel uses: a push button, an edit box,
// a drop-down list combo box, a trackbar and an up-down (spin) control. They
// paint themselves in one fixed classic Windows look and take the mouse and
// the keys as their Win32 counterparts do.
//
// Notifications go the Win32 way, with MFC's reflection in front: a control
// first offers each notification to itself (OnReflectCommand,
// OnReflectNotify, OnReflectScroll, as ON_CONTROL_REFLECT and its kin do);
// when it does not take it, the parent gets it: WM_COMMAND codes through
// ControlParent::OnControlCommand, WM_NOTIFY through OnControlNotify, and
// WM_HSCROLL / WM_VSCROLL through the parent's OnHScroll / OnVScroll with
// the control as the scroll bar.
//
// The combo box's dropped list is a window of its own, a child of the
// window system's host window above everything else (Windows shows it as a
// top-level popup); it holds the mouse capture while it is open and closes
// on a choice, Escape, a click outside it or the loss of the focus.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/cstring.h"
#include "platform/win/win_defs.h"
#include "platform/win/window_system.h"
#include "platform/win/wnd.h"

class CDC;
class CFont;

// Control styles.
enum : DWORD {
    BS_PUSHBUTTON = 0x0000,
    BS_DEFPUSHBUTTON = 0x0001,
    BS_OWNERDRAW = 0x000B,
    ES_MULTILINE = 0x0004,
    ES_AUTOVSCROLL = 0x0040,
    ES_AUTOHSCROLL = 0x0080,
    ES_READONLY = 0x0800,
    ES_WANTRETURN = 0x1000,
    CBS_DROPDOWNLIST = 0x0003,
    TBS_AUTOTICKS = 0x0001,
    TBS_VERT = 0x0002,
    UDS_WRAP = 0x0001,
    UDS_SETBUDDYINT = 0x0002,
    UDS_ARROWKEYS = 0x0020,
    UDS_HORZ = 0x0040,
};

// WM_COMMAND notification codes.
enum : UINT {
    BN_CLICKED = 0,
    BN_SETFOCUS = 6,
    BN_KILLFOCUS = 7,
    EN_SETFOCUS = 0x0100,
    EN_KILLFOCUS = 0x0200,
    EN_CHANGE = 0x0300,
    CBN_SELCHANGE = 1,
    CBN_SETFOCUS = 3,
    CBN_KILLFOCUS = 4,
    CBN_DROPDOWN = 7,
    CBN_CLOSEUP = 8,
    CBN_SELENDOK = 9,
    CBN_SELENDCANCEL = 10,
};
// Return and Escape typed into a single-line edit box (one without
// ES_WANTRETURN): Windows leaves them to the dialog around the box; here the
// box tells its parent with these codes.
enum : UINT {
    EN_RETURN = 0x0F01,
    EN_ESCAPE = 0x0F02,
};

// Trackbar scroll codes (WM_HSCROLL / WM_VSCROLL).
enum : UINT {
    TB_LINEUP = 0,
    TB_LINEDOWN = 1,
    TB_PAGEUP = 2,
    TB_PAGEDOWN = 3,
    TB_THUMBPOSITION = 4,
    TB_THUMBTRACK = 5,
    TB_TOP = 6,
    TB_BOTTOM = 7,
    TB_ENDTRACK = 8,
};

constexpr int CB_ERR = -1;
constexpr int UDN_DELTAPOS = -722;
constexpr int UD_MAXVAL = 0x7FFF;
constexpr int UD_MINVAL = -UD_MAXVAL;

struct NMUPDOWN {
    NMHDR hdr;
    int iPos = 0;
    int iDelta = 0;
};

// What a parent window implements to hear its controls.
class ControlParent {
public:
    virtual ~ControlParent() = default;
    // WM_COMMAND from a control: its id and the notification code.
    virtual bool OnControlCommand(Wnd* control, UINT id, UINT code) {
        (void)control, (void)id, (void)code;
        return false;
    }
    // WM_NOTIFY; *result is the message's answer (for UDN_DELTAPOS non-zero
    // refuses the change).
    virtual bool OnControlNotify(Wnd* control, NMHDR* hdr, intptr_t* result) {
        (void)control, (void)hdr, (void)result;
        return false;
    }
};

// The classic colours the controls paint with (COLORREF).
namespace stdctl {
constexpr COLORREF kFace = RGB(212, 208, 200);
constexpr COLORREF kHighlight = RGB(255, 255, 255);
constexpr COLORREF kShadow = RGB(128, 128, 128);
constexpr COLORREF kDarkShadow = RGB(64, 64, 64);
constexpr COLORREF kWindow = RGB(255, 255, 255);
constexpr COLORREF kText = RGB(0, 0, 0);
constexpr COLORREF kGrayText = RGB(128, 128, 128);
constexpr COLORREF kSelection = RGB(10, 36, 106);
constexpr COLORREF kSelectionText = RGB(255, 255, 255);
// The font the controls use until WM_SETFONT gives them another:
// "MS Sans Serif" 8 points at 96 pixels per inch.
CFont& DefaultFont();
}  // namespace stdctl

class StdControl : public Wnd {
public:
    // WM_SETFONT; the font is not owned and must outlive the control (null:
    // the default font).
    void SetFont(CFont* font, bool redraw = true);
    CFont* GetFont() const;
    // WS_DISABLED: a disabled control takes no input and paints greyed.
    bool EnableWindow(bool enable = true);
    bool IsWindowEnabled() const { return (GetStyle() & WS_DISABLED) == 0; }

protected:
    // Reflected notifications; answer true to keep them from the parent.
    virtual bool OnReflectCommand(UINT code) {
        (void)code;
        return false;
    }
    virtual bool OnReflectNotify(NMHDR* hdr, intptr_t* result) {
        (void)hdr, (void)result;
        return false;
    }
    virtual bool OnReflectScroll(UINT code, UINT pos) {
        (void)code, (void)pos;
        return false;
    }

    void NotifyCommand(UINT code);
    // Answers the message's result (0 when no one handled it).
    intptr_t NotifyParent(NMHDR* hdr);
    void NotifyScroll(bool vertical, UINT code, UINT pos);
    // A context over the window's pixels with its client (0, 0) at the
    // logical origin, cut to the area being painted, the font selected.
    void BeginDraw(CDC& dc, PaintContext& pc) const;

private:
    CFont* font_ = nullptr;
};

// A push button (BS_PUSHBUTTON): pressed by the left button or the space
// bar, BN_CLICKED on a release over the button (the mouse) or of the space
// bar; while the mouse holds it, it shows pressed only with the pointer
// over it.
class Button : public StdControl {
public:
    bool IsPushed() const { return pushed_; }

    void OnPaint(PaintContext& pc) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
    void OnKeyUp(UINT vk, UINT repeat, UINT flags) override;
    void OnSetFocus(Wnd* oldWnd) override;
    void OnKillFocus(Wnd* newWnd) override;
    void OnCaptureChanged(Wnd* newWnd) override;

private:
    void SetPushed(bool pushed);
    bool tracking_ = false;  // the mouse holds the button
    bool spacePressed_ = false;
    bool pushed_ = false;
};

class UpDown;

// An edit box: one line (ES_AUTOHSCROLL scrolls it sideways) or several
// (ES_MULTILINE), with a caret, a selection made by the mouse (press and
// drag, Shift+click) and the keys (arrows, Home, End, with Shift), editing
// keys (Backspace, Delete), Ctrl+C / Ctrl+X / Ctrl+V / Ctrl+A through a
// clipboard of the process, and ES_READONLY. EN_CHANGE follows every
// change of the text, also by SetWindowText of a single-line box (as in
// Windows); EN_SETFOCUS and EN_KILLFOCUS follow the focus.
class Edit : public StdControl {
public:
    // The most characters a box holds (EM_LIMITTEXT's default).
    static constexpr int kDefaultLimit = 30000;

    void SetWindowText(const char* text);
    // EM_SETSEL: start -1 removes the selection; end -1 is the end of the
    // text. The caret goes to `end`.
    void SetSel(int start, int end, bool noScroll = false);
    void GetSel(int* start, int* end) const;
    CString GetSelText() const;
    void ReplaceSel(const char* text);
    void SetReadOnly(bool readOnly = true);
    bool IsReadOnly() const { return (GetStyle() & ES_READONLY) != 0; }
    void SetMargins(int left, int right);
    void SetLimitText(int limit);
    // EM_SCROLLCARET.
    void ScrollCaret();
    int CaretIndex() const { return caret_; }
    int FirstVisibleChar() const { return scrollX_; }
    // Copy, cut and paste through the process's clipboard.
    void Copy();
    void Cut();
    void Paste();
    static const CString& Clipboard();
    static void SetClipboard(const CString& text);

    void OnPaint(PaintContext& pc) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    void OnSetFocus(Wnd* oldWnd) override;
    void OnKillFocus(Wnd* newWnd) override;
    void OnCaptureChanged(Wnd* newWnd) override;

private:
    friend class UpDown;
    bool Multiline() const { return (GetStyle() & ES_MULTILINE) != 0; }
    std::string Text() const;
    void SetTextInternal(const std::string& text, int caret);
    void InsertText(const std::string& s);
    void DeleteSelection();
    bool HasSelection() const { return anchor_ != caret_; }
    void MoveCaret(int to, bool extend);
    // Line starts of the text (multi-line: one per line).
    std::vector<int> LineStarts() const;
    int LineOf(int index) const;
    int IndexAt(POINT p) const;
    int XOf(int index) const;  // pixels from the line's start
    // Text is measured by summing the characters' advances (the text layer
    // does not kern), so that every measure is linear in the text.
    int CharWidth(unsigned char c) const;
    int WidthBetween(int from, int to) const;  // on one line
    int LineHeight() const;
    void Changed();

    int anchor_ = 0, caret_ = 0;
    int scrollX_ = 0;     // single line: first visible character
    int firstLine_ = 0;   // multi-line: first visible line
    int marginLeft_ = 1, marginRight_ = 1;
    int limit_ = kDefaultLimit;
    bool selecting_ = false;
    UpDown* upDown_ = nullptr;  // the up-down control this box is the buddy of
    mutable const CFont* widthsFont_ = nullptr;
    mutable int widths_[256] = {};
};

class ComboDropList;

// A drop-down list combo box (CBS_DROPDOWNLIST). The height it is created or
// placed with is the height with its list dropped, as in Windows; the window
// itself is only the selection field, ItemHeight() + 6 pixels tall. A click
// on the field drops the list (CBN_DROPDOWN), or closes it when it is down.
// Closed, Up/Down/Home/End/PgUp/PgDn and the wheel change the selection at
// once (CBN_SELCHANGE), and a typed character selects the next item that
// begins with it (in any case); F4 and Alt+Down drop the list. In the dropped list
// the hot item follows the mouse and the arrow keys; a click or Return
// chooses it (CBN_SELCHANGE when it differs, CBN_SELENDOK, CBN_CLOSEUP),
// Escape or a click outside closes it unchanged (CBN_SELENDCANCEL,
// CBN_CLOSEUP).
class ComboBox : public StdControl {
public:
    ComboBox();
    ~ComboBox() override;

    // The rectangle's height is the dropped height.
    bool Create(DWORD style, const RECT& rect, Wnd* parent, UINT id);
    // As Wnd's, with cy the dropped height.
    bool SetWindowPos(const Wnd* insertAfter, int x, int y, int cx, int cy, UINT flags);

    void ResetContent();
    int AddString(const char* text);
    int GetCount() const { return int(items_.size()); }
    bool SetItemData(int index, intptr_t data);
    intptr_t GetItemData(int index) const;
    int SetCurSel(int index);
    int GetCurSel() const { return cur_; }
    CString GetLBText(int index) const;
    int ItemHeight() const;
    int FieldHeight() const { return ItemHeight() + 6; }
    int DroppedHeight() const { return droppedHeight_; }

    void ShowDropDown(bool show = true);
    bool GetDroppedState() const;
    // The dropped list while it is open (for tests), else null.
    Wnd* DropList() const;

    void OnPaint(PaintContext& pc) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    bool OnMouseWheel(UINT flags, short delta, POINT screenPoint) override;
    void OnSetFocus(Wnd* oldWnd) override;
    void OnKillFocus(Wnd* newWnd) override;
    void OnDestroy() override;

private:
    friend class ComboDropList;
    struct Item {
        CString text;
        intptr_t data = 0;
    };
    // A choice made by the user: selection and notifications.
    void UserSelect(int index);
    void CloseList(bool accept);

    std::vector<Item> items_;
    int cur_ = -1;
    int droppedHeight_ = 0;
    std::unique_ptr<ComboDropList> list_;
};

// A trackbar (msctls_trackbar32), horizontal or TBS_VERT; on a vertical one
// the minimum is at the top. The thumb is dragged (TB_THUMBTRACK on each
// move, TB_THUMBPOSITION and TB_ENDTRACK on release); a press on the
// channel beside it pages towards the press (TB_PAGEUP / TB_PAGEDOWN, then
// TB_ENDTRACK on release), again and again while held (after
// kRepeatDelayMs, every kRepeatMs) until the thumb reaches the pointer; the
// arrows step a line, PgUp/PgDn a page, Home
// and End go to the ends (TB_TOP / TB_BOTTOM), each key-down followed by
// TB_ENDTRACK on its key-up. Notifications go as WM_VSCROLL from a vertical
// trackbar, WM_HSCROLL from a horizontal one.
class Trackbar : public StdControl {
public:
    // Thumb size across and along the channel, and the room at each end.
    static constexpr int kThumbAlong = 11;
    static constexpr int kThumbAcross = 21;
    static constexpr int kEndMargin = 8;
    static constexpr UINT kRepeatDelayMs = 500;
    static constexpr UINT kRepeatMs = 100;

    void SetRange(int minPos, int maxPos, bool redraw = false);
    void SetRangeMin(int minPos, bool redraw = false);
    void SetRangeMax(int maxPos, bool redraw = false);
    int GetRangeMin() const { return min_; }
    int GetRangeMax() const { return max_; }
    void SetPos(int pos);
    int GetPos() const { return pos_; }
    void SetTicFreq(int freq);
    void SetPageSize(int size) { page_ = size; }
    int GetPageSize() const { return page_; }
    void SetLineSize(int size) { line_ = size; }
    // Where the thumb's centre is along the channel for a position, in
    // client pixels, and the position nearest a pixel.
    int PixelOf(int pos) const;
    int PosAt(int pixel) const;

    void OnPaint(PaintContext& pc) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
    void OnKeyUp(UINT vk, UINT repeat, UINT flags) override;
    void OnSetFocus(Wnd* oldWnd) override;
    void OnKillFocus(Wnd* newWnd) override;
    void OnCaptureChanged(Wnd* newWnd) override;
    void OnTimer(UINT_PTR id) override;

private:
    bool Vertical() const { return (GetStyle() & TBS_VERT) != 0; }
    RECT ThumbRect() const;
    int Length() const;  // client length along the channel
    void Move(int pos, UINT code);

    int min_ = 0, max_ = 100, pos_ = 0;
    int page_ = 20, line_ = 1, ticFreq_ = 1;
    enum class Drag { None, Thumb, Page } drag_ = Drag::None;
    int grab_ = 0;
    int pageDir_ = 0;  // paging while held: -1 up, +1 down
    bool keyDown_ = false;
};

// An up-down control (msctls_updown32), vertical unless UDS_HORZ: the upper
// (right) arrow goes towards the upper limit. A press on an arrow asks the
// parent with UDN_DELTAPOS (a non-zero answer refuses), moves the position
// (clamped, or wrapping with UDS_WRAP), writes it into the buddy with
// UDS_SETBUDDYINT and sends WM_VSCROLL (WM_HSCROLL) SB_THUMBPOSITION; held,
// the arrow steps again after kRepeatDelayMs and then every kRepeatMs; the
// release sends SB_ENDSCROLL. With UDS_ARROWKEYS the Up and Down keys in the
// control or its buddy edit box do the same.
class UpDown : public StdControl {
public:
    static constexpr UINT kRepeatDelayMs = 500;
    static constexpr UINT kRepeatMs = 100;

    ~UpDown() override;

    // UDM_SETBUDDY: the edit box (not owned) answers the previous one.
    Edit* SetBuddy(Edit* buddy);
    Edit* GetBuddy() const { return buddy_; }
    // UDM_SETRANGE (each limit cut to 16 bits, as the message carries them).
    void SetRange(int lower, int upper);
    void GetRange(int* lower, int* upper) const;
    // UDM_SETPOS (16 bits); answers the previous position.
    int SetPos(int pos);
    int GetPos() const { return pos_; }

    void OnPaint(PaintContext& pc) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
    void OnKeyUp(UINT vk, UINT repeat, UINT flags) override;
    void OnCaptureChanged(Wnd* newWnd) override;
    void OnTimer(UINT_PTR id) override;
    void OnDestroy() override;

private:
    friend class Edit;
    // One step towards the upper (+1) or lower (-1) limit.
    void Step(int direction);
    void EndStep();
    void WriteBuddy();

    Edit* buddy_ = nullptr;
    int lower_ = 0, upper_ = 100, pos_ = 0;
    int pressed_ = 0;  // +1 upper arrow held, -1 lower, 0 none
};
