/*
 * Checks the element tree: finding the element at a point, moving and resizing, order within
 * layers, ownership on closing, and conversion to window coordinates. Most tests build a small
 * tree under a TestRoot, call an operation and compare the resulting rectangle, order string or
 * log of deletions. A child's rectangle is in the coordinates of its parent's contents, so a point
 * is shifted by corner and scroll offset on its way down. Adding with true puts a child at the
 * front, with false at the back; AddChild leaves ownership with the test, while AddOwnedChild
 * hands it to the parent.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "panel_fixtures.h"

using namespace panel_test;

namespace {

// Root 200 x 200 with, from the front: a click-through group over a frame of
// the same area, and a panel at the bottom right that refuses the mouse.
// The group holds a button and a label that refuses the mouse; the panel
// holds nothing.
struct HitTree {
    TestRoot root;
    TestElement frame{"frame", {10, 10, 110, 110}};
    TestElement group{"group", {10, 10, 110, 110}};
    TestElement button{"button", {10, 10, 30, 30}};
    TestElement label{"label", {50, 50, 70, 70}, false};
    TestElement plate{"plate", {150, 150, 190, 190}, false};
    TestElement clickThroughRefusing{"ctr", {120, 10, 190, 60}, false};
    TestElement behind{"behind", {120, 10, 190, 60}};

    HitTree() {
        group.SetFlags(panel::kVisClickThrough, true);
        clickThroughRefusing.SetFlags(panel::kVisClickThrough, true);
        // Each call puts its element in front of those before it, so behind has to come before
        // clickThroughRefusing and frame before group.
        root.AddChild(&behind, true);
        root.AddChild(&clickThroughRefusing, true);
        root.AddChild(&plate, true);
        root.AddChild(&frame, true);
        root.AddChild(&group, true);
        group.AddChild(&button, false);
        group.AddChild(&label, false);
    }
};

}  // namespace

TEST(VisualHitTest, ClickThroughGroupsAndRefusingElementsFindTheRightElement) {
    struct Case {
        // Points are in root coordinates. For (25, 25), the group's corner at (10, 10) gives (15,
        // 15), inside the button; for (65, 65) it gives (55, 55), inside the label.
        POINT p;
        const char* expected;  // null: nothing
        const char* why;
    } cases[] = {
        {{25, 25}, "button", "a child of the click-through group"},
        {{90, 90}, "frame", "the group's empty area passes to the frame behind it"},
        {{65, 65}, "group", "the refusing label shields its click-through group"},
        {{160, 160}, "root", "a refusing plate is transparent to the result"},
        {{150, 30}, "behind", "a refusing click-through element over an empty area passes on"},
        {{5, 5}, "root", "outside every child"},
        {{200, 5}, nullptr, "the right edge is outside"},
    };
    HitTree t;
    for (const Case& c : cases) {
        CVisualOb* found = t.root.FindVisualAt(c.p);
        const std::string name = found ? static_cast<TestElement*>(found)->name : "(none)";
        EXPECT_EQ(name, c.expected ? c.expected : "(none)") << c.why;
    }
}

TEST(VisualHitTest, ScrolledElementSearchesItsContentsAtTheOffsetPoint) {
    struct Scrolled : TestRoot {
        POINT GetScrollOffset() override { return POINT{100, 0}; }
    } root;
    // The point (15, 15) plus the offset of 100 is (115, 15) in the contents, which falls inside
    // this rectangle although the unshifted point does not.
    TestElement far{"far", {110, 10, 130, 30}};
    root.AddChild(&far, true);
    panel::CVisualOb* found = root.FindVisualAt(POINT{15, 15});
    ASSERT_EQ(found, &far);
    POINT p{15, 15};
    // MapPointTo starts from a point in the root's contents, so the offset is added by hand: 115 -
    // 110 and 15 - 10 both give 5.
    POINT q{p.x + 100, p.y};
    root.MapPointTo(&far, &q);
    EXPECT_EQ(q.x, 5);
    EXPECT_EQ(q.y, 5);
}

TEST(VisualMoveBy, CentreAndTopSnapToTheParentsGrid) {
    // Snapping rounds down to a multiple of the grid, and acts on the centre across and the top
    // edge down; width and height stay. In the fifth row the centre 10 goes to 8, so left is -2,
    // and the top 3 - 4 = -1 goes to -8.
    struct Case {
        int grid;
        RECT start;
        POINT delta;
        RECT expected;
        // Tells whether the rectangle changed, not whether a move was asked for: a zero delta
        // counts when snapping shifts the element, and a delta of 3 does not when it snaps back.
        bool moved;
    } cases[] = {
        // Centre 36, top 10 on grid 8: centre to 32, top to 8.
        {8, {26, 10, 46, 30}, {0, 0}, {22, 8, 42, 28}, true},
        {1, {26, 10, 46, 30}, {0, 0}, {26, 10, 46, 30}, false},
        {1, {26, 10, 46, 30}, {5, -3}, {31, 7, 51, 27}, true},
        // A target centre of -3 snaps to -8, not 0; a top of -1 to -8.
        {8, {-13, 16, 7, 36}, {0, 0}, {-18, 16, 2, 36}, true},
        {8, {0, 3, 20, 13}, {0, -4}, {-2, -8, 18, 2}, true},
        // Moves within one cell snap back to where the element was.
        {8, {22, 8, 42, 28}, {3, 3}, {22, 8, 42, 28}, false},
        // A broken grid size moves exactly.
        {0, {0, 0, 10, 10}, {3, 4}, {3, 4, 13, 14}, true},
    };
    for (const Case& c : cases) {
        TestRoot root;
        root.grid = c.grid;
        TestElement e{"e", c.start};
        root.AddChild(&e, true);
        e.MoveBy(c.delta);
        EXPECT_EQ(e.Rect(), c.expected) << "grid " << c.grid << " from " << c.start.left << "," << c.start.top;
        EXPECT_EQ(root.state.moved, c.moved) << "grid " << c.grid << " from " << c.start.left << "," << c.start.top;
    }
}

TEST(VisualGeometry, ResizeNeverMakesANegativeSizeAndConstrainKeepsEightPixelsInside) {
    TestRoot root(RECT{0, 0, 100, 100});
    TestElement e{"e", {10, 10, 30, 30}};
    root.AddChild(&e, true);
    e.ResizeBy(POINT{-50, -50});
    // 20 - 50 would be -30, so the size stops at zero and the right and bottom edges meet the
    // fixed top left corner.
    EXPECT_EQ(e.Rect(), (RECT{10, 10, 10, 10}));

    TestElement off{"off", {150, -40, 170, -20}};
    root.AddChild(&off, true);
    root.ConstrainChild(&off);
    // The left edge is held at 100 - 8 = 92 and the bottom edge at 8, which puts the top at 8 - 20
    // = -12; the size of 20 x 20 is kept.
    EXPECT_EQ(off.Rect(), (RECT{92, -12, 112, 8}));
}

TEST(VisualZOrder, ChildrenMoveWithinTheirLayer) {
    struct Case {
        const char* op;
        const char* child;
        const char* expected;
    } cases[] = {
        {"front", "c", "c,a,f,w1,w2"},  // a control in front of everything
        {"front", "w2", "a,c,f,w2,w1"},  // a wire only in front of the other wires
        {"front", "f", "a,c,f,w1,w2"},   // a frame stays behind the controls
        {"back", "a", "c,a,f,w1,w2"},    // a control stays in front of the frame
        {"back", "w1", "a,c,f,w2,w1"},   // a wire to the very back
        {"back", "f", "a,c,f,w1,w2"},    // a frame stays in front of the wires
    };
    for (const Case& c : cases) {
        TestRoot root;
        std::vector<std::unique_ptr<TestElement>> kids;
        // Head to tail: a (100), c (100), f (1), w1 (0), w2 (0).
        for (auto [name, layer] : {std::pair{"a", 100}, {"c", 100}, {"f", 1}, {"w1", 0}, {"w2", 0}}) {
            kids.push_back(std::make_unique<TestElement>(name));
            kids.back()->layer = layer;
            root.AddChild(kids.back().get(), false);
        }
        TestElement* target = nullptr;
        for (auto& k : kids) {
            if (k->name == c.child) target = k.get();
        }
        if (std::string(c.op) == "front") {
            target->BringToFront();
        } else {
            target->SendToBack();
        }
        EXPECT_EQ(root.Order(), c.expected) << c.op << " " << c.child;
    }
}

TEST(VisualLifecycle, ClosingDeletesOwnedChildrenAndKeepsTheOthersClosedInTheList) {
    std::vector<std::string> deaths;
    TestRoot root;
    TestElement kept{"kept", {0, 0, 10, 10}};
    auto* owned = new TestElement("owned", {10, 10, 20, 20});
    auto* ownedGrandchild = new TestElement("grandchild", {0, 0, 5, 5});
    owned->deaths = &deaths;
    ownedGrandchild->deaths = &deaths;
    owned->AddOwnedChild(ownedGrandchild, true);
    root.AddOwnedChild(owned, true);
    root.AddChild(&kept, false);
    root.Open();
    EXPECT_TRUE(owned->IsOpen());
    EXPECT_TRUE(ownedGrandchild->IsOpen());
    EXPECT_TRUE(kept.IsOpen());

    root.Close();
    // owned and ownedGrandchild are dangling by now, so only the log can be asked. It also fixes
    // the order: a child goes before its parent.
    EXPECT_EQ(deaths, (std::vector<std::string>{"grandchild", "owned"}));
    EXPECT_FALSE(kept.IsOpen());
    EXPECT_EQ(root.Order(), "kept");
    EXPECT_EQ(kept.GetParent(), &root);
    root.Close();  // closing a closed element does nothing
    EXPECT_EQ(root.Order(), "kept");
}

TEST(VisualLifecycle, GeometryFollowsTheModuleForItsOwnViewKindOnly) {
    TestRoot root;
    RectModule module;
    TestElement e{"e"};
    e.SetModule(&module);
    // The rectangle is set before AddChild, since the element takes it over from the module when
    // it joins the tree.
    module.rects[128] = RECT{1, 2, 3, 4};
    root.AddChild(&e, true);
    EXPECT_EQ(e.Rect(), (RECT{1, 2, 3, 4}));
    RECT r{5, 6, 7, 8};
    e.SetRect(&r);
    EXPECT_EQ(module.rects[128], r);
    EXPECT_EQ(module.rects[256], (RECT{}));

    // The element follows 35 for its own kind; 35 for the structure view
    // changes nothing.
    static_cast<Notifier&>(module).Attach(&e);
    module.rects[256] = RECT{0, 0, 50, 50};
    // The last argument is not an address: the view kind 256 is packed into the pointer as a
    // number and must not be dereferenced.
    e.OnNotify(&module, kNotifyRectChanged, reinterpret_cast<void*>(intptr_t(256)));
    EXPECT_EQ(e.Rect(), r);
    static_cast<Notifier&>(module).Detach(&e);
}

TEST(VisualLifecycle, AModuleThatGoesTakesItsElementWithIt) {
    std::vector<std::string> deaths;
    TestRoot root;
    RectModule module;
    auto* e = new TestElement("e");
    e->deaths = &deaths;
    e->SetModule(&module);
    root.AddOwnedChild(e, true);
    static_cast<Notifier&>(module).Attach(e);
    // The element is deleted while the notification is running, so the notifier's loop must cope
    // with a listener that leaves. e may not be touched afterwards.
    static_cast<Notifier&>(module).NotifyUntilDetached(kNotifyRemoved);
    EXPECT_EQ(deaths, (std::vector<std::string>{"e"}));
    EXPECT_EQ(root.Order(), "");
    EXPECT_EQ(static_cast<Notifier&>(module).GetListenerCount(), 0);
}

TEST(VisualLifecycle, DestroyedElementsLeaveNoReferenceInTheInputState) {
    TestRoot root;
    auto sink = std::make_unique<TestElement>("sink");
    auto label = std::make_unique<TestElement>("label");
    root.AddChild(sink.get(), true);
    root.AddChild(label.get(), true);
    root.state.SetKeyboardSink(sink.get());
    root.state.SetFocus(label.get());
    // The element is destroyed without being removed first, so its destruction alone has to clear
    // the focus, and only that entry.
    label.reset();
    EXPECT_EQ(root.state.Focus(), nullptr);
    EXPECT_EQ(root.state.KeyboardSink(), sink.get()) << "deleting another element keeps the sink";
    sink.reset();
    EXPECT_EQ(root.state.KeyboardSink(), nullptr);
}

TEST(VisualGeometry, RectanglesAtTheLimitsOfTheirRangeMoveAndHitWithoutOverflow) {
    constexpr int32_t lo = INT32_MIN, hi = INT32_MAX;
    TestRoot root;
    root.grid = 8;
    // The width is 2^32 - 1, more than an int32_t holds. Even the point x = 5 becomes 5 -
    // INT32_MIN = 2147483653 inside this element, so a plain 32-bit subtraction would overflow.
    panel_test::TestPaint huge{"huge", {lo, lo, hi, hi}};
    panel_test::TestPaint inner{"inner", {lo, 0, hi, 10}};
    root.AddChild(&huge, true);
    huge.AddChild(&inner, true);
    root.Open();
    EXPECT_NE(root.FindVisualAt(POINT{5, 5}), nullptr);
    huge.MoveBy(POINT{hi, lo});
    huge.ResizeBy(POINT{hi, hi});
    root.ConstrainChild(&huge);
    POINT p{0, 0};
    inner.MapPointTo(&root, &p);
    RECT r = huge.Rect();
    // No exact result is asked for; the edges only have to stay in order after the move, the
    // resize and the constraint.
    EXPECT_LE(r.left, r.right);
    EXPECT_LE(r.top, r.bottom);
    root.RemoveChild(&huge);
}

TEST(VisualGeometry, RectInWindowIsInTheClientCoordinatesOfTheNearestWindowElement) {
    struct ScrolledWindow : panel_test::TestPaint {
        using TestPaint::TestPaint;
        // Being a window element ends the climb from the control here, so the window's own corner
        // (10, 10) does not enter the result. The control keeps its size of 20 x 10.
        bool IsWndOb() const override { return true; }
        POINT GetScrollOffset() override { return POINT{0, 30}; }
    };
    TestRoot root;
    ScrolledWindow window{"window", {10, 10, 190, 190}};
    panel_test::TestPaint group{"group", {20, 40, 120, 140}};
    panel_test::TestPaint control{"control", {5, 6, 25, 16}};
    root.AddChild(&window, true);
    window.AddChild(&group, true);
    group.AddChild(&control, true);
    // (5, 6) in the group is (25, 46) in the window's contents, 30 pixels
    // scrolled up.
    EXPECT_EQ(control.GetRectInWindow(), (RECT{25, 16, 45, 26}));
    EXPECT_EQ(control.FindWndOb(), &window);
    EXPECT_EQ(control.GetDocument(), nullptr) << "no element on the way up has a module";
    root.RemoveChild(&window);
}
