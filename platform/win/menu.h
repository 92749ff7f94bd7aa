// Popup menus: CMenu's subset (CreatePopupMenu, AppendMenu, TrackPopupMenu,
// DestroyMenu) and the sink that shows a tracked menu. Tracking is modal:
// the window system's menu sink shows the menu and answers the chosen
// command (0 for none) before TrackPopupMenu returns; the command then
// arrives at the owner's OnCommand at the end of the current dispatch, as
// Windows posts WM_COMMAND.
//
// User-interface thread only.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/cstring.h"
#include "platform/win/win_defs.h"

class Wnd;

struct MenuItem {
    UINT flags = MF_STRING;
    UINT id = 0;
    CString text;

    bool IsSeparator() const { return (flags & MF_SEPARATOR) != 0; }
    bool IsChecked() const { return (flags & MF_CHECKED) != 0; }
    bool IsEnabled() const { return (flags & (MF_GRAYED | MF_DISABLED)) == 0; }
};

class Menu {
public:
    // A popup holds at most this many items; AppendMenu refuses more.
    static constexpr size_t kMaxItems = 1024;

    bool CreatePopupMenu();
    bool DestroyMenu();
    bool IsCreated() const { return created_; }
    bool AppendMenu(UINT flags, UINT_PTR id = 0, const char* text = nullptr);
    // MF_BYCOMMAND or MF_BYPOSITION with MF_CHECKED or MF_UNCHECKED; answers
    // the previous check state, or -1 without such an item.
    int CheckMenuItem(UINT item, UINT flags);
    int GetMenuItemCount() const { return created_ ? int(items_.size()) : -1; }
    UINT GetMenuItemID(int pos) const;
    const std::vector<MenuItem>& Items() const { return items_; }
    // The index of the first item with this id or text, or -1.
    int FindById(UINT id) const;
    int FindByText(const char* text) const;

    // Releases the mouse capture, shows the menu at (x, y) in screen
    // coordinates through the owner's system's menu sink and, unless
    // TPM_RETURNCMD, posts the chosen command to the owner. Answers the
    // command with TPM_RETURNCMD, else whether the menu was shown.
    int TrackPopupMenu(UINT flags, int x, int y, Wnd* owner, const RECT* unused = nullptr);

private:
    std::vector<MenuItem> items_;
    bool created_ = false;
};

// The scroll model of a popup taller than the area it may use: rows of one
// height; when all rows do not fit, a scroll arrow row at the top and one at
// the bottom take a row each and the rows between show a window of the items
// that starts at FirstVisible.
class MenuScroller {
public:
    static constexpr int kRowHeight = 18;

    MenuScroller(int itemCount, int availableHeight);
    bool Scrolls() const { return scrolls_; }
    int VisibleRows() const { return visible_; }
    int FirstVisible() const { return first_; }
    // Height of the popup in pixels (arrow rows included).
    int Height() const;
    void ScrollBy(int rows);
    void EnsureVisible(int index);
    // The item at y pixels below the popup's top; -1 over an arrow row or
    // outside. ArrowAt answers -1 (up), +1 (down) or 0.
    int ItemAt(int y) const;
    int ArrowAt(int y) const;

private:
    int count_;
    int visible_;
    int first_ = 0;
    bool scrolls_;
};

class MenuSink {
public:
    virtual ~MenuSink() = default;
    // Shows the menu at the point (screen coordinates) and answers the chosen
    // item's command, or 0 when the menu was dismissed.
    virtual UINT Track(const Menu& menu, POINT screenPoint, UINT flags, Wnd* owner) = 0;
};
