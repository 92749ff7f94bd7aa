// The X11 presenter on a virtual X server of the test's own: its window as
// a child of a host window, pixels read back exactly, input injected with
// XTest arriving as neutral events, and clean refusals.
#include "platform/x11/x11_host_window.h"
#include "platform/x11/x11_presenter.h"
#include "tests/support/test_xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

using namespace native;

namespace {

// Runs the presenter end to end against an X server started inside each test. A host window plays
// the embedding application, and the presenter opens its own child window inside it. Pixels go
// from a surface through Present and Sync and are read back from the host's side; input is
// injected on the host's side, fetched by Pump and kept in a RecordingSink. The two sides reach
// the server separately, so a test has to Sync before it grabs and wait for an event before it
// relies on it. The background differs from the test patterns, so untouched pixels stand out.
constexpr uint32_t kHostBackground = 0x203040;

// Keeps a copy of each event in order of arrival and drops none by itself. Tests clear the list
// between steps, because an event left from an earlier step would satisfy the next wait at once.
struct RecordingSink : InputSink {
    std::vector<InputEvent> events;
    void OnInput(const InputEvent& e) override { events.push_back(e); }
};

// Pumps until the sink holds an event the predicate accepts (or 3 s pass)
// and gives that event.
std::optional<InputEvent> PumpUntil(Presenter& presenter, RecordingSink& sink,
                                    const std::function<bool(const InputEvent&)>& wanted) {
    // The steady clock keeps the limit right even if the system time is changed during a run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Index of the first event not yet offered to the predicate. It survives from one Pump to the
    // next, so an event is tested once, and unlike an iterator it stays valid when the vector
    // grows. Starting at 0 means that events already in the sink count too.
    size_t seen = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        presenter.Pump(sink);
        // The match is returned as a copy. Events after it that came with the same Pump stay in
        // the sink, where callers can still count them.
        for (; seen < sink.events.size(); ++seen)
            if (wanted(sink.events[seen])) return sink.events[seen];
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
}

// The lambda may capture by reference because PumpUntil finishes with it before this function
// returns.
std::optional<InputEvent> PumpUntilType(Presenter& presenter, RecordingSink& sink, InputEvent::Type type) {
    return PumpUntil(presenter, sink, [&](const InputEvent& e) { return e.type == type; });
}

// Every pixel distinct: position in the low bits, a tag in the high byte.
void FillPattern(const SurfaceView& s, uint32_t tag) {
    // The position fills the low 16 bits without touching the tag as long as width and height are
    // at most 256. With tag 0x11, the pixel at x 5, y 2 becomes 0x110205, so a shifted row, a
    // swapped axis or a pixel from another surface gives a different value.
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x) s.SetPixel(x, y, (tag << 16) ^ uint32_t(y * 256 + x));
}

// A failure is recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value. The caller therefore gets a null pointer and has to assert on it before going on.
std::unique_ptr<X11HostWindow> HostWindow(const TestXvfb& x, int32_t left, int32_t top, int32_t width,
                                          int32_t height) {
    std::string error;
    auto w = X11HostWindow::Create(x.Display(), left, top, width, height, kHostBackground, "test host", error);
    EXPECT_TRUE(w) << error;
    return w;
}

// A surface whose rows may be wider than its width (stride) and lie bottom-up.
struct StridedSurface {
    std::vector<uint32_t> pixels;
    SurfaceView view;
    // The pixels are declared before the view, since the view points into them. A copy of this
    // struct would still view the original's buffer, so use it in place. The filler 0xDEADBE
    // remains in the columns between width and stride, where it would show up if padding were sent
    // as picture.
    StridedSurface(int32_t width, int32_t height, int32_t stride, bool bottomUp)
        : pixels(size_t(stride) * size_t(height), 0xDEADBE) {
        view = SurfaceView{pixels.data(), width, height, stride, bottomUp};
    }
};

}  // namespace

