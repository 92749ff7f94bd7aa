// The standard controls driven through the headless presenter as a user
// would drive them in Windows, with the notifications their parent hears,
// and their look.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/controls/std_controls.h"
#include "platform/win/headless.h"
#include "tests/platform/gfx/support/golden.h"

namespace {

// A parent that writes every notification it hears to a log.
class Host : public Wnd, public ControlParent {
public:
    std::vector<std::string> log;
    // Handed back as the result of UDN_DELTAPOS; anything but 0 refuses the step.
    intptr_t deltaAnswer = 0;

    bool OnControlCommand(Wnd*, UINT id, UINT code) override {
        log.push_back("cmd " + std::to_string(id) + " " + std::to_string(code));
        return true;
    }
    // Logs the up-down's question with the position before the step and the step itself. NMUPDOWN
    // begins with its NMHDR, which makes the cast valid once the code is known. Other
    // notifications are accepted without a line.
    bool OnControlNotify(Wnd*, NMHDR* hdr, intptr_t* result) override {
        if (hdr->code == UDN_DELTAPOS) {
            auto* nm = reinterpret_cast<NMUPDOWN*>(hdr);
            log.push_back("delta " + std::to_string(nm->iPos) + " " + std::to_string(nm->iDelta));
            *result = deltaAnswer;
        }
        return true;
    }
    // "v" or "h" tells which handler was called; the numbers are the code and the position.
    void OnVScroll(UINT code, UINT pos, Wnd*) override {
        log.push_back("v " + std::to_string(code) + " " + std::to_string(pos));
    }
    void OnHScroll(UINT code, UINT pos, Wnd*) override {
        log.push_back("h " + std::to_string(code) + " " + std::to_string(pos));
    }
    void OnPaint(PaintContext& pc) override {
        for (int y = pc.clip.top; y < pc.clip.bottom; ++y)
            for (int x = pc.clip.left; x < pc.clip.right; ++x) pc.surface.SetPixel(x, y, 0xD4D0C8);
    }
    // Empties the log as it returns it, so each check covers what happened since the previous one.
    // Tests also call it just to drop lines they do not care about.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
};

using Lines = std::vector<std::string>;

// The host fills the whole 240 by 200 surface, so its coordinates and the driver's are the same.
// Controls are locals of the tests, or a member of a derived fixture, and so are destroyed before
// the host and the system.
class StdControls : public ::testing::Test {
protected:
    StdControls() : system(240, 200), driver(system) {
        host.Create("host", "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 240, 200}, &system.Desktop(), 0);
    }
    WindowSystem system;
    HeadlessDriver driver;
    Host host;
};

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

// The first click also brings the focus, hence the two codes; later clicks send just BN_CLICKED
// because the button still has it. With the space bar the click comes when the key goes up.
TEST_F(StdControls, ButtonClicksOnReleaseOverItAndOnTheSpaceBar) {
    Button b;
    ASSERT_TRUE(b.Create("BUTTON", "OK", kChild, RECT{10, 10, 70, 33}, &host, 1));
    driver.Click(20, 20);
    EXPECT_EQ(host.Take(), (Lines{"cmd 1 6", "cmd 1 0"}));  // BN_SETFOCUS, BN_CLICKED

    // Dragged off and released outside: no click; back over it: a click.
    driver.MouseDown(20, 20);
    // The button pops up while the pointer is off it but keeps following the mouse, so coming back
    // pushes it in again.
    driver.MouseMove(100, 100);
    EXPECT_FALSE(b.IsPushed());
    driver.MouseUp(100, 100);
    EXPECT_TRUE(host.Take().empty());
    driver.MouseDown(20, 20);
    driver.MouseMove(100, 100);
    driver.MouseMove(30, 25);
    EXPECT_TRUE(b.IsPushed());
    driver.MouseUp(30, 25);
    EXPECT_EQ(host.Take(), (Lines{"cmd 1 0"}));

    driver.KeyDown(VK_SPACE);
    EXPECT_TRUE(b.IsPushed());
    driver.KeyDown(VK_SPACE);  // auto-repeat does not click
    EXPECT_TRUE(host.Take().empty());
    driver.KeyUp(VK_SPACE);
    EXPECT_EQ(host.Take(), (Lines{"cmd 1 0"}));

    b.EnableWindow(false);
    // Drops whatever disabling itself has reported, so that the check below covers the click and
    // the key alone.
    host.Take();
    driver.Click(20, 20);
    driver.Key(VK_SPACE);
    EXPECT_TRUE(host.Take().empty());
}

// The text goes from "hello" to "help", "hel", "el" and "elel". Each step builds on the caret and
// selection left by the one before, so the steps cannot be reordered.
TEST_F(StdControls, EditTypesSelectsCopiesAndTellsItsParent) {
    Edit e;
    ASSERT_TRUE(e.Create("EDIT", "", kChild | WS_BORDER | ES_AUTOHSCROLL, RECT{10, 10, 110, 30}, &host, 1));
    e.SetFocus();
    EXPECT_EQ(host.Take(), (Lines{"cmd 1 256"}));  // EN_SETFOCUS
    for (char c : std::string("hello")) driver.Char(UINT(c));
    EXPECT_EQ(e.GetWindowText(), "hello");
    EXPECT_EQ(host.Take().size(), 5u);  // one EN_CHANGE per character

    // Shift+Left twice selects "lo"; typing replaces it.
    driver.KeyDown(VK_SHIFT);
    driver.Key(VK_LEFT);
    driver.Key(VK_LEFT);
    driver.KeyUp(VK_SHIFT);
    EXPECT_EQ(e.GetSelText(), "lo");
    driver.Char('p');
    EXPECT_EQ(e.GetWindowText(), "help");
    driver.Char(VK_BACK);
    driver.Key(VK_HOME);
    // From Home, Delete takes the character after the caret, so "hel" becomes "el".
    driver.Key(VK_DELETE);
    EXPECT_EQ(e.GetWindowText(), "el");

    // Ctrl+A, Ctrl+C, End, Ctrl+V: copy and paste within the process.
    driver.Char(1);
    driver.Char(3);
    // Ends the selection made by Ctrl+A; otherwise the paste would replace it and the text would
    // stay "el".
    driver.Key(VK_END);
    driver.Char(22);
    EXPECT_EQ(e.GetWindowText(), "elel");
    host.Take();

    // Return and Escape are told, not inserted; Tab is neither.
    driver.Char(VK_RETURN);
    driver.Char(27);
    driver.Char(VK_TAB);
    // 3841 reports Return and 3842 Escape, codes of this control's own. Tab sends neither code and
    // leaves the text alone.
    EXPECT_EQ(host.Take(), (Lines{"cmd 1 3841", "cmd 1 3842"}));
    EXPECT_EQ(e.GetWindowText(), "elel");

    // A read-only box keeps its text but still selects.
    e.SetReadOnly(true);
    driver.Char('x');
    driver.Char(VK_BACK);
    EXPECT_EQ(e.GetWindowText(), "elel");

    host.SetFocus();
    EXPECT_EQ(host.Take(), (Lines{"cmd 1 512"}));  // EN_KILLFOCUS
}

// The text starts at x 10 + 1 + 1 = 12, and 200 lies past its end, so the drag selects all 8
// characters. The click at 12 puts the caret before the first one and clears the selection.
TEST_F(StdControls, EditSelectsWithTheMouse) {
    Edit e;
    ASSERT_TRUE(e.Create("EDIT", "", kChild | WS_BORDER | ES_AUTOHSCROLL, RECT{10, 10, 210, 30}, &host, 1));
    e.SetWindowText("abcdefgh");
    EXPECT_EQ(host.Take(), (Lines{"cmd 1 768"}));  // a single-line box tells of SetWindowText
    // The client starts one pixel in (the border), the text one more (the margin).
    driver.Drag(12, 20, 200, 20);
    int s = -1, end = -1;
    e.GetSel(&s, &end);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(end, 8);
    driver.Click(12, 20);
    e.GetSel(&s, &end);
    EXPECT_EQ(s, end);
    EXPECT_EQ(e.CaretIndex(), 0);
}

// Return is stored as two characters, so "a", Return, "b" leaves the caret at index 4. Up keeps
// the column and lands after the "a", index 1, where Backspace removes it.
TEST_F(StdControls, MultilineEditWantsReturn) {
    Edit e;
    ASSERT_TRUE(e.Create("EDIT", "", kChild | WS_BORDER | ES_MULTILINE | ES_WANTRETURN, RECT{10, 10, 110, 60}, &host, 1));
    e.SetFocus();
    driver.Char('a');
    driver.Char(VK_RETURN);
    driver.Char('b');
    EXPECT_EQ(e.GetWindowText(), "a\r\nb");
    driver.Key(VK_UP);
    EXPECT_EQ(e.CaretIndex(), 1);
    driver.Char(VK_BACK);
    EXPECT_EQ(e.GetWindowText(), "\r\nb");
}

// The base class has made the host by the time the combo box is created in it. Selection 0 is the
// start that the tests count from.
class ComboTest : public StdControls {
protected:
    ComboTest() {
        combo.Create(kChild | WS_VSCROLL | CBS_DROPDOWNLIST, RECT{10, 10, 110, 110}, &host, 33);
        for (const char* t : {"Sine", "Saw", "Square", "Noise"}) combo.AddString(t);
        combo.SetCurSel(0);
    }
    // The middle of a row in screen coordinates: the list's top, 1 px of border, the rows before
    // it and half a row. The list window must exist when this is called.
    int Row(int index) const {
        RECT r;
        combo.DropList()->GetWindowRect(&r);
        return r.top + 1 + index * combo.ItemHeight() + combo.ItemHeight() / 2;
    }
    ComboBox combo;
};

// The height of 100 given to Create is not the height of the window, which is just the field. The
// list is a child of the desktop, so the host does not clip it. Codes on choosing: 1
// CBN_SELCHANGE, 9 CBN_SELENDOK, 8 CBN_CLOSEUP; on leaving, 10 CBN_SELENDCANCEL and 8.
TEST_F(ComboTest, ChoosingFromTheDroppedListSelectsAndNotifies) {
    RECT w;
    combo.GetWindowRect(&w);
    EXPECT_EQ(w.bottom - w.top, combo.FieldHeight());  // the window is only the field
    EXPECT_FALSE(combo.GetStyle() & WS_VSCROLL) << "the scroll bar is the list's";
    driver.Click(50, 15);
    ASSERT_TRUE(combo.GetDroppedState());
    EXPECT_EQ(combo.DropList()->GetParent(), &system.Desktop());
    EXPECT_EQ(host.Take(), (Lines{"cmd 33 3", "cmd 33 7"}));  // CBN_SETFOCUS, CBN_DROPDOWN
    driver.MouseMove(50, Row(2));
    driver.Click(50, Row(2));
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(combo.GetCurSel(), 2);
    EXPECT_EQ(host.Take(), (Lines{"cmd 33 1", "cmd 33 9", "cmd 33 8"}));

    // Escape and a click outside close it unchanged.
    driver.Click(50, 15);
    // Moves the mark in the list but chooses nothing: the expected log has no code 1, and the
    // selection is still 2 after Escape.
    driver.Key(VK_DOWN);
    driver.Key(VK_ESCAPE);
    EXPECT_EQ(combo.GetCurSel(), 2);
    driver.Click(50, 15);
    // A point on the host, clear of both the field and the list.
    driver.Click(200, 180);
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(combo.GetCurSel(), 2);
    EXPECT_EQ(host.Take(), (Lines{"cmd 33 7", "cmd 33 10", "cmd 33 8", "cmd 33 7", "cmd 33 10", "cmd 33 8"}));

    // Keys in the dropped list, Return chooses.
    driver.Click(50, 15);
    // The mark starts from the current selection, 2, so one step down and Return give 3.
    driver.Key(VK_DOWN);
    driver.Key(VK_RETURN);
    EXPECT_EQ(combo.GetCurSel(), 3);
    host.Take();
    // The loss of the focus closes it.
    driver.Click(50, 15);
    host.SetFocus();
    EXPECT_FALSE(combo.GetDroppedState());
}

// A letter goes to the next string that starts with it, in either case, and wraps: from Sine, "s"
// finds Saw, then Square, then Sine again past Noise. "x" matches nothing and changes nothing. One
// wheel notch moves one row, and the ends hold.
TEST_F(ComboTest, KeysAndWheelChangeAClosedBox) {
    combo.SetFocus();
    host.Take();
    struct Step {
        UINT key;
        int wheel;
        int expected;
    };
    // key 0: the wheel; a letter key: that character typed.
    const Step steps[] = {{VK_DOWN, 0, 1}, {VK_END, 0, 3}, {VK_DOWN, 0, 3}, {VK_HOME, 0, 0}, {VK_UP, 0, 0},
                          {0, -120, 1},    {0, 120, 0},    {'s', 0, 1},     {'S', 0, 2},     {'s', 0, 0},
                          {'n', 0, 3},     {'x', 0, 3}};
    int changes = 0;
    int previous = 0;
    for (const Step& s : steps) {
        // The key codes for the arrows, Home and End are all below 'A' (65), so this one test
        // tells letters from keys.
        if (s.key >= 'A') driver.Char(s.key);
        else if (s.key) driver.Key(s.key);
        else driver.Wheel(50, 15, s.wheel);
        EXPECT_EQ(combo.GetCurSel(), s.expected);
        if (s.expected != previous) ++changes;
        previous = s.expected;
    }
    // CBN_SELCHANGE for each change only.
    EXPECT_EQ(host.Take(), Lines(size_t(changes), "cmd 33 1"));
}

// The control is 116 px high, and a margin of 8 at each end leaves 100 for positions 0..100. So a
// drag of 20 px up in two moves reports 40 and 30 with code 5, then 4 on release and 8 at the end.
// Up lowers the position.
TEST_F(StdControls, VerticalTrackbarDragsPagesAndSteps) {
    Trackbar t;
    ASSERT_TRUE(t.Create("msctls_trackbar32", "", kChild | TBS_VERT | TBS_AUTOTICKS, RECT{10, 10, 40, 126}, &host, 33));
    t.SetRange(0, 100);
    t.SetPos(50);
    // 100 pixels of channel between the end margins: a pixel per position.
    EXPECT_EQ(t.PixelOf(0), Trackbar::kEndMargin);
    EXPECT_EQ(t.PixelOf(100), 116 - Trackbar::kEndMargin);
    // PixelOf counts from the control's top, which is at 10 in the host.
    const int thumbY = 10 + t.PixelOf(50);
    driver.Drag(20, thumbY, 20, thumbY - 20, 2);
    EXPECT_EQ(t.GetPos(), 30);
    EXPECT_EQ(host.Take(), (Lines{"v 5 40", "v 5 30", "v 4 30", "v 8 30"}));

    // A press below the thumb pages down, and again while held until the
    // thumb reaches the pointer; the keys step.
    driver.Click(20, 120);
    // Nobody has set a page size; a page here is 20.
    EXPECT_EQ(t.GetPos(), 50);
    EXPECT_EQ(host.Take(), (Lines{"v 3 50", "v 8 50"}));
    // The press pages at once, from 50 to 70, then waits for the delay. One millisecond before its
    // end nothing has moved; after it the position becomes 90 and stays there, because another
    // page would pass the pointer at 95.
    driver.MouseDown(20, 10 + t.PixelOf(95));
    driver.AdvanceClock(Trackbar::kRepeatDelayMs - 1);
    EXPECT_EQ(t.GetPos(), 70);
    driver.AdvanceClock(1 + 5 * Trackbar::kRepeatMs);
    EXPECT_EQ(t.GetPos(), 90) << "no page past the pointer";
    driver.MouseUp(20, 10 + t.PixelOf(95));
    EXPECT_EQ(host.Take(), (Lines{"v 3 70", "v 3 90", "v 8 90"}));
    t.SetPos(50);
    const struct {
        UINT key;
        UINT code;
        int pos;
    } keys[] = {{VK_UP, TB_LINEUP, 49}, {VK_DOWN, TB_LINEDOWN, 50}, {VK_PRIOR, TB_PAGEUP, 30},
                {VK_NEXT, TB_PAGEDOWN, 50}, {VK_HOME, TB_TOP, 0}, {VK_END, TB_BOTTOM, 100}};
    // Each key sends its own code with the new position and then 8 with the same one. The
    // positions follow on from each other, so the order of the table matters.
    for (const auto& k : keys) {
        driver.Key(k.key);
        EXPECT_EQ(host.Take(), (Lines{"v " + std::to_string(k.code) + " " + std::to_string(k.pos),
                                      "v 8 " + std::to_string(k.pos)}));
    }
}

// The up-down asks first with UDN_DELTAPOS, then writes the buddy's text, which gives "cmd 1 768",
// and then reports 4 with the new position and 8 at the end.
TEST_F(StdControls, UpDownStepsItsBuddyWithinItsRange) {
    Edit buddy;
    UpDown spin;
    ASSERT_TRUE(buddy.Create("EDIT", "", kChild | WS_BORDER, RECT{10, 10, 60, 30}, &host, 1));
    ASSERT_TRUE(spin.Create("msctls_updown32", "", kChild | UDS_SETBUDDYINT | UDS_ARROWKEYS, RECT{60, 10, 78, 30},
                            &host, 1023));
    spin.SetBuddy(&buddy);
    spin.SetRange(0, 127);
    spin.SetPos(126);
    buddy.SetWindowText("126");
    host.Take();

    driver.Click(69, 12);  // the upper arrow
    EXPECT_EQ(buddy.GetWindowText(), "127");
    // At the limit it still asks and reports, but the text is not written again, so there is no
    // second 768.
    driver.Click(69, 12);  // stays at the limit
    EXPECT_EQ(spin.GetPos(), 127);
    EXPECT_EQ(host.Take(), (Lines{"delta 126 1", "cmd 1 768", "v 4 127", "v 8 127", "delta 127 1", "v 4 127", "v 8 127"}));

    // The arrow keys in the buddy step it too; the number typed there is the start.
    buddy.SetWindowText("40");
    buddy.SetFocus();
    host.Take();
    driver.Key(VK_DOWN);
    EXPECT_EQ(buddy.GetWindowText(), "39");
    host.Take();

    // A refused change moves nothing.
    host.deltaAnswer = 1;
    driver.Click(69, 28);
    EXPECT_EQ(buddy.GetWindowText(), "39");
    EXPECT_EQ(host.Take(), (Lines{"delta 39 -1", "v 8 39"}));

    // Held, the arrow repeats after a delay.
    host.deltaAnswer = 0;
    // The press steps at once, the end of the delay steps again, and two repeats follow: 39 goes
    // to 38, 37, 36 and 35.
    driver.MouseDown(69, 28);
    driver.AdvanceClock(UpDown::kRepeatDelayMs + 2 * UpDown::kRepeatMs);
    driver.MouseUp(69, 28);
    EXPECT_EQ(buddy.GetWindowText(), "35");
    // Shows that the release has stopped the repeat.
    driver.AdvanceClock(1000);
    EXPECT_EQ(buddy.GetWindowText(), "35");

    // Disabled, the arrows do nothing.
    spin.EnableWindow(false);
    driver.Click(69, 12);
    EXPECT_EQ(buddy.GetWindowText(), "35");
}

// The range spans all of int, so differences and steps do not fit in an int and must be worked out
// wider or held. From INT32_MAX, three pages of INT32_MAX give 0, then -INT32_MAX, then INT32_MIN,
// where it is held.
TEST_F(StdControls, ExtremeRangesAndEmptyListsStayInBounds) {
    Trackbar t;
    ASSERT_TRUE(t.Create("msctls_trackbar32", "", kChild, RECT{10, 10, 110, 40}, &host, 1));
    t.SetRange(INT32_MIN, INT32_MAX);
    t.SetPageSize(INT32_MAX);
    t.SetPos(INT32_MAX);
    t.SetFocus();
    driver.Key(VK_NEXT);
    EXPECT_EQ(t.GetPos(), INT32_MAX);
    for (int i = 0; i < 3; ++i) driver.Key(VK_PRIOR);
    EXPECT_EQ(t.GetPos(), INT32_MIN);
    // Grabs the thumb at the left end and lets go far beyond the control; the position stops at
    // the maximum.
    driver.Drag(10 + t.PixelOf(INT32_MIN), 20, 300, 20);
    EXPECT_EQ(t.GetPos(), INT32_MAX);
    // A range of one value has no width to divide by; a click must leave the position at 5.
    t.SetRange(5, 5);
    driver.Click(60, 20);
    EXPECT_EQ(t.GetPos(), 5);

    UpDown u;
    ASSERT_TRUE(u.Create("msctls_updown32", "", kChild, RECT{120, 10, 138, 30}, &host, 2));
    u.SetRange(-100000, 100000);  // 16 bits, as the message carries them
    int lo = 0, hi = 0;
    u.GetRange(&lo, &hi);
    EXPECT_EQ(lo, -32768);
    EXPECT_EQ(hi, 32767);

    ComboBox empty;
    ASSERT_TRUE(empty.Create(kChild | CBS_DROPDOWNLIST, RECT{10, 60, 100, 62}, &host, 3));
    // With no strings, opening the list, moving in it and choosing leave the selection at CB_ERR.
    // Indexes outside the list give CB_ERR or an empty text.
    driver.Click(50, 65);
    driver.Key(VK_DOWN);
    driver.Key(VK_RETURN);
    EXPECT_EQ(empty.GetCurSel(), CB_ERR);
    EXPECT_EQ(empty.SetCurSel(7), CB_ERR);
    EXPECT_EQ(empty.GetItemData(-1), intptr_t(CB_ERR));
    EXPECT_EQ(empty.GetLBText(3), "");

    Edit e;
    ASSERT_TRUE(e.Create("EDIT", "", kChild, RECT{10, 100, 60, 120}, &host, 4));
    e.SetLimitText(3);
    e.SetFocus();
    for (char c : std::string("abcdef")) driver.Char(UINT(c));
    EXPECT_EQ(e.GetWindowText(), "abc");
    // The first call alone could leave text selected. After the second, Backspace removes just the
    // "c", which shows that nothing was selected.
    e.SetSel(-5, 99);
    e.SetSel(99, -7);  // both held to the text: the caret at its end
    driver.Char(VK_BACK);
    EXPECT_EQ(e.GetWindowText(), "ab");

    // A text far wider than the box scrolls to show the caret, and back.
    e.ModifyStyle(0, ES_AUTOHSCROLL);
    // The limit of 3 from above would still hold for typing, so it is raised first. The text is
    // one short of the new limit, and the "x" fills it exactly.
    e.SetLimitText(Edit::kDefaultLimit);
    e.SetWindowText(std::string(Edit::kDefaultLimit - 1, 'W').c_str());
    driver.Key(VK_END);
    driver.Char('x');
    EXPECT_EQ(e.GetWindowText().GetLength(), Edit::kDefaultLimit);
    EXPECT_GT(e.FirstVisibleChar(), Edit::kDefaultLimit - 20);
    // The click must count from the first visible character; counted from the start of the text it
    // would give an index of a few characters.
    driver.Click(30, 110);
    EXPECT_GT(e.CaretIndex(), Edit::kDefaultLimit - 20);
    driver.Key(VK_HOME);
    EXPECT_EQ(e.FirstVisibleChar(), 0);
}

// All the looks go into one picture, so a change to any of these controls alters it. The closed
// box c1 is given a rectangle that reaches down over the trackbars, but its window is just the
// field and covers neither of them.
TEST_F(StdControls, LookOfEachControl) {
    Button b1, b2;
    b1.Create("BUTTON", "Normal", kChild, RECT{8, 8, 78, 31}, &host, 1);
    b2.Create("BUTTON", "Default", kChild | BS_DEFPUSHBUTTON, RECT{86, 8, 156, 31}, &host, 2);
    Edit e;
    e.Create("EDIT", "", kChild | WS_BORDER | ES_AUTOHSCROLL, RECT{8, 40, 108, 60}, &host, 3);
    e.SetWindowText("Cutoff 440");
    ComboBox c1, c2;
    c1.Create(kChild | CBS_DROPDOWNLIST, RECT{8, 70, 98, 170}, &host, 33);
    c2.Create(kChild | CBS_DROPDOWNLIST, RECT{120, 70, 210, 170}, &host, 34);
    for (ComboBox* c : {&c1, &c2})
        for (const char* t : {"Sine", "Saw", "Square"}) c->AddString(t);
    c1.SetCurSel(1);
    c2.SetCurSel(0);
    Trackbar t;
    t.Create("msctls_trackbar32", "", kChild | TBS_VERT | TBS_AUTOTICKS, RECT{8, 100, 38, 156}, &host, 35);
    t.SetTicFreq(10);
    t.SetPos(25);
    Trackbar th;
    th.Create("msctls_trackbar32", "", kChild | TBS_AUTOTICKS, RECT{44, 100, 110, 130}, &host, 36);
    th.SetTicFreq(20);
    th.SetPos(75);
    UpDown u;
    u.Create("msctls_updown32", "", kChild, RECT{160, 8, 178, 28}, &host, 1023);

    // The focus is set before the list is dropped, since a later change of focus would close it.
    // The selection covers "Cutoff".
    e.SetFocus();
    e.SetSel(0, 6);
    c2.ShowDropDown(true);
    // Stops here if the list is closed, as the picture would then differ for that reason alone.
    ASSERT_TRUE(c2.GetDroppedState());
    // Rests the pointer over the dropped list, so that the picture does not depend on where the
    // mouse was before.
    driver.MouseMove(150, 110);
    EXPECT_TRUE(MatchesGolden(driver.Surface(), "std_controls"));
}

}  // namespace
