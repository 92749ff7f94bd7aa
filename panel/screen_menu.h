// Popup menus on the screen: what the editor's window tree shows when an
// element tracks a menu (context menus, the program menu) and a screen is
// there. MenuPopup is the menu's look and behaviour, window-free: classic
// flat rows of MenuScroller::kRowHeight with a raised frame, check marks,
// greyed and separator rows, scroll arrows when the menu is taller than
// the height it may use, the hot row following the mouse and the arrow
// keys. ScreenMenuSink shows one in a popup of the editor's presenter and
// tracks it modally, as TrackPopupMenu does: it pumps the screen's events
// until a row is chosen, the menu is dismissed (Escape, a click outside)
// or the screen goes away, and answers the chosen command.
//
// User-interface thread only.
#pragma once

#include "platform/presenter.h"
#include "platform/surface.h"
#include "platform/win/menu.h"
#include "platform/win_types.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace panel {

class MenuPopup {
public:
    // Pixels between the frame and the rows, the check column and the room
    // after the text.
    static constexpr int kFrame = 3;
    static constexpr int kCheckColumn = 18;
    static constexpr int kTextRight = 18;
    static constexpr int kMinWidth = 60;
    static constexpr int kMaxWidth = 640;

    MenuPopup(const Menu& menu, int availableHeight);

    int Width() const { return width_; }
    int Height() const { return scroller_.Height() + 2 * kFrame; }
    const MenuScroller& Scroller() const { return scroller_; }
    // The row under the hot mark: -1 for none.
    int Hot() const { return hot_; }

    // The item at a point of the popup (-1 for none, a separator, an arrow
    // row or outside); the arrow row at it (-1 up, +1 down, 0 none).
    int ItemAt(POINT p) const;
    int ArrowAt(POINT p) const;
    bool Contains(POINT p) const { return p.x >= 0 && p.y >= 0 && p.x < width_ && p.y < Height(); }

    // Moves the hot mark to the item at the point (a separator or
    // nothing clears it); answers whether the look changed.
    bool HoverAt(POINT p);
    // The next enabled, non-separator item after (step +1) or before (-1)
    // the hot one, wrapping; scrolls it into view.
    bool MoveHot(int step);
    bool Scroll(int rows);
    // The command of an enabled item, else 0.
    UINT CommandOf(int index) const;

    void Paint(const SurfaceView& surface) const;

private:
    bool Selectable(int index) const;

    std::vector<MenuItem> items_;
    MenuScroller scroller_;
    int width_ = kMinWidth;
    int hot_ = -1;
};

class ScreenMenuSink : public MenuSink {
public:
    // The most a menu may be tall on the screen; longer menus scroll.
    static constexpr int kAvailableHeight = 720;
    // How long the tracking loop waits between two reads of the screen.
    static constexpr unsigned kPollMs = 5;

    // screen: the editor's presenter (not owned). onRepaint: told of areas
    // of the editor's window the screen lost while the menu was up.
    ScreenMenuSink(native::Presenter& screen, std::function<void(const RECT&)> onRepaint);

    UINT Track(const Menu& menu, POINT screenPoint, UINT flags, Wnd* owner) override;

private:
    native::Presenter& screen_;
    std::function<void(const RECT&)> onRepaint_;
};

}  // namespace panel
