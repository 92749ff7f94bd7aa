/*
 * Sends mouse, key, menu and tooltip input through a headless window into a tree of panel elements
 * and checks which element receives it. The driver's messages reach TreeWnd, which hands them to
 * the root's routing calls; the elements at the end of the path record what arrives. Focus, mouse
 * capture, menu target and keyboard sink are held in the root's input state, so one event can
 * change where the next one goes. Rectangles and points are relative to the parent element, and
 * the expected numbers follow from adding up those offsets.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "panel/cmenu.h"
#include "panel/paint_object.h"
#include "panel_fixtures.h"
#include "params/generic_parameter.h"
#include "platform/win/headless.h"
#include "platform/win/window_system.h"

using namespace panel_test;

namespace {

// The window that carries a tree: its messages go to the tree's routing
// operations, and menu commands to the menu target.
class TreeWnd : public Wnd {
public:
    // Keeps only a reference, so the root must outlive the window.
    explicit TreeWnd(TestRoot& root) : root_(root) {}
    void OnLButtonDown(UINT flags, POINT p) override { root_.RouteLButtonDown(flags, p); }
    void OnLButtonUp(UINT flags, POINT p) override { root_.RouteLButtonUp(flags, p); }
    void OnMouseMove(UINT flags, POINT p) override { root_.RouteMouseMove(flags, p); }
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override { root_.RouteKeyDown(vk, repeat, flags); }
    void OnKeyUp(UINT vk, UINT repeat, UINT flags) override { root_.RouteKeyUp(vk, repeat, flags); }
    void OnChar(UINT ch, UINT repeat, UINT flags) override { root_.RouteChar(ch, repeat, flags); }
    // Ends a drag when the window loses the focus; otherwise the element would go on holding the
    // mouse although no release had arrived.
    void OnKillFocus(Wnd*) override { root_.CancelVisualCapture(); }
    void OnContextMenu(Wnd*, POINT screen) override {
        // ScreenToClient overwrites its argument, so a copy is converted: the root needs the
        // screen point as well as the client point.
        POINT p = screen;
        ScreenToClient(&p);
        root_.ShowContextMenu(screen, p);
    }
    bool OnCommand(UINT id) override {
        // The id is recorded before a target is looked for, so a test can tell a command that
        // never came from one that had no receiver.
        commands.push_back(id);
        if (panel::CVisualOb* target = root_.state.MenuTarget()) {
            POINT p = root_.state.pressPoint;
            // The target expects a point in its own coordinates, so the stored press point is
            // mapped from the root to the target first.
            root_.MapPointTo(target, &p);
            target->HandleMenuCommand(int(id), p.x, p.y);
        }
        return true;
    }
    INT_PTR OnToolHitTest(POINT p, TOOLINFO* info) const override { return root_.ToolHitTest(p, info); }
    bool OnToolTipNeedText(TOOLTIPTEXT* text) override { return root_.OnToolTipNeedText(text); }

    std::vector<UINT> commands;

private:
    TestRoot& root_;
};

// Counts presses and double clicks; captures the mouse on press when asked,
// as dragging controls do; fills its context menu with one item.
class Probe : public TestPaint {
public:
    using TestPaint::TestPaint;
    // The press is counted and the mouse captured before the base handler runs; that handler must
    // still be called, since the focus tests rely on what it does with a press.
    void HandleLButtonDown(UINT flags, int x, int y) override {
        ++presses;
        if (captures) {
            CaptureMouse();
            // The input state may be null, so it is tested before use.
            if (panel::VisualInputState* s = GetInputState()) s->pressPoint = POINT{x, y};
        }
        TestPaint::HandleLButtonDown(flags, x, y);
    }
    void HandleLButtonDblClk(UINT, int, int) override { ++doubles; }
    void HandleKeyDown(UINT key, UINT repeat, UINT flags) override {
        // The key is recorded in either case. With passKeysOn false the base handler is skipped,
        // and the key goes no further than this element.
        keys.push_back(key);
        if (passKeysOn) TestPaint::HandleKeyDown(key, repeat, flags);
    }
    void BuildContextMenu(CMenu* menu, int x, int y) override {
        menuAt = POINT{x, y};
        menu->AppendMenu(MF_STRING, 5000, "Probe");
        // Names this element as the receiver of the chosen item. TreeWnd::OnCommand looks the
        // target up when the command arrives and passes nothing on if there is none.
        if (panel::VisualInputState* s = GetInputState()) s->SetMenuTarget(this);
    }
    void HandleMenuCommand(int id, int, int) override { handled.push_back(id); }

    int presses = 0, doubles = 0;
    bool captures = false;
    bool passKeysOn = true;
    std::vector<UINT> keys;
    std::vector<int> handled;
    POINT menuAt{-1, -1};
};

// One complete editor with its own window system, clock, tree and window. The order of the members
// matters: the driver refers to the system and the window to the root, and destruction in reverse
// order takes the window down first.
struct Editor {
    WindowSystem system{200, 200};
    HeadlessDriver driver{system};
    TestRoot root;
    TreeWnd wnd{root};

    Editor() {
        wnd.Create("panel", "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 200}, &system.Desktop(), 1);
        wnd.EnableToolTips(true);
        // Keys go to the window that has the focus, so without this the key tests would send into
        // nothing.
        wnd.SetFocus();
        root.host = &wnd;
    }
    void Open() { root.Open(); }
    // Turns the focused element into a name that can be compared: "(none)" without a focus, "root"
    // for the root itself, the element's own name for a TestPaint and "?" for any other kind.
    std::string FocusName() {
        auto* f = root.state.Focus();
        if (!f) return "(none)";
        if (f == &root) return "root";
        if (auto* p = dynamic_cast<TestPaint*>(f)) return p->name;
        return "?";
    }
};

}  // namespace

// Each press is measured against the last single press, not against the last press of any kind. In
// 0, 199, 349 the third press is 349 ms after the single one and so is single; in 0, 150, 199 the
// third is 199 ms after it and is a second double click. In 0, 199, 400, 450 the press at 400 is
// single again, and 450 follows it by 50 ms.
TEST(VisualDoubleClick, ASecondPressSoonerThan200msAfterASinglePressIsADoubleClick) {
    struct Case {
        std::vector<uint32_t> times;
        int doubles;
        const char* why;
    } cases[] = {
        {{0, 199}, 1, "199 ms"},
        {{0, 200}, 0, "200 ms is not sooner"},
        {{0, 201}, 0, "201 ms"},
        {{0, 199, 349}, 1, "a double click does not renew the last click time"},
        {{0, 150, 199}, 2, "both within 200 ms of the single press"},
        {{0, 199, 400, 450}, 2, "a later single press starts afresh"},
        {{4294967200u, 54}, 1, "the clock wraps"},
    };
    for (const Case& c : cases) {
        Editor ed;
        Probe probe{"probe", {10, 10, 50, 50}};
        ed.root.AddChild(&probe, true);
        ed.Open();
        for (uint32_t t : c.times) {
            // For the wrapping case the difference has to be taken in unsigned 32-bit arithmetic:
            // 54 - 4294967200 gives 96 + 54 = 150 ms.
            ed.driver.Clock().Set(t);
            ed.driver.Click(20, 20);
        }
        // A double click still counts as a press: for 0 and 199 the probe sees two presses and one
        // double click.
        EXPECT_EQ(probe.presses, int(c.times.size())) << c.why;
        EXPECT_EQ(probe.doubles, c.doubles) << c.why;
        // The probe was declared after the editor and is destroyed before it, so it is taken out
        // of the tree while both still exist.
        ed.root.RemoveChild(&probe);
    }
}

TEST(VisualDoubleClick, TwoEditorsKeepTheirOwnLastClick) {
    Editor a, b;
    Probe pa{"pa", {10, 10, 50, 50}}, pb{"pb", {10, 10, 50, 50}};
    a.root.AddChild(&pa, true);
    b.root.AddChild(&pb, true);
    a.Open();
    b.Open();
    a.driver.Clock().Set(1000);
    b.driver.Clock().Set(1100);
    a.driver.Click(20, 20);
    // If the editors shared one click time, this press at 1100 would come 100 ms after the one at
    // 1000 in the other editor and count as a double click.
    b.driver.Click(20, 20);
    a.driver.Clock().Set(1150);
    // 150 ms after this editor's own first press, so it is a double click although the other
    // editor was clicked in between.
    a.driver.Click(20, 20);
    EXPECT_EQ(pa.doubles, 1);
    EXPECT_EQ(pb.doubles, 0);
    // The probe is not focusable, so the focus climbed past it to the root.
    EXPECT_EQ(a.FocusName(), "root");
    a.root.RemoveChild(&pa);
    b.root.RemoveChild(&pb);
}

TEST(VisualFocus, APressFocusesTheNearestFocusableElementOnTheWayUp) {
    struct Case {
        POINT p;
        const char* expected;
    } cases[] = {
        {{25, 25}, "group"},   // a label that takes no focus, inside a focusable group
        {{70, 25}, "button"},  // a focusable button inside the same group
        {{150, 150}, "root"},  // nothing focusable on the way up
    };
    for (const Case& c : cases) {
        Editor ed;
        Probe group{"group", {10, 10, 110, 110}};
        // Relative to the group at (10, 10), the label covers 20 to 40 in the root, so the click
        // at (25, 25) hits it; in the same way the button covers 60 to 90 across and takes the
        // click at (70, 25).
        Probe label{"label", {10, 10, 30, 30}};
        Probe button{"button", {50, 10, 80, 30}};
        Probe plain{"plain", {140, 140, 190, 190}};
        group.SetFlags(panel::kVisFocusable, true);
        button.SetFlags(panel::kVisFocusable, true);
        ed.root.AddChild(&group, true);
        ed.root.AddChild(&plain, true);
        group.AddChild(&label, true);
        group.AddChild(&button, true);
        ed.Open();
        ed.driver.Click(c.p.x, c.p.y);
        EXPECT_EQ(ed.FocusName(), c.expected) << c.p.x << "," << c.p.y;
        ed.root.RemoveChild(&group);
        ed.root.RemoveChild(&plain);
    }
}

// Stepping onto a group focuses the group itself: b is followed by g, not by g0. Stepping off
// either end of a group's children goes on at the group's own level, so g1 leads to c, the index
// after g's, and g0 leads back to b, the index before it.
TEST(VisualTabOrder, TabShiftTabAndEnterMoveTheFocusThroughTheTabIndexes) {
    struct Case {
        const char* from;
        UINT ch;
        bool shift;
        const char* expected;
    } cases[] = {
        {"a", 9, false, "b"},
        {"b", 9, true, "a"},       // Shift+Tab from index 1 reaches index 0
        {"a", 13, false, "b"},     // Enter moves forward
        {"b", 13, true, "g"},      // even with Shift
        {"c", 9, false, "a"},      // wraps to the lowest index of the outermost level
        {"a", 9, true, "c"},       // and backward to the highest
        {"g1", 9, false, "c"},     // past a group's last child to the group's next sibling
        {"g0", 9, true, "b"},      // before a group's first child to the group's previous sibling
        {"g0", 9, false, "g1"},
        {"label", 9, false, "a"},  // an element outside the order starts at the lowest
    };
    for (const Case& c : cases) {
        Editor ed;
        Probe a{"a", {0, 0, 10, 10}}, b{"b", {10, 0, 20, 10}}, g{"g", {20, 0, 80, 40}}, cc{"c", {90, 0, 100, 10}};
        // The label is given no tab index, which is what puts it outside the order. Names are not
        // positions here: g0 and g1 use indexes 0 and 1 again, because indexes count within one
        // parent.
        Probe g0{"g0", {0, 0, 10, 10}}, g1{"g1", {10, 0, 20, 10}}, label{"label", {110, 0, 120, 10}};
        a.SetTabIndex(0);
        b.SetTabIndex(1);
        g.SetTabIndex(2);
        cc.SetTabIndex(3);
        g0.SetTabIndex(0);
        g1.SetTabIndex(1);
        // Children in an order that differs from the tab order.
        for (Probe* p : {&cc, &a, &label, &g, &b}) ed.root.AddChild(p, false);
        // The group's children are added last first too, so a walk in child order instead of index
        // order would go wrong inside the group as well.
        g.AddChild(&g1, false);
        g.AddChild(&g0, false);
        ed.Open();
        for (Probe* p : {&a, &b, &g, &cc, &g0, &g1, &label}) {
            if (p->name == c.from) p->SetVisualFocus();
        }
        // The character carries no shift of its own, so the key is held down around it and
        // released again before the focus is checked.
        if (c.shift) ed.driver.KeyDown(VK_SHIFT);
        ed.driver.Char(c.ch);
        if (c.shift) ed.driver.KeyUp(VK_SHIFT);
        EXPECT_EQ(ed.FocusName(), c.expected) << c.from << " char " << c.ch << (c.shift ? " shift" : "");
        // Only the root's direct children are removed; g0 and g1 belong to the group.
        for (Probe* p : {&a, &b, &g, &cc, &label}) ed.root.RemoveChild(p);
    }
}

TEST(VisualKeys, KeysNobodyUsesReachTheKeyboardSink) {
    Editor ed;
    Probe sink{"sink", {0, 0, 10, 10}}, edit{"edit", {20, 0, 30, 10}};
    ed.root.AddChild(&sink, true);
    ed.root.AddChild(&edit, true);
    ed.Open();
    ed.root.state.SetKeyboardSink(&sink);

    ed.driver.Key('A');  // nothing focused: the root passes it to the sink
    // The sink passes its keys on to the base handler like any other probe, so the single entry
    // also shows that the key does not come round to it a second time.
    EXPECT_EQ(sink.keys, (std::vector<UINT>{'A'}));

    edit.passKeysOn = false;  // a focused control that keeps its keys
    edit.SetVisualFocus();
    ed.driver.Key('B');
    EXPECT_EQ(edit.keys, (std::vector<UINT>{'B'}));
    // The sink still holds only the first key: an element that does not pass a key on keeps it
    // from the sink.
    EXPECT_EQ(sink.keys, (std::vector<UINT>{'A'}));
    ed.root.RemoveChild(&sink);
    ed.root.RemoveChild(&edit);
}

TEST(VisualContextMenu, TheElementUnderTheClickFillsTheMenuAndGetsTheCommand) {
    Editor ed;
    Probe target{"target", {40, 40, 100, 100}};
    target.SetFlags(panel::kVisFocusable, true);
    ed.root.AddChild(&target, true);
    ed.Open();
    ed.driver.RightClickChoose(50, 60, "Probe");
    ASSERT_EQ(ed.driver.Menus().size(), 1u);
    EXPECT_EQ(ed.driver.Menus()[0].items.size(), 1u);
    // The click at (50, 60), less the target's corner at (40, 40).
    EXPECT_EQ(target.menuAt, (POINT{10, 20}));
    EXPECT_EQ(ed.FocusName(), "target") << "a right click focuses like a left click";
    // The command has come back through the window: BuildContextMenu made the probe the menu
    // target, and OnCommand handed it the chosen id.
    EXPECT_EQ(target.handled, (std::vector<int>{5000}));
}

TEST(VisualContextMenu, NoMenuWhileAControlIsBeingDragged) {
    Editor ed;
    Probe slider{"slider", {10, 10, 50, 50}}, other{"other", {100, 100, 150, 150}};
    slider.captures = true;
    ed.root.AddChild(&slider, true);
    ed.root.AddChild(&other, true);
    ed.Open();
    ed.driver.MouseDown(20, 20);
    ASSERT_EQ(ed.root.state.Capture(), &slider);
    // The right click falls on an element that takes no part in the drag, so it is the capture and
    // not the place clicked that holds the menu back.
    ed.driver.RightClick(120, 120);
    EXPECT_TRUE(ed.driver.Menus().empty());
    ed.driver.MouseUp(20, 20);
    EXPECT_EQ(ed.root.state.Capture(), nullptr);
    // The same click again, now with the mouse released, does bring up a menu; this rules out that
    // the first one failed for another reason.
    ed.driver.RightClick(120, 120);
    EXPECT_EQ(ed.driver.Menus().size(), 1u);
}

TEST(VisualContextMenu, LosingTheKeyboardFocusEndsTheCapture) {
    Editor ed;
    Probe slider{"slider", {10, 10, 50, 50}};
    slider.captures = true;
    ed.root.AddChild(&slider, true);
    ed.Open();
    ed.driver.MouseDown(20, 20);
    ASSERT_EQ(ed.root.state.Capture(), &slider);
    // The button is still down at this point, so the capture can only have ended through
    // OnKillFocus.
    ed.driver.FocusOut();
    EXPECT_EQ(ed.root.state.Capture(), nullptr);
}

// An element with a module gives it the command, and one without passes it up to its parent. Some
// ids skip the modules altogether: 33908 still climbs to the root, while 33909 stays with the
// child's module.
TEST(VisualCommands, CommandsGoToTheModuleOrUpToTheParent) {
    struct CommandModule : RectModule {
        void OnCommand(int viewKind, int id) override { got.push_back({viewKind, id}); }
        std::vector<std::pair<int, int>> got;
    };
    struct RecordingRoot : TestRoot {
        // Packs the point into one number as x * 1000 + y, which stays unambiguous while y is
        // below 1000.
        void HandleMenuCommand(int id, int x, int y) override { got.push_back({id, x * 1000 + y}); }
        std::vector<std::pair<int, int>> got;
    };
    struct Case {
        bool childHasModule;
        int id;
        const char* receiver;
    } cases[] = {
        {true, 5000, "child"},
        {true, 32908, "root"},  // this range always climbs to the view
        {true, 33908, "root"},
        {true, 33909, "child"},
        {false, 5000, "parent"},
    };
    for (const Case& c : cases) {
        RecordingRoot root;
        CommandModule parentModule, childModule;
        TestPaint parent{"parent", {10, 20, 90, 90}, &parentModule};
        TestPaint child{"child", {}, c.childHasModule ? &childModule : nullptr};
        // An element with a module takes its rectangle from the module, under the view kind 128; a
        // child without one has to be given the same rectangle directly.
        parentModule.rects[128] = RECT{10, 20, 90, 90};
        childModule.rects[128] = RECT{3, 4, 30, 30};
        if (!c.childHasModule) {
            RECT r{3, 4, 30, 30};
            child.SetRect(&r);
        }
        root.AddChild(&parent, true);
        parent.AddChild(&child, true);
        child.HandleMenuCommand(c.id, 1, 2);
        const std::string to = c.receiver;
        EXPECT_EQ(childModule.got.size(), to == "child" ? 1u : 0u) << c.id;
        EXPECT_EQ(parentModule.got.size(), to == "parent" ? 1u : 0u) << c.id;
        // Stops the test on a wrong count, because the first entry is read just below. Together
        // the three checks also fail if a command reaches two receivers.
        ASSERT_EQ(root.got.size(), to == "root" ? 1u : 0u) << c.id;
        if (to == "child") {
            EXPECT_EQ(childModule.got[0], (std::pair{128, c.id}));
        }
        if (to == "root") {
            // (1, 2) in the child is (14, 26) in the root.
            EXPECT_EQ(root.got[0], (std::pair{c.id, 14026}));
        }
    }
}

namespace {

// A parameter with just enough behaviour for a program menu: the entries come from the list it was
// built with. Its setters discard what they are given and its value stays "0", so choosing an item
// cannot change it.
class ProgramParameter : public generic_parameter {
public:
    explicit ProgramParameter(CString list) : list_(std::move(list)) {}
    CString GetUnitLabel() override { return ""; }
    bool IsPerPatch() override { return false; }
    bool IsMidiControllable() override { return false; }
    bool IsEditable() override { return true; }
    CString GetValueText() override { return "0"; }
    void SetValueText(const CString&) override {}
    CString GetName() override { return "Program"; }
    void SetName(const CString&) override {}
    int GetDatatype() override { return 0; }
    CString GetEnumList() override { return list_; }
    CString GetTitle() override { return "Program"; }
    CString GetFileType() override { return ""; }
    bool IsFilename() override { return false; }

private:
    CString list_;
};

}  // namespace

TEST(VisualProgramMenu, EveryProgramIsOfferedWithItsNumberAndName) {
    Editor ed;
    Probe strip{"strip", {0, 0, 100, 20}};
    ed.root.AddChild(&strip, true);
    ed.Open();
    ProgramParameter four("Init,Bass,Lead,Pad");
    // The choice has to be laid down before the menu is tracked, because tracking runs the menu
    // and needs the answer then.
    ed.driver.ChooseMenuItem("3:Lead");
    strip.TrackProgramMenu(30, 40, &four);
    // Lets the chosen command reach the window; the checks on the recorded commands depend on it.
    ed.driver.Pump();
    ASSERT_EQ(ed.driver.Menus().size(), 1u);
    const auto& items = ed.driver.Menus()[0].items;
    ASSERT_EQ(items.size(), 4u);
    const char* texts[] = {"1:Init", "2:Bass", "3:Lead", "4:Pad"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(items[i].text.GetString(), texts[i]);
        // Ids follow the position in the list from 34927, while the shown numbers start at 1.
        // "3:Lead" is position 2 and therefore sends 34929.
        EXPECT_EQ(items[i].id, UINT(34927 + i));
    }
    EXPECT_EQ(ed.driver.Menus()[0].point, (POINT{30, 40}));
    EXPECT_EQ(ed.wnd.commands, (std::vector<UINT>{34929}));
    EXPECT_EQ(strip.handled, (std::vector<int>{34929})) << "the command reaches the menu target";

    // More programs than command ids: the menu stops at 201.
    CString many;
    // The comma goes before each entry but the first, so the list has exactly 300 entries and no
    // empty one at its end.
    for (int i = 0; i < 300; ++i) many += (i ? ",p" : "p");
    ProgramParameter lots(many);
    strip.TrackProgramMenu(0, 0, &lots);
    ASSERT_EQ(ed.driver.Menus().size(), 2u);
    EXPECT_EQ(ed.driver.Menus()[1].items.size(), 201u);
    // 201 items use the ids 34927 to 34927 + 200 = 35127; programs beyond that are left out rather
    // than given ids outside the range.
    EXPECT_EQ(ed.driver.Menus()[1].items.back().id, 35127u);
    ed.root.RemoveChild(&strip);
}

TEST(VisualToolTips, TheTextOfTheElementUnderThePoint) {
    Editor ed;
    Probe knob{"knob", {10, 10, 40, 40}};
    // In root coordinates the face covers 15 to 25, so the point (17, 17) falls on it and (30, 30)
    // on the knob alone.
    Probe face{"face", {5, 5, 15, 15}};  // inside the knob, takes the knob's text
    Probe silent{"silent", {100, 10, 140, 40}};
    Probe bare{"bare", {100, 100, 140, 140}};  // has a text but no tooltip flag
    knob.SetFlags(panel::kVisToolTip, true);
    knob.tip = "Cutoff";
    face.SetFlags(panel::kVisToolTip | panel::kVisParentToolTip, true);
    // Has the flag but no text, the reverse of the bare element; both must give an empty tip.
    silent.SetFlags(panel::kVisToolTip, true);
    bare.tip = "hidden";
    ed.root.AddChild(&knob, true);
    ed.root.AddChild(&silent, true);
    ed.root.AddChild(&bare, true);
    knob.AddChild(&face, true);
    ed.Open();
    struct Case {
        POINT p;
        const char* text;
    } cases[] = {
        {{30, 30}, "Cutoff"},
        {{17, 17}, "Cutoff"},  // the face reports its parent's text
        {{120, 20}, ""},
        {{120, 120}, ""},
        {{180, 180}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(ed.driver.TooltipAt(c.p.x, c.p.y).GetString(), c.text) << c.p.x << "," << c.p.y;
    }
    EXPECT_EQ(ed.system.GetMaxTipWidth(), 128);

    TOOLINFO info;
    // The hit test identifies an element by its address, and -1 means that no tip applies at the
    // point.
    EXPECT_EQ(ed.root.ToolHitTest(POINT{30, 30}, &info), reinterpret_cast<INT_PTR>(&knob));
    EXPECT_EQ(info.uFlags, 0x80008000u);
    EXPECT_EQ(info.rect, (RECT{10, 10, 40, 40}));
    EXPECT_EQ(ed.root.ToolHitTest(POINT{120, 120}, &info), -1);
    for (Probe* p : {&knob, &silent, &bare}) ed.root.RemoveChild(p);
}

// A handler may delete its own element through the parent. The object has to survive until the
// dispatch is over, since the handler, and the routing code that called it, may still use it.
TEST(VisualDispatch, AnElementDeletedByItsOwnHandlerLivesUntilTheDispatchEnds) {
    struct SelfDeleting : Probe {
        using Probe::Probe;
        void HandleLButtonDown(UINT, int, int) override {
            GetParent()->DeleteChild(this);
            ++presses;  // still valid: the deletion waits
            if (deaths) deaths->push_back("after handler");
        }
    };
    std::vector<std::string> deaths;
    Editor ed;
    // Allocated on the heap because the tree takes ownership and deletes it; an element on the
    // stack must not be added this way.
    auto* e = new SelfDeleting("doomed", {10, 10, 50, 50});
    e->deaths = &deaths;
    ed.root.AddOwnedChild(e, true);
    ed.Open();
    ed.driver.Click(20, 20);
    // The order is the point of the test: the handler finishes first, and only then is the
    // element's name logged as it goes.
    EXPECT_EQ(deaths, (std::vector<std::string>{"after handler", "doomed"}));
    EXPECT_EQ(ed.root.Order(), "");
}
