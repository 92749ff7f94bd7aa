// The headless presenter: drives one WindowSystem without a display, for
// tests and snapshots. It injects input in surface coordinates, owns the
// system's clock (a manual one that only AdvanceClock moves), answers
// menus from a script, records message boxes and About texts, and answers
// "tooltip text at (x, y)". Every injected action ends with a Pump, as a
// presenter's idle would follow it.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/clock.h"
#include "platform/cstring.h"
#include "platform/message_box.h"
#include "platform/win/menu.h"
#include "platform/win/window_system.h"

class ManualClock : public MillisecondClock {
public:
    uint32_t NowMs() const override { return now_; }
    void Set(uint32_t ms) { now_ = ms; }
    void Advance(uint32_t ms) { now_ += ms; }

private:
    uint32_t now_ = 0;
};

// One menu the system tracked, as the sink saw it.
struct TrackedMenu {
    std::vector<MenuItem> items;
    POINT point{};
    UINT flags = 0;
    UINT chosen = 0;      // 0: dismissed
    int firstVisible = 0;  // scroll offset when the chosen item was reached
    bool scrolls = false;
};

class HeadlessDriver : private MenuSink, private DialogSink {
public:
    // Scripted answers waiting for menus; one more is refused.
    static constexpr size_t kMaxScriptedChoices = 64;

    // The driver takes the system's clock and its menu, message-box and
    // dialog sinks while it lives; its end gives the sinks back.
    explicit HeadlessDriver(WindowSystem& system);
    ~HeadlessDriver() override;
    HeadlessDriver(const HeadlessDriver&) = delete;
    HeadlessDriver& operator=(const HeadlessDriver&) = delete;

    WindowSystem& System() { return system_; }
    ManualClock& Clock() { return clock_; }

    void Send(const InputEvent& e);
    void MouseMove(int x, int y);
    void MouseDown(int x, int y, MouseButton b = MouseButton::Left);
    void MouseUp(int x, int y, MouseButton b = MouseButton::Left);
    void Click(int x, int y, MouseButton b = MouseButton::Left);
    void RightClick(int x, int y) { Click(x, y, MouseButton::Right); }
    // Press at the start, `steps` moves along the line, release at the end.
    void Drag(int x0, int y0, int x1, int y1, int steps = 4);
    void Wheel(int x, int y, int delta);
    void KeyDown(UINT vk);
    void KeyUp(UINT vk);
    void Key(UINT vk);
    void Char(UINT ch);
    void FocusIn();
    void FocusOut();

    // The answer of the next tracked menu: the first item with this text or
    // id (a menu without it is dismissed). Answers false when the script is
    // full.
    bool ChooseMenuItem(const char* text);
    bool ChooseMenuItemId(UINT id);
    // Right click at the point choosing the item with this text.
    void RightClickChoose(int x, int y, const char* text);
    const std::vector<TrackedMenu>& Menus() const { return menus_; }

    // Moves the clock forward, running each timer at the times it falls due
    // on the way, then pumps.
    void AdvanceClock(uint32_t ms);
    void Pump() { system_.Pump(); }

    CString TooltipAt(int x, int y);
    std::vector<MessageBoxRecord> MessageBoxes() const { return boxes_.Records(); }
    RecordingMessageBoxSink& Boxes() { return boxes_; }
    const std::vector<CString>& AboutTexts() const { return about_; }

    SurfaceView Surface() { return system_.Surface(); }
    uint32_t PixelAt(int x, int y) { return Surface().Pixel(x, y); }

private:
    struct Choice {
        bool byId;
        UINT id;
        CString text;
    };
    UINT Track(const Menu& menu, POINT screenPoint, UINT flags, Wnd* owner) override;
    void ShowAbout(const CString& text) override { about_.push_back(text); }

    WindowSystem& system_;
    // The sinks the system had before; the driver's end gives them back.
    MenuSink* previousMenus_;
    MessageBoxSink* previousBoxes_;
    DialogSink* previousDialogs_;
    ManualClock clock_;
    RecordingMessageBoxSink boxes_;
    std::deque<Choice> choices_;
    std::vector<TrackedMenu> menus_;
    std::vector<CString> about_;
};