TEST(X11Presenter, PresentedRectanglesReadBackExactly) {
    WQ_START_XVFB(x);
    auto host = HostWindow(x, 0, 0, 320, 240);
    ASSERT_TRUE(host);
    X11Presenter presenter(x.Display());
    std::string error;
    ASSERT_TRUE(presenter.Open(host->Id(), 200, 120, error)) << error;
    // Comparing the whole list proves that the window exists, that it is a direct child of the
    // host and that no second one was made.
    ASSERT_EQ(host->Children(), std::vector<uintptr_t>{presenter.WindowId()});

    // Mapping it exposes all of it.
    RecordingSink sink;
    // This wait also protects the drawing below: X discards what is drawn into a window that is
    // not yet visible, unless the server keeps a backing store.
    const auto expose = PumpUntilType(presenter, sink, InputEvent::Type::Repaint);
    ASSERT_TRUE(expose);
    EXPECT_EQ(expose->rect, (RECT{0, 0, 200, 120}));

    // The pattern is written and read through the view's own coordinates, so both row orders must
    // give the same picture on screen although the memory layout is reversed.
    for (bool bottomUp : {false, true}) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        // A stride of 208 leaves 8 padding pixels after each row of 200. Code that took the width
        // for the stride would slant the picture.
        StridedSurface first(200, 120, 208, bottomUp);
        FillPattern(first.view, 0x11);
        const RECT all{-10, -10, 500, 500};  // clamped to the surface and the window
        presenter.Present(first.view, &all, 1);

        // Then only two dirty rectangles of a changed surface go out.
        StridedSurface second(200, 120, 200, bottomUp);
        FillPattern(second.view, 0x77);
        // Right and bottom are exclusive: the first rectangle covers x 10 to 49 and y 20 to 39.
        // The second ends exactly at the window's right and bottom edges, where an error of one
        // pixel would show.
        const RECT dirty[] = {{10, 20, 50, 40}, {150, 100, 200, 120}};
        presenter.Present(second.view, dirty, 2);
        // The host must not grab before the server has carried out the drawing, and requests from
        // separate connections have no fixed order between them.
        presenter.Sync();

        Surface grabbed;
        ASSERT_TRUE(host->Grab(grabbed, error)) << error;
        const SurfaceView g = grabbed.View();
        int wrong = 0;
        // The scan covers the whole host, not just the child, so drawing that spills past 200 by
        // 120 is caught as a wrong background pixel.
        for (int32_t y = 0; y < 240; ++y)
            for (int32_t px = 0; px < 320; ++px) {
                uint32_t want = kHostBackground;
                if (px < 200 && y < 120) {
                    // The second rectangle needs no upper limits here because the enclosing
                    // condition already ends at 200 and 120.
                    const bool inDirty = (px >= 10 && px < 50 && y >= 20 && y < 40) || (px >= 150 && y >= 100);
                    // Pixels outside the dirty rectangles must still come from the first surface.
                    // At (150, 100) the second one gives 0x776496, while (149, 100) keeps the
                    // first one's 0x116495.
                    want = (inDirty ? second.view : first.view).Pixel(px, y) & 0xFFFFFF;
                }
                // The counter rises only on a mismatch, thanks to the short circuit. It counts
                // them all, but just the first five are printed, so a fully wrong picture does not
                // flood the log.
                if (g.Pixel(px, y) != want && ++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << px << ", " << y << ") is " << std::hex << g.Pixel(px, y)
                                  << ", expected " << want;
            }
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_EQ(presenter.ErrorCount(), 0u);
}

TEST(X11Presenter, InjectedPointerInputArrivesAtItsPoint) {
    WQ_START_XVFB(x);
    auto host = HostWindow(x, 50, 60, 300, 200);
    ASSERT_TRUE(host && host->HasXTest());
    X11Presenter presenter(x.Display());
    std::string error;
    ASSERT_TRUE(presenter.Open(host->Id(), 200, 150, error)) << error;
    RecordingSink sink;
    presenter.Pump(sink);

    host->MovePointer(30, 40);
    // Matching the exact point skips events left over from opening the window and any earlier
    // pointer position.
    const auto move = PumpUntil(presenter, sink, [](const InputEvent& e) {
        return e.type == InputEvent::Type::MouseMove && e.x == 30 && e.y == 40;
    });
    ASSERT_TRUE(move);
    // Screen coordinates add the host's place on the screen: 50 + 30 is 80 and 60 + 40 is 100. The
    // child lies at the host's origin and adds nothing.
    EXPECT_EQ(move->screenX, 80);
    EXPECT_EQ(move->screenY, 100);

    // X numbers the buttons 1 left, 2 middle and 3 right, so the middle and right buttons are
    // easily swapped in a translation.
    struct Case {
        int xButton;
        MouseButton button;
        uint32_t modifier;
    };
    for (const Case& c : {Case{1, MouseButton::Left, kModLeftButton}, Case{3, MouseButton::Right, kModRightButton},
                          Case{2, MouseButton::Middle, kModMiddleButton}}) {
        SCOPED_TRACE(c.xButton);
        sink.events.clear();
        host->Button(c.xButton, true);
        const auto down = PumpUntilType(presenter, sink, InputEvent::Type::MouseDown);
        ASSERT_TRUE(down);
        EXPECT_EQ(down->button, c.button);
        EXPECT_EQ(down->x, 30);
        EXPECT_EQ(down->y, 40);
        // Target 0 means the presenter's own window; a popup's events carry the popup's id.
        EXPECT_EQ(down->target, 0u);
        EXPECT_EQ(down->modifiers, c.modifier);  // the pressed button is held
        host->Button(c.xButton, false);
        const auto up = PumpUntilType(presenter, sink, InputEvent::Type::MouseUp);
        ASSERT_TRUE(up);
        EXPECT_EQ(up->button, c.button);
        // X describes the button state as it was just before the event, so a raw release still
        // shows the button as held. The neutral event has to show the state afterwards.
        EXPECT_EQ(up->modifiers, 0u);
    }

    // A drag with the left button held reports the button on every move.
    sink.events.clear();
    host->Button(1, true);
    host->MovePointer(60, 45);
    const auto drag = PumpUntil(presenter, sink, [](const InputEvent& e) {
        return e.type == InputEvent::Type::MouseMove && e.x == 60 && e.y == 45;
    });
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->modifiers, kModLeftButton);
    host->Button(1, false);
    // Waiting for the release keeps it out of the exact event count in the wheel check that
    // follows.
    ASSERT_TRUE(PumpUntilType(presenter, sink, InputEvent::Type::MouseUp));

    // The wheel: one event per notch at the pointer, no button events.
    int32_t pointerX = 60;
    // X reports the wheel as buttons 4 and 5, each notch being a press and a release. The expected
    // delta is 120 for button 4 and -120 for button 5.
    for (const auto& [xButton, delta] : {std::pair{4, 120}, std::pair{5, -120}}) {
        sink.events.clear();
        host->Button(xButton, true);
        host->Button(xButton, false);
        // The absence of an event cannot be waited for. Since input arrives in order, anything
        // wrongly made from the release would precede this move and push the count above two.
        host->MovePointer(pointerX + 1, 45);  // a marker after the release
        ASSERT_TRUE(PumpUntilType(presenter, sink, InputEvent::Type::MouseMove));
        ASSERT_EQ(sink.events.size(), 2u);
        EXPECT_EQ(sink.events[0].type, InputEvent::Type::Wheel);
        EXPECT_EQ(sink.events[0].wheelDelta, delta);
        // The wheel turned before the marker moved the pointer, so it carries the old position: 60
        // in the first round, 61 in the second.
        EXPECT_EQ(sink.events[0].x, pointerX);
        EXPECT_EQ(sink.events[0].y, 45);
        ++pointerX;
    }

    // Leaving the window says so; a point outside it sends nothing else.
    sink.events.clear();
    // This point is inside the host, which is 300 by 200, but outside the child, which is 200 by
    // 150.
    host->MovePointer(250, 180);
    ASSERT_TRUE(PumpUntilType(presenter, sink, InputEvent::Type::MouseLeave));
    EXPECT_EQ(presenter.ErrorCount(), 0u);
}

