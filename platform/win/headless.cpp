/*
 * Feeds synthetic input into a WindowSystem and collects what comes back through the sinks it has
 * taken over. The input helpers all go through Send, so handlers, due timers, idle work and
 * painting have had their turn when a call returns. Menu answers must be queued before the input
 * that opens the menu, because Track takes them while that input is still being dispatched.
 */
#include "platform/win/headless.h"

#include <algorithm>

HeadlessDriver::HeadlessDriver(WindowSystem& system)
    : system_(system),
      previousMenus_(system.GetMenuSink()),
      previousBoxes_(system.GetMessageBoxSink()),
      previousDialogs_(system.GetDialogSink()) {
    boxes_.SetEcho(false);
    system_.SetClock(&clock_);
    system_.SetMenuSink(this);
    system_.SetMessageBoxSink(&boxes_);
    system_.SetDialogSink(this);
}

HeadlessDriver::~HeadlessDriver() {
    // The clock is a member of this driver, so the system must let go of it here; without one it
    // reads timeGetTime.
    system_.SetClock(nullptr);
    // A sink that someone else has set in the meantime stays in place.
    if (system_.GetMenuSink() == this) system_.SetMenuSink(previousMenus_);
    if (system_.GetMessageBoxSink() == &boxes_) system_.SetMessageBoxSink(previousBoxes_);
    if (system_.GetDialogSink() == this) system_.SetDialogSink(previousDialogs_);
}

void HeadlessDriver::Send(const InputEvent& e) {
    system_.Dispatch(e);
    system_.Pump();
}

void HeadlessDriver::MouseMove(int x, int y) { Send({.kind = InputKind::MouseMove, .point = {x, y}}); }

void HeadlessDriver::MouseDown(int x, int y, MouseButton b) {
    Send({.kind = InputKind::MouseDown, .point = {x, y}, .button = b});
}

void HeadlessDriver::MouseUp(int x, int y, MouseButton b) {
    Send({.kind = InputKind::MouseUp, .point = {x, y}, .button = b});
}

void HeadlessDriver::Click(int x, int y, MouseButton b) {
    MouseDown(x, y, b);
    MouseUp(x, y, b);
}

void HeadlessDriver::Drag(int x0, int y0, int x1, int y1, int steps) {
    steps = std::max(steps, 1);
    MouseDown(x0, y0);
    // Multiplying before dividing makes the last move land exactly on the end point: from 10 to 20
    // in 4 steps x runs 12, 15, 17, 20.
    for (int i = 1; i <= steps; ++i) MouseMove(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    MouseUp(x1, y1);
}

void HeadlessDriver::Wheel(int x, int y, int delta) {
    Send({.kind = InputKind::Wheel, .point = {x, y}, .wheelDelta = delta});
}

void HeadlessDriver::KeyDown(UINT vk) { Send({.kind = InputKind::KeyDown, .key = vk}); }

void HeadlessDriver::KeyUp(UINT vk) { Send({.kind = InputKind::KeyUp, .key = vk}); }

void HeadlessDriver::Key(UINT vk) {
    KeyDown(vk);
    KeyUp(vk);
}

void HeadlessDriver::Char(UINT ch) { Send({.kind = InputKind::Char, .ch = ch}); }

void HeadlessDriver::FocusIn() { Send({.kind = InputKind::FocusIn}); }

void HeadlessDriver::FocusOut() { Send({.kind = InputKind::FocusOut}); }

bool HeadlessDriver::ChooseMenuItem(const char* text) {
    if (choices_.size() >= kMaxScriptedChoices) return false;
    choices_.push_back(Choice{false, 0, CString(text)});
    return true;
}

bool HeadlessDriver::ChooseMenuItemId(UINT id) {
    if (choices_.size() >= kMaxScriptedChoices) return false;
    choices_.push_back(Choice{true, id, CString()});
    return true;
}

void HeadlessDriver::RightClickChoose(int x, int y, const char* text) {
    ChooseMenuItem(text);
    RightClick(x, y);
}

UINT HeadlessDriver::Track(const Menu& menu, POINT screenPoint, UINT flags, Wnd*) {
    TrackedMenu t;
    t.items = menu.Items();
    t.point = screenPoint;
    t.flags = flags;
    MenuScroller scroller(int(t.items.size()), system_.Height());
    t.scrolls = scroller.Scrolls();
    if (!choices_.empty()) {
        // An answer is used up even when it matches no item or a disabled one; the menu then
        // counts as dismissed.
        Choice c = choices_.front();
        choices_.pop_front();
        int index = c.byId ? menu.FindById(c.id) : menu.FindByText(c.text);
        if (index >= 0 && t.items[size_t(index)].IsEnabled()) {
            scroller.EnsureVisible(index);
            t.chosen = t.items[size_t(index)].id;
        }
    }
    t.firstVisible = scroller.FirstVisible();
    menus_.push_back(t);
    return t.chosen;
}

void HeadlessDriver::AdvanceClock(uint32_t ms) {
    const uint32_t start = clock_.NowMs();
    // The clock jumps from one due time to the next. With ms = 100 and a timer that was just set
    // to a 30 ms interval, it pumps at 30, 60 and 90, then stops because 90 + 30 exceeds 100.
    for (;;) {
        int64_t delay = system_.NextTimerDelay();
        uint32_t elapsed = clock_.NowMs() - start;
        if (delay < 0 || uint64_t(elapsed) + uint64_t(delay) > ms) break;
        clock_.Advance(uint32_t(delay));
        system_.Pump();
    }
    clock_.Set(start + ms);
    system_.Pump();
}

CString HeadlessDriver::TooltipAt(int x, int y) {
    MouseMove(x, y);
    return system_.ToolTipTextAt(POINT{x, y});
}
