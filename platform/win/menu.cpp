/*
 * Holds popup items in a vector addressed by position and passes tracking on to the owner's window
 * system. The scroller knows nothing of the items but their count and turns pixels into rows and
 * items.
 */
#include "platform/win/menu.h"

#include <algorithm>

#include "platform/win/window_system.h"

bool Menu::CreatePopupMenu() {
    if (created_) return false;
    created_ = true;
    items_.clear();
    return true;
}

bool Menu::DestroyMenu() {
    bool was = created_;
    created_ = false;
    items_.clear();
    return was;
}

bool Menu::AppendMenu(UINT flags, UINT_PTR id, const char* text) {
    if (!created_ || items_.size() >= kMaxItems) return false;
    MenuItem item;
    item.flags = flags;
    // A separator keeps neither id nor text, and both searches skip it.
    item.id = (flags & MF_SEPARATOR) ? 0 : UINT(id);
    item.text = (flags & MF_SEPARATOR) ? CString() : CString(text);
    items_.push_back(std::move(item));
    return true;
}

int Menu::CheckMenuItem(UINT item, UINT flags) {
    int index = (flags & MF_BYPOSITION) ? (item < items_.size() ? int(item) : -1) : FindById(item);
    if (index < 0) return -1;
    MenuItem& m = items_[size_t(index)];
    int was = m.IsChecked() ? MF_CHECKED : MF_UNCHECKED;
    // Only the check bit is taken from flags; the item's grayed and separator bits stay as they
    // were.
    m.flags = (m.flags & ~UINT(MF_CHECKED)) | (flags & MF_CHECKED);
    return was;
}

UINT Menu::GetMenuItemID(int pos) const {
    if (pos < 0 || size_t(pos) >= items_.size()) return UINT(-1);
    return items_[size_t(pos)].id;
}

int Menu::FindById(UINT id) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (!items_[i].IsSeparator() && items_[i].id == id) return int(i);
    return -1;
}

int Menu::FindByText(const char* text) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (!items_[i].IsSeparator() && items_[i].text.Compare(text ? text : "") == 0) return int(i);
    return -1;
}

int Menu::TrackPopupMenu(UINT flags, int x, int y, Wnd* owner, const RECT*) {
    if (!created_ || !owner || !owner->GetWindowSystem()) return 0;
    UINT id = owner->GetWindowSystem()->TrackMenu(*this, POINT{x, y}, flags, owner);
    return (flags & TPM_RETURNCMD) ? int(id) : 1;
}

MenuScroller::MenuScroller(int itemCount, int availableHeight) : count_(std::max(itemCount, 0)) {
    // Three rows are the least that leaves one item between the two arrow rows. 100 pixels fit 5
    // rows, so 10 items scroll with 3 visible.
    int fit = std::max(availableHeight / kRowHeight, 3);
    scrolls_ = count_ > fit;
    visible_ = scrolls_ ? fit - 2 : count_;
}

int MenuScroller::Height() const { return (visible_ + (scrolls_ ? 2 : 0)) * kRowHeight; }

void MenuScroller::ScrollBy(int rows) { first_ = std::clamp(first_ + rows, 0, std::max(count_ - visible_, 0)); }

void MenuScroller::EnsureVisible(int index) {
    if (index < 0 || index >= count_) return;
    // Moves the window as little as possible: with 3 rows visible from 0, index 7 makes item 5 the
    // first.
    if (index < first_) first_ = index;
    else if (index >= first_ + visible_) first_ = index - visible_ + 1;
    ScrollBy(0);
}

int MenuScroller::ItemAt(int y) const {
    if (y < 0 || y >= Height()) return -1;
    int row = y / kRowHeight;
    if (!scrolls_) return row;
    if (row == 0 || row == visible_ + 1) return -1;
    // Row 0 is the up arrow, so the first item sits in row 1: with first_ at 5, y = 40 is row 2
    // and item 6.
    return first_ + row - 1;
}

int MenuScroller::ArrowAt(int y) const {
    if (!scrolls_ || y < 0 || y >= Height()) return 0;
    int row = y / kRowHeight;
    return row == 0 ? -1 : row == visible_ + 1 ? 1 : 0;
}