TEST(X11Presenter, InjectedKeysArriveAsVirtualKeysAndCharacters) {
    WQ_START_XVFB(x);
    auto host = HostWindow(x, 0, 0, 300, 200);
    ASSERT_TRUE(host && host->HasXTest());
    X11Presenter presenter(x.Display());
    std::string error;
    ASSERT_TRUE(presenter.Open(host->Id(), 200, 150, error)) << error;
    RecordingSink sink;
    // A click gives the editor the keyboard.
    host->MovePointer(10, 10);
    host->Button(1, true);
    host->Button(1, false);
    // Keys go to the window that has the focus, so none may be injected before this event has
    // arrived.
    ASSERT_TRUE(PumpUntilType(presenter, sink, InputEvent::Type::FocusGained));

    // The virtual key names the key and the character is the text it produces. Shift changes only
    // the latter: "a" stays 'A' as a key but gives 'a' or 'A' as a character.
    struct KeyCase {
        const char* keysym;
        bool shift;
        uint32_t virtualKey;
        int character;  // -1: none
    };
    const KeyCase kCases[] = {
        {"a", false, 'A', 'a'},       {"a", true, 'A', 'A'},      {"7", false, '7', '7'},
        {"Return", false, 0x0D, 0x0D}, {"Tab", false, 0x09, 0x09}, {"BackSpace", false, 0x08, 0x08},
        {"Escape", false, 0x1B, 0x1B}, {"space", false, 0x20, ' '}, {"F5", false, 0x74, -1},
        {"Left", false, 0x25, -1},    {"Down", false, 0x28, -1},  {"Delete", false, 0x2E, -1},
        {"Home", false, 0x24, -1},    {"Prior", false, 0x21, -1}, {"comma", false, 0xBC, ','},
        {"minus", false, 0xBD, '-'},
    };
    for (const KeyCase& c : kCases) {
        SCOPED_TRACE(std::string(c.keysym) + (c.shift ? " with shift" : ""));
        if (c.shift) {
            ASSERT_TRUE(host->Key("Shift_L", true));
            // Shift has to be down and its own key event taken in before the sink is cleared, or
            // that event would be counted among those of the key under test.
            ASSERT_TRUE(PumpUntil(presenter, sink, [](const InputEvent& e) { return e.virtualKey == 0x10; }));
        }
        sink.events.clear();
        ASSERT_TRUE(host->Key(c.keysym, true));
        ASSERT_TRUE(host->Key(c.keysym, false));
        ASSERT_TRUE(PumpUntilType(presenter, sink, InputEvent::Type::KeyUp));
        std::vector<InputEvent> got;
        for (const InputEvent& e : sink.events)
            if (e.type == InputEvent::Type::KeyDown || e.type == InputEvent::Type::Char ||
                e.type == InputEvent::Type::KeyUp)
                got.push_back(e);
        // A key with a character gives KeyDown, Char and KeyUp; one without gives just the first
        // and last. The assertion stops the test before the indexing below could run past the end.
        ASSERT_EQ(got.size(), c.character < 0 ? 2u : 3u);
        EXPECT_EQ(got[0].type, InputEvent::Type::KeyDown);
        EXPECT_EQ(got[0].virtualKey, c.virtualKey);
        EXPECT_FALSE(got[0].repeat);
        // Only the shift bit is compared, so other modifier bits do not affect the result.
        EXPECT_EQ(got[0].modifiers & kModShift, c.shift ? kModShift : 0u);
        if (c.character >= 0) {
            EXPECT_EQ(got[1].type, InputEvent::Type::Char);
            EXPECT_EQ(got[1].character, uint8_t(c.character));
        }
        EXPECT_EQ(got.back().type, InputEvent::Type::KeyUp);
        EXPECT_EQ(got.back().virtualKey, c.virtualKey);
        if (c.shift) {
            ASSERT_TRUE(host->Key("Shift_L", false));
            ASSERT_TRUE(PumpUntilType(presenter, sink, InputEvent::Type::KeyUp));
        }
    }

    // A held key: the server's auto-repeat sends presses without releases
    // (detectable auto-repeat), each with the repeat bit, and one release.
    sink.events.clear();
    ASSERT_TRUE(host->Key("b", true));
    // Waiting for the first repeat, rather than sleeping for a set time, makes the test
    // independent of the server's repeat delay.
    ASSERT_TRUE(PumpUntil(presenter, sink, [](const InputEvent& e) {
        return e.type == InputEvent::Type::KeyDown && e.repeat;
    }));
    ASSERT_TRUE(host->Key("b", false));
    ASSERT_TRUE(PumpUntilType(presenter, sink, InputEvent::Type::KeyUp));
    std::vector<InputEvent::Type> types;
    std::vector<bool> repeats;
    for (const InputEvent& e : sink.events) {
        if (e.type == InputEvent::Type::KeyDown) repeats.push_back(e.repeat);
        if (e.type == InputEvent::Type::KeyDown || e.type == InputEvent::Type::KeyUp) types.push_back(e.type);
    }
    ASSERT_GE(repeats.size(), 2u);
    EXPECT_FALSE(repeats.front());
    // With the first press known to be no repeat, a count of one less than the presses proves that
    // each later one is: four presses must give three repeats.
    EXPECT_EQ(std::count(repeats.begin(), repeats.end(), true), std::ptrdiff_t(repeats.size() - 1));
    // Without detectable auto-repeat, X puts a release before each repeated press, which would
    // show here as extra KeyUp events.
    EXPECT_EQ(std::count(types.begin(), types.end(), InputEvent::Type::KeyUp), 1);
    EXPECT_EQ(types.back(), InputEvent::Type::KeyUp);
    EXPECT_EQ(presenter.ErrorCount(), 0u);
}

