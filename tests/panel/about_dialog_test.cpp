// The About box: its template mapped through its font, its look, and how it
// ends, in the window tree of its own that the editor's dialog sink makes.
#include "panel/about_dialog.h"

#include "platform/gfx/dc.h"
#include "platform/gfx/gdi_font.h"
#include "platform/gfx/rect.h"
#include "platform/win/headless.h"
#include "platform/win/win_defs.h"
#include "tests/platform/gfx/support/golden.h"

#include <gtest/gtest.h>

namespace {

using panel::AboutDialogSink;
using panel::dlg_vst_about;

// The editor's side: a window tree with a root window the sink centres on.
struct Editor {
    Editor() : system(400, 300) { root.Create("root", "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 400, 300}, &system.Desktop(), 0); }
    WindowSystem system;
    Wnd root;
};

Wnd* ChildWithId(Wnd& parent, UINT id) {
    for (Wnd* w : parent.Children())
        if (w->GetDlgCtrlID() == id) return w;
    return nullptr;
}

RECT WindowRectIn(Wnd& w, Wnd& parent) {
    RECT r;
    w.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    return r;
}

POINT CentreOf(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

TEST(AboutDialog, TheTemplateIsMappedThroughItsFontAndEveryControlLiesWhereItSays) {
    Editor ed;
    AboutDialogSink sink(ed.root, nullptr);
    sink.ShowAbout("Synth 1.0\r\nby the test");
    ASSERT_NE(sink.Dialog(), nullptr);
    dlg_vst_about& d = *sink.Dialog();
    EXPECT_EQ(d.GetText().str(), "Synth 1.0\r\nby the test");

    // The template gives the client area; the one-pixel border lies around it.
    const RECT client = dlg_vst_about::MapDialogRect(dlg_vst_about::kDialogUnits);
    RECT got;
    d.GetClientRect(&got);
    EXPECT_EQ(got, client);
    EXPECT_EQ(WindowRectIn(d, sink.Tree()->System().Desktop()), (RECT{0, 0, client.right + 2, client.bottom + 2}));
    EXPECT_EQ(sink.Tree()->System().Width(), client.right + 2);
    EXPECT_EQ(sink.Tree()->System().Height(), client.bottom + 2);
    struct Control {
        UINT id;
        RECT units;
    };
    for (const Control& c : {Control{dlg_vst_about::kTextId, dlg_vst_about::kTextUnits},
                             Control{dlg_vst_about::kOkId, dlg_vst_about::kOkUnits},
                             Control{UINT(-1), dlg_vst_about::kCreditUnits}}) {
        Wnd* w = ChildWithId(d, c.id);
        ASSERT_NE(w, nullptr) << c.id;
        EXPECT_EQ(WindowRectIn(*w, d), dlg_vst_about::MapDialogRect(c.units)) << c.id;
    }
    // A unit is a quarter of the font's average width across and an eighth
    // of its height down: the credit line fits its 156 x 8 units on one line.
    CDC dc;
    CFont font;
    LOGFONT lf;
    lf.lfHeight = -11;
    lf.SetFaceName(dlg_vst_about::kFontFace);
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    dc.SelectObject(&font);
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    const RECT credit = dlg_vst_about::MapDialogRect(dlg_vst_about::kCreditUnits);
    EXPECT_EQ(credit.bottom - credit.top, tm.tmHeight);
    EXPECT_LE(dc.GetTextExtent(dlg_vst_about::kCredit).cx, credit.right - credit.left);
}

TEST(AboutDialog, LooksAsItsTemplateSays) {
    Editor ed;
    AboutDialogSink sink(ed.root, nullptr);
    sink.ShowAbout("Synth 1.0\r\nby the test\r\nA longer line that the box wraps between its words");
    ASSERT_NE(sink.Tree(), nullptr);
    sink.Pump();
    EXPECT_TRUE(MatchesGolden(sink.Tree()->System().Surface(), "about_dialog"));
}

TEST(AboutDialog, EndsWithOkReturnOrEscapeAndNotWithAPressReleasedOffTheButton) {
    enum class How { ClickOk, Return, Escape, SpaceOnOk, PressOkReleaseOutside };
    struct Case {
        How how;
        bool ends;
        int result;
        const char* what;
    };
    for (const Case& c : {Case{How::ClickOk, true, IDOK, "a click on OK"},
                          Case{How::Return, true, IDOK, "Return"},
                          Case{How::Escape, true, IDCANCEL, "Escape"},
                          Case{How::SpaceOnOk, true, IDOK, "Space on the focused OK"},
                          Case{How::PressOkReleaseOutside, false, 0, "a press on OK released off it"}}) {
        SCOPED_TRACE(c.what);
        Editor ed;
        AboutDialogSink sink(ed.root, nullptr);
        sink.ShowAbout("About");
        ASSERT_NE(sink.Dialog(), nullptr);
        dlg_vst_about* dialog = sink.Dialog();
        {
            HeadlessDriver driver(sink.Tree()->System());
            RECT okRect = dlg_vst_about::MapDialogRect(dlg_vst_about::kOkUnits);
            OffsetRect(&okRect, 1, 1);  // inside the border
            const POINT ok = CentreOf(okRect);
            switch (c.how) {
                case How::ClickOk: driver.Click(ok.x, ok.y); break;
                case How::Return: driver.Key(VK_RETURN); break;
                case How::Escape: driver.Key(VK_ESCAPE); break;
                case How::SpaceOnOk: driver.Key(VK_SPACE); break;
                case How::PressOkReleaseOutside:
                    driver.MouseDown(ok.x, ok.y);
                    driver.MouseMove(ok.x - 60, ok.y - 60);
                    driver.MouseUp(ok.x - 60, ok.y - 60);
                    break;
            }
            EXPECT_EQ(dialog->HasEnded(), c.ends);
            EXPECT_EQ(dialog->GetResult(), c.result);
        }  // the driver lets go of the tree before the sink may end it
        sink.Pump();
        EXPECT_EQ(sink.Dialog() == nullptr, c.ends) << "the sink closes an ended dialog at its next pump";
    }
}

TEST(AboutDialog, ASecondAboutReplacesTheOpenOneAndTheEditorKeepsItsInput) {
    Editor ed;
    AboutDialogSink sink(ed.root, nullptr);
    ed.system.SetDialogSink(&sink);
    ed.system.ShowAboutDialog("first");
    ed.system.ShowAboutDialog("second");
    ASSERT_NE(sink.Dialog(), nullptr);
    EXPECT_EQ(sink.Dialog()->GetText().str(), "second");
    // The box has a tree of its own: the editor's focus and capture are untouched.
    EXPECT_EQ(ed.system.GetFocus(), nullptr);
    ed.root.SetFocus();
    EXPECT_EQ(ed.system.GetFocus(), &ed.root);
    EXPECT_NE(sink.Tree()->System().GetFocus(), nullptr);
    sink.Close();
    EXPECT_EQ(sink.Dialog(), nullptr);
    EXPECT_EQ(sink.Tree(), nullptr);
}

}  // namespace
