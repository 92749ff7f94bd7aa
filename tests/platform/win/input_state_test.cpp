// Input state per editor: focus, capture, key state, keys and wheel
// delivery, timers on the injected clock, and windows destroyed while
// input is being dispatched.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/win/headless.h"
#include "tests/platform/win/probe.h"

namespace {

struct Editor {
    explicit Editor(Log* log, const char* prefix = "")
        : root(std::string(prefix) + "R", log), a(std::string(prefix) + "A", log), b(std::string(prefix) + "B", log) {
        root.Make(sys.Desktop(), RECT{0, 0, 100, 100});
        a.Make(root, RECT{0, 0, 50, 50});
        b.Make(root, RECT{50, 0, 100, 50});
        log->clear();
    }
    WindowSystem sys{100, 100};
    HeadlessDriver drv{sys};
    ProbeWnd root, a, b;
};

TEST(WindowFocus, KillFocusGoesToTheOldWindowBeforeSetFocusReachesTheNew) {
    Log log;
    Editor e(&log);
    EXPECT_EQ(e.a.SetFocus(), nullptr);
    EXPECT_EQ(e.b.SetFocus(), &e.a);
    e.b.SetFocus();  // already there: nothing
    EXPECT_EQ(e.b.GetFocus(), &e.b);
    EXPECT_EQ(log, (Log{"A: setfocus -", "A: killfocus B", "B: setfocus A"}));
    log.clear();
    // Losing the editor's keyboard focus kills it; getting it back restores it.
    e.drv.FocusOut();
    EXPECT_EQ(e.sys.GetFocus(), nullptr);
    e.drv.FocusIn();
    EXPECT_EQ(e.sys.GetFocus(), &e.b);
    EXPECT_EQ(log, (Log{"B: killfocus -", "B: setfocus -"}));
    // A destroyed focus window leaves no focus behind.
    e.b.DestroyWindow();
    EXPECT_EQ(e.sys.GetFocus(), nullptr);
}

TEST(WindowKeys, KeysGoToTheFocusOrTheRootViewWithTheRepeatBitAndKeyState) {
    Log log;
    Editor e(&log);
    e.drv.KeyDown('Q');
    e.drv.KeyDown('Q');  // auto-repeat: the key was already down
    e.drv.KeyUp('Q');
    e.a.SetFocus();
    log.clear();
    e.drv.KeyDown(VK_SHIFT);
    EXPECT_LT(e.a.GetKeyState(VK_SHIFT), 0);
    EXPECT_EQ(e.a.GetKeyState(VK_CONTROL), 0);
    e.drv.Char('x');
    e.drv.KeyUp(VK_SHIFT);
    EXPECT_EQ(e.a.GetKeyState(VK_SHIFT), 0);
    EXPECT_EQ(log, (Log{"A: keydown 16 0", "A: char 120", "A: keyup 16 C000"}));
    // Modifiers a presenter reports with a mouse event set the key state.
    InputEvent m;
    m.kind = InputKind::MouseMove;
    m.point = POINT{70, 70};
    m.modifiers = MK_CONTROL;
    e.sys.Dispatch(m);
    EXPECT_LT(e.sys.GetKeyState(VK_CONTROL), 0);
    EXPECT_EQ(e.sys.GetKeyState(VK_SHIFT), 0);
}

TEST(WindowKeys, WithoutFocusKeysReachTheRootView) {
    Log log;
    Editor e(&log);
    e.drv.KeyDown('Q');
    e.drv.KeyDown('Q');
    e.drv.KeyUp('Q');
    EXPECT_EQ(log, (Log{"R: keydown 81 0", "R: keydown 81 4000", "R: keyup 81 C000"}));
}

TEST(WindowInput, TwoEditorsKeepTheirOwnFocusCaptureAndKeyState) {
    Log log;
    Editor one(&log, "1");
    Editor two(&log, "2");
    one.a.SetFocus();
    two.b.SetFocus();
    one.b.SetCapture();
    one.drv.KeyDown(VK_SHIFT);
    EXPECT_EQ(one.sys.GetFocus(), &one.a);
    EXPECT_EQ(two.sys.GetFocus(), &two.b);
    EXPECT_EQ(one.sys.GetCapture(), &one.b);
    EXPECT_EQ(two.sys.GetCapture(), nullptr);
    EXPECT_LT(one.a.GetKeyState(VK_SHIFT), 0);
    EXPECT_EQ(two.a.GetKeyState(VK_SHIFT), 0);
    log.clear();
    // A key typed into the second editor reaches its own focus only; its
    // click goes by the point, the first editor's capture has no say.
    two.drv.Char('k');
    two.drv.Click(10, 10);
    one.drv.MouseMove(10, 10);
    EXPECT_EQ(log, (Log{"2B: char 107", "2A: ldown 10,10", "2A: lup 10,10", "1B: move -40,10"}));
}

TEST(WindowInput, RightButtonReleaseAsksForTheContextMenuAtTheScreenPoint) {
    Log log;
    Editor e(&log);
    e.drv.RightClick(60, 20);
    // B does not show a menu: the request climbs to its parent.
    EXPECT_EQ(log, (Log{"B: context 60,20", "R: context 60,20"}));
}

TEST(WindowInput, WheelTurnsClimbUntilAWindowTakesThem) {
    Log log;
    Editor e(&log);
    ProbeWnd inner("I", &log);
    inner.Make(e.a, RECT{10, 10, 30, 30});
    log.clear();
    e.a.onWheel = [](ProbeWnd&, short) { return true; };
    e.drv.Wheel(15, 15, -120);
    e.drv.Wheel(70, 20, 120);
    EXPECT_EQ(log, (Log{"I: wheel -120", "A: wheel -120", "B: wheel 120", "R: wheel 120"}));
}

TEST(WindowTimers, TimersFireOnTheInjectedClockUntilKilled) {
    Log log;
    Editor e(&log);
    e.a.SetTimer(1, 30);
    e.drv.AdvanceClock(29);
    EXPECT_TRUE(log.empty());
    e.drv.AdvanceClock(71);
    EXPECT_EQ(log, (Log{"A: timer 1 at 30", "A: timer 1 at 60", "A: timer 1 at 90"}));
    log.clear();
    e.a.KillTimer(1);
    e.drv.AdvanceClock(100);
    EXPECT_TRUE(log.empty());
    // A window's timers end with it.
    e.b.SetTimer(3, 10);
    e.b.DestroyWindow();
    EXPECT_EQ(e.sys.NextTimerDelay(), -1);
}

TEST(WindowTimers, TheMinimumIntervalAndIdleCalls) {
    Log log;
    Editor e(&log);
    e.b.SetTimer(2, 4);
    e.drv.AdvanceClock(25);
    EXPECT_EQ(log, (Log{"B: timer 2 at 10", "B: timer 2 at 20"}));
    int calls = 0;
    int h = e.sys.AddIdleHandler([&] { ++calls; });
    e.drv.Pump();
    e.drv.Pump();
    e.sys.RemoveIdleHandler(h);
    e.drv.Pump();
    EXPECT_EQ(calls, 2);
}

TEST(WindowDestruction, AHandlerMayDestroyItsOwnWindowAndASibling) {
    Log log;
    Editor e(&log);
    // A destroys itself and B from its press handler and keeps using its
    // members afterwards; both go at the end of the dispatch.
    e.a.onLButtonDown = [&](ProbeWnd& self, POINT) {
        self.DestroyWindow();
        e.b.DestroyWindow();
        EXPECT_TRUE(self.IsWindow());
        EXPECT_EQ(self.GetSafeHwnd(), nullptr);
        EXPECT_EQ(e.sys.WindowFromPoint(POINT{10, 10}), &e.root);
        self.SetWindowText("still here");
    };
    e.drv.Click(10, 10);
    EXPECT_FALSE(e.a.IsWindow());
    EXPECT_FALSE(e.b.IsWindow());
    // The release found A gone and went to the root.
    EXPECT_EQ(log, (Log{"A: ldown 10,10", "A: destroy", "B: destroy", "R: lup 10,10"}));
}

TEST(WindowDestruction, AChildMayDestroyItsParentFromItsHandler) {
    Log log;
    Editor e(&log);
    ProbeWnd inner("I", &log);
    inner.Make(e.a, RECT{10, 10, 30, 30});
    inner.onWheel = [&](ProbeWnd& self, short) {
        e.a.DestroyWindow();
        self.SetWindowText("still here");
        return false;  // A would be next, but it is on its way out
    };
    log.clear();
    e.drv.Wheel(15, 15, 120);
    EXPECT_FALSE(inner.IsWindow());
    EXPECT_EQ(log, (Log{"I: wheel 120", "A: destroy", "I: destroy"}));
}

TEST(WindowDestruction, SelfDeletingWindowsAndDeferredTasksRunAfterTheDispatch) {
    Log log;
    Editor e(&log);
    auto* popup = new ProbeWnd("P", &log);
    popup->deleteOnNcDestroy = true;
    popup->Make(e.root, RECT{20, 60, 80, 90});
    auto* owned = new ProbeWnd("O", &log);
    owned->Make(e.root, RECT{0, 60, 10, 70});
    popup->onLButtonDown = [&](ProbeWnd& self, POINT) {
        self.DestroyWindow();  // deletes the object after the dispatch
        e.sys.DeferToDispatchEnd([owned] { delete owned; });
        self.SetFocus();  // a window awaiting destruction takes no focus
        log.push_back(self.Name() + ": handler ends");
    };
    log.clear();
    e.drv.Click(30, 70);
    EXPECT_EQ(log, (Log{"P: ldown 10,10", "P: handler ends", "P: destroy", "R: lup 30,70"}));
    EXPECT_EQ(e.sys.GetFocus(), nullptr);
    EXPECT_EQ(e.sys.WindowFromPoint(POINT{5, 65}), &e.root);
}

TEST(WindowDestruction, DeletingAWindowObjectUnlinksIt) {
    Log log;
    Editor e(&log);
    auto c = std::make_unique<ProbeWnd>("C", &log, 0x00FF00);
    c->Make(e.a, RECT{0, 0, 10, 10});
    c->SetFocus();
    c->SetCapture();
    c->SetTimer(1, 10);
    c.reset();
    EXPECT_EQ(e.sys.GetFocus(), nullptr);
    EXPECT_EQ(e.sys.GetCapture(), nullptr);
    EXPECT_EQ(e.sys.NextTimerDelay(), -1);
    EXPECT_EQ(e.a.GetTopWindow(), nullptr);
    e.drv.AdvanceClock(50);
    e.drv.Click(5, 5);
    EXPECT_EQ(log.back(), "A: lup 5,5");
}

TEST(WindowDestruction, PostedCommandsAndDeferredTasksBeyondTheirQueuesAreDroppedAndCounted) {
    Log log;
    Editor e(&log);
    int ran = 0;
    e.a.onLButtonDown = [&](ProbeWnd& self, POINT) {
        for (size_t i = 0; i <= WindowSystem::kMaxPostedCommands; ++i) e.sys.PostCommand(&self, UINT(i));
        for (size_t i = 0; i <= WindowSystem::kMaxDeferredTasks; ++i) e.sys.DeferToDispatchEnd([&] { ++ran; });
    };
    e.drv.MouseDown(10, 10);
    EXPECT_EQ(ran, int(WindowSystem::kMaxDeferredTasks));
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.rfind("A: command", 0) == 0; }),
              int(WindowSystem::kMaxPostedCommands));
    EXPECT_EQ(e.sys.DroppedCount(), 2u);
}

TEST(WindowDestruction, ASystemEndsItsWindowsBeforeTheObjects) {
    Log log;
    auto root = std::make_unique<ProbeWnd>("R", &log);
    {
        WindowSystem sys(50, 50);
        root->Make(sys.Desktop(), RECT{0, 0, 50, 50});
        log.clear();
    }
    EXPECT_FALSE(root->IsWindow());
    EXPECT_EQ(log, (Log{"R: destroy"}));
}

}  // namespace