TEST(X11Presenter, OpenCloseAndOpenAgainLeaveOneWindowEachTime) {
    WQ_START_XVFB(x);
    auto host = HostWindow(x, 0, 0, 300, 200);
    ASSERT_TRUE(host);
    std::string error;
    X11Presenter presenter(x.Display());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Width and colour change with the round, so a window or picture left from an earlier
        // round cannot pass. The last round uses width 102 and colour 0x00FF02.
        ASSERT_TRUE(presenter.Open(host->Id(), 100 + round, 80, error)) << error;
        EXPECT_EQ(host->Children(), std::vector<uintptr_t>{presenter.WindowId()});
        Surface s(100 + round, 80, false, 0x00FF00 + uint32_t(round));
        const RECT all{0, 0, 100 + round, 80};
        presenter.Present(s.View(), &all, 1);
        presenter.Sync();
        Surface grabbed;
        ASSERT_TRUE(host->Grab(grabbed, error)) << error;
        EXPECT_EQ(grabbed.View().Pixel(50, 40), 0x00FF00u + uint32_t(round));
        presenter.Close();
        EXPECT_FALSE(presenter.IsOpen());
        EXPECT_EQ(presenter.WindowId(), 0u);
        // Close must have taken effect on the server by the time it returns, since the host asks
        // at once.
        EXPECT_TRUE(host->Children().empty());
    }

    // Two editors at once: a window and a connection each.
    X11Presenter second(x.Display());
    ASSERT_TRUE(presenter.Open(host->Id(), 100, 80, error)) << error;
    ASSERT_TRUE(second.Open(host->Id(), 100, 80, error)) << error;
    EXPECT_NE(presenter.WindowId(), second.WindowId());
    EXPECT_EQ(host->Children().size(), 2u);
    second.Close();
    // Closing one presenter must leave the other's window alone.
    EXPECT_EQ(host->Children(), std::vector<uintptr_t>{presenter.WindowId()});
}

