/*
 * Shows a menu in a popup of the screen and runs it until a row is chosen or the menu goes away.
 * MenuPopup holds the layout, the hot row and the scroll position and paints them. Tracker turns
 * input into calls on it and records the outcome in done, dirty and chosen. Track owns both and
 * loops, painting when dirty and then pumping the screen. Command 0 stands for no choice
 * throughout, so an item whose id is 0 can't be chosen.
 */
#include "panel/screen_menu.h"

#include "panel/sys_colors.h"
#include "platform/clock.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/gdi_font.h"
#include "platform/win/controls/std_controls.h"
#include "platform/win/win_defs.h"

#include <algorithm>
#include <memory>

namespace panel {

namespace {

constexpr COLORREF kMenuText = RGB(0, 0, 0);
constexpr COLORREF kHotFace = RGB(10, 36, 106);
constexpr COLORREF kHotText = RGB(255, 255, 255);
constexpr COLORREF kDarkShadow = RGB(64, 64, 64);

// The menu font: "MS Sans Serif" 8 points at 96 pixels per inch, the
// window controls' own.
CFont& MenuFont() { return stdctl::DefaultFont(); }

// A small filled triangle pointing up (dir -1) or down (+1) centred at (cx, cy).
void Arrow(CDC& dc, int cx, int cy, int dir, COLORREF c) {
    // Row i is 2i + 1 pixels wide, so the widths run 1, 3, 5, 7 from tip to base. For dir -1 the
    // tip is at cy - 2 and the rows go down; for +1 it is at cy + 1 and they go up.
    for (int i = 0; i < 4; ++i) {
        const int y = cy + (dir < 0 ? i - 2 : 1 - i);
        const RECT r{cx - i, y, cx + i + 1, y + 1};
        dc.FillSolidRect(&r, c);
    }
}

// The check mark of a checked row, 7 x 7 pixels from (x, y).
void Check(CDC& dc, int x, int y, COLORREF c) {
    // Each pair is the first and last filled column of a row, both inclusive, so {5, 6} fills two
    // pixels. Row 2 has a gap and is drawn as two pieces in the loop.
    static const int kRows[7][2] = {{6, 6}, {5, 6}, {0, 0}, {0, 1}, {1, 4}, {2, 3}, {3, 3}};
    for (int row = 0; row < 7; ++row) {
        const int a = kRows[row][0], b = kRows[row][1];
        if (row == 2) {
            const RECT r1{x, y + 2, x + 1, y + 3}, r2{x + 4, y + 2, x + 6, y + 3};
            dc.FillSolidRect(&r1, c);
            dc.FillSolidRect(&r2, c);
            continue;
        }
        const RECT r{x + a, y + row, x + b + 1, y + row + 1};
        dc.FillSolidRect(&r, c);
    }
}

}  // namespace

MenuPopup::MenuPopup(const Menu& menu, int availableHeight)
    : items_(menu.Items()), scroller_(int(menu.Items().size()), availableHeight - 2 * kFrame) {
    // No surface is selected here: the context only measures text, in the same font that Paint
    // uses.
    CDC dc;
    dc.SelectObject(&MenuFont());
    int widest = 0;
    for (const MenuItem& item : items_)
        if (!item.IsSeparator()) widest = std::max<int>(widest, dc.GetTextExtent(item.text).cx);
    width_ = std::clamp(2 * kFrame + kCheckColumn + widest + kTextRight, kMinWidth, kMaxWidth);
}

int MenuPopup::ItemAt(POINT p) const {
    if (!Contains(p)) return -1;
    const int index = scroller_.ItemAt(p.y - kFrame);
    // A disabled row is still returned, so it can become hot under the pointer; Selectable is what
    // keeps it from being chosen.
    return index >= 0 && index < int(items_.size()) && !items_[size_t(index)].IsSeparator() ? index : -1;
}

int MenuPopup::ArrowAt(POINT p) const { return Contains(p) ? scroller_.ArrowAt(p.y - kFrame) : 0; }

bool MenuPopup::Selectable(int index) const {
    return index >= 0 && index < int(items_.size()) && !items_[size_t(index)].IsSeparator() &&
           items_[size_t(index)].IsEnabled();
}

bool MenuPopup::HoverAt(POINT p) {
    const int index = ItemAt(p);
    if (index == hot_) return false;
    hot_ = index;
    return true;
}

bool MenuPopup::MoveHot(int step) {
    const int n = int(items_.size());
    if (n == 0) return false;
    int i = hot_;
    // At most one full round, so a menu of nothing but separators and disabled rows ends the
    // search with hot_ unchanged.
    for (int tries = 0; tries < n; ++tries) {
        // With nothing hot, down starts at row 0 and up at the last row. Otherwise n is added
        // before the modulo to keep the index from going negative: with 5 rows, row 0 and step -1
        // give (0 - 1 + 5) % 5 = 4.
        i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
        if (Selectable(i)) {
            const bool changed = i != hot_;
            hot_ = i;
            scroller_.EnsureVisible(i);
            return changed;
        }
    }
    return false;
}

bool MenuPopup::Scroll(int rows) {
    const int before = scroller_.FirstVisible();
    scroller_.ScrollBy(rows);
    return scroller_.FirstVisible() != before;
}

UINT MenuPopup::CommandOf(int index) const { return Selectable(index) ? items_[size_t(index)].id : 0; }

void MenuPopup::Paint(const SurfaceView& surface) const {
    CDC dc;
    dc.SelectSurface(surface);
    dc.SelectObject(&MenuFont());
    dc.SetBkMode(TRANSPARENT);
    const RECT all{0, 0, width_, Height()};
    dc.FillSolidRect(&all, GetSysColor(COLOR_BTNFACE));
    dc.Draw3dRect(all, GetSysColor(COLOR_BTNFACE), kDarkShadow);
    const RECT inner{1, 1, width_ - 1, Height() - 1};
    dc.Draw3dRect(inner, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    const int rowH = MenuScroller::kRowHeight;
    int row = 0;
    auto rowTop = [&](int r) { return kFrame + r * rowH; };
    if (scroller_.Scrolls()) {
        Arrow(dc, width_ / 2, rowTop(0) + rowH / 2, -1,
              scroller_.FirstVisible() > 0 ? kMenuText : GetSysColor(COLOR_BTNSHADOW));
        row = 1;
    }
    // k counts the items shown, row the slots, including the up arrow's. With scrolling and 8
    // visible rows, items take slots 1 to 8 and row ends at 9, where the down arrow goes.
    for (int k = 0; k < scroller_.VisibleRows(); ++k, ++row) {
        const int index = scroller_.FirstVisible() + k;
        if (index >= int(items_.size())) break;
        const MenuItem& item = items_[size_t(index)];
        const RECT r{kFrame, rowTop(row), width_ - kFrame, rowTop(row) + rowH};
        if (item.IsSeparator()) {
            const int y = r.top + rowH / 2 - 1;
            const RECT dark{r.left + 1, y, r.right - 1, y + 1}, light{r.left + 1, y + 1, r.right - 1, y + 2};
            dc.FillSolidRect(&dark, GetSysColor(COLOR_BTNSHADOW));
            dc.FillSolidRect(&light, GetSysColor(COLOR_BTNHIGHLIGHT));
            continue;
        }
        const bool hot = index == hot_;
        if (hot) dc.FillSolidRect(&r, kHotFace);
        COLORREF text = hot ? kHotText : kMenuText;
        // Tested after the hot colours, so a disabled hot row keeps its highlight bar but gets
        // shadow-coloured text, without the light copy.
        if (!item.IsEnabled()) {
            text = GetSysColor(COLOR_BTNSHADOW);
            if (!hot) {
                // Greyed text with its embossed light copy below right.
                dc.SetTextColor(GetSysColor(COLOR_BTNHIGHLIGHT));
                RECT shadow{r.left + kCheckColumn + 1, r.top + 1, r.right + 1, r.bottom + 1};
                dc.DrawText(item.text, &shadow, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
            }
        }
        if (item.IsChecked()) Check(dc, r.left + 6, r.top + (rowH - 7) / 2, text);
        dc.SetTextColor(text);
        RECT t{r.left + kCheckColumn, r.top, r.right, r.bottom};
        dc.DrawText(item.text, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    if (scroller_.Scrolls()) {
        // With 12 items and 8 visible, a first row of 2 gives 10 < 12 and a dark arrow; a first
        // row of 4 gives 12 < 12, which is false, and a grey one.
        const bool more = scroller_.FirstVisible() + scroller_.VisibleRows() < int(items_.size());
        Arrow(dc, width_ / 2, rowTop(row) + rowH / 2, 1, more ? kMenuText : GetSysColor(COLOR_BTNSHADOW));
    }
}

// ---------------------------------------------------------------- tracking

ScreenMenuSink::ScreenMenuSink(native::Presenter& screen, std::function<void(const RECT&)> onRepaint)
    : screen_(screen), onRepaint_(std::move(onRepaint)) {}

namespace {

// The tracking state the screen's events change.
class Tracker : public native::InputSink {
public:
    Tracker(MenuPopup& menu, uint32_t popupId, const std::function<void(const RECT&)>& onRepaint)
        : menu_(menu), popupId_(popupId), onRepaint_(onRepaint) {}

    void OnInput(const native::InputEvent& e) override {
        using Type = native::InputEvent::Type;
        if (e.target != popupId_) {
            // The editor's own window: its lost pixels are repainted later;
            // its keyboard drives the menu (the menu never takes the focus).
            if (e.type == Type::Repaint && onRepaint_) onRepaint_(e.rect);
            if (e.type == Type::KeyDown) Key(e.virtualKey);
            if (e.type == Type::MouseDown) done = true;  // a click in the editor outside the menu
            return;
        }
        const POINT p{e.x, e.y};
        switch (e.type) {
            case Type::Repaint: dirty = true; break;
            // The |= calls HoverAt even when dirty is already true; a short-circuiting || would
            // skip the update of the hot row.
            case Type::MouseMove: dirty |= menu_.HoverAt(p); break;
            case Type::MouseDown:
                if (!menu_.Contains(p)) {
                    done = true;  // outside the menu: dismissed
                } else if (const int arrow = menu_.ArrowAt(p)) {
                    dirty |= menu_.Scroll(arrow);
                }
                break;
            case Type::MouseUp:
                // As Windows does, a row is chosen when the button comes up
                // over it (the release of the press that opened the menu,
                // outside it, does nothing).
                if (menu_.Contains(p) && menu_.ArrowAt(p) == 0) {
                    const UINT id = menu_.CommandOf(menu_.ItemAt(p));
                    if (id != 0) {
                        chosen = id;
                        done = true;
                    }
                }
                break;
            // One row per event whatever the size of the delta, so 240 moves as far as 120.
            case Type::Wheel: dirty |= menu_.Scroll(e.wheelDelta > 0 ? -1 : 1); break;
            case Type::KeyDown: Key(e.virtualKey); break;
            default: break;
        }
    }

    void Key(uint32_t vk) {
        switch (vk) {
            case VK_ESCAPE: done = true; break;
            case VK_UP: dirty |= menu_.MoveHot(-1); break;
            case VK_DOWN: dirty |= menu_.MoveHot(+1); break;
            case VK_RETURN:
                if (const UINT id = menu_.CommandOf(menu_.Hot())) {
                    chosen = id;
                    done = true;
                }
                break;
            default: break;
        }
    }

    bool done = false;
    // Starts true so that the first pass of Track's loop paints the menu before it pumps for
    // input.
    bool dirty = true;
    UINT chosen = 0;

private:
    MenuPopup& menu_;
    uint32_t popupId_;
    const std::function<void(const RECT&)>& onRepaint_;
};

}  // namespace

UINT ScreenMenuSink::Track(const Menu& menu, POINT screenPoint, UINT, Wnd*) {
    if (!screen_.IsOpen() || menu.Items().empty()) return 0;
    MenuPopup popup(menu, kAvailableHeight);
    int32_t x = screenPoint.x, y = screenPoint.y;
    // Despite its name, screenPoint is treated as a client point and converted in place here; if
    // that fails, no popup is made.
    if (!screen_.ClientToScreen(x, y)) return 0;
    std::unique_ptr<native::Presenter::Popup> window =
        screen_.CreatePopup(x, y, popup.Width(), popup.Height(), true);
    if (!window) return 0;
    Surface pixels(popup.Width(), popup.Height());
    Tracker tracker(popup, window->Id(), onRepaint_);
    // The caller is held here until a choice, a dismissal, or the closing of the popup or the
    // screen.
    while (!tracker.done && window->IsOpen() && screen_.IsOpen()) {
        if (tracker.dirty) {
            popup.Paint(pixels.View());
            const RECT all{0, 0, popup.Width(), popup.Height()};
            window->Present(pixels.View(), &all, 1);
            tracker.dirty = false;
        }
        screen_.Pump(tracker);
        // Keeps the loop from spinning while idle; skipped once done, so a choice returns without
        // an extra wait.
        if (!tracker.done) SleepMs(kPollMs);
    }
    window->Close();
    return tracker.chosen;
}

}  // namespace panel