TEST(X11Presenter, RefusesCleanly) {
    WQ_START_XVFB(x);
    auto host = HostWindow(x, 0, 0, 300, 200);
    ASSERT_TRUE(host);
    std::string error;
    X11Presenter presenter(x.Display());
    // A window id the server does not know: recorded, refused, no exit.
    EXPECT_FALSE(presenter.Open(0x7FFFF0, 100, 80, error));
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
    EXPECT_FALSE(presenter.IsOpen());
    EXPECT_FALSE(presenter.Open(host->Id(), 0, 80, error));
    EXPECT_FALSE(presenter.Open(0, 100, 80, error));
    // No server is expected at this display number, so the connection itself fails, before any
    // window is looked at.
    X11Presenter nowhere(":65000");
    EXPECT_FALSE(nowhere.Open(host->Id(), 100, 80, error));
    EXPECT_NE(error.find("cannot open the X display"), std::string::npos) << error;
    // Closed, it ignores everything.
    Surface s(10, 10);
    const RECT r{0, 0, 10, 10};
    presenter.Present(s.View(), &r, 1);
    RecordingSink sink;
    presenter.Pump(sink);
    EXPECT_TRUE(sink.events.empty());
    EXPECT_EQ(presenter.CreatePopup(0, 0, 10, 10, false), nullptr);
    // And it still opens afterwards.
    EXPECT_TRUE(presenter.Open(host->Id(), 100, 80, error)) << error;
}

TEST(X11Presenter, RefusesAScreenThatIsNotTrueColour24) {
    for (const char* screen : {"640x480x16", "640x480x8"}) {
        SCOPED_TRACE(screen);
        // The depth is fixed when a server starts, so each one needs a server of its own.
        WQ_START_XVFB(x, screen);
        auto host = HostWindow(x, 0, 0, 300, 200);
        ASSERT_TRUE(host);
        X11Presenter presenter(x.Display());
        std::string error;
        EXPECT_FALSE(presenter.Open(host->Id(), 100, 80, error));
        EXPECT_FALSE(presenter.IsOpen());
        EXPECT_FALSE(error.empty());
        // A refusal must not leave a half-made child in the host.
        EXPECT_TRUE(host->Children().empty());
    }
}

TEST(X11Presenter, PopupsShowAtScreenPointsAndGrabThePointer) {
    WQ_START_XVFB(x);
    // With the host at the screen's origin, host and screen coordinates are the same, so the
    // pointer positions below serve as both.
    auto host = HostWindow(x, 0, 0, 400, 300);
    ASSERT_TRUE(host && host->HasXTest());
    X11Presenter presenter(x.Display());
    std::string error;
    ASSERT_TRUE(presenter.Open(host->Id(), 400, 300, error)) << error;
    // The popup is placed in screen coordinates and starts at x 500, beyond the host's right edge
    // at 400, so it cannot be confined to the host.
    std::unique_ptr<Presenter::Popup> popup = presenter.CreatePopup(500, 200, 60, 30, true);
    ASSERT_TRUE(popup);
    EXPECT_NE(popup->Id(), 0u);
    Surface pattern(60, 30);
    FillPattern(pattern.View(), 0x42);
    const RECT all{0, 0, 60, 30};
    popup->Present(pattern.View(), &all, 1);
    presenter.Sync();
    Surface grabbed;
    // The popup lies outside the host, so its pixels have to be read from the screen.
    ASSERT_TRUE(host->GrabScreen(500, 200, 60, 30, grabbed, error)) << error;
    EXPECT_EQ(grabbed.Pixels(), pattern.Pixels());

    // A click on the popup reaches it in its own coordinates; with the grab,
    // so does one outside every window of the editor.
    RecordingSink sink;
    // Relative to the popup at (500, 200), the first click lands at (10, 15), inside it. The
    // second lands at (200, 300), far outside its 60 by 30 pixels, yet is reported in the same
    // coordinates.
    for (const auto& [sx, sy] : {std::pair{510, 215}, std::pair{700, 500}}) {
        sink.events.clear();
        host->MovePointer(sx, sy);
        host->Button(1, true);
        host->Button(1, false);
        const auto up = PumpUntilType(presenter, sink, InputEvent::Type::MouseUp);
        ASSERT_TRUE(up);
        EXPECT_EQ(up->target, popup->Id());
        EXPECT_EQ(up->x, sx - 500);
        EXPECT_EQ(up->y, sy - 200);
    }
    // A click on the editor's own window is the editor's.
    sink.events.clear();
    host->MovePointer(100, 100);
    host->Button(1, true);
    host->Button(1, false);
    const auto own = PumpUntilType(presenter, sink, InputEvent::Type::MouseUp);
    ASSERT_TRUE(own);
    // The popup is still open here, so its grab must not take clicks that belong to the
    // presenter's own window.
    EXPECT_EQ(own->target, 0u);
    EXPECT_EQ(own->x, 100);

    // Closing the presenter closes the popup; the handle stays harmless.
    presenter.Close();
    // The test still owns the popup object after its window has gone, so later calls on it must do
    // nothing.
    EXPECT_FALSE(popup->IsOpen());
    popup->Present(pattern.View(), &all, 1);
    popup->Close();
}
