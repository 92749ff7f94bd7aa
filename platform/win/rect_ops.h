// Rectangle arithmetic of the window tree (exclusive right and bottom
// edges). Internal to platform/win.
#pragma once

#include <algorithm>

#include "platform/win_types.h"

namespace winrect {

inline bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
inline RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (Empty(r)) return RECT{};
    return r;
}
inline RECT Offset(RECT r, int dx, int dy) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
    return r;
}
inline bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }
// a holds all of b (an empty b is held by anything).
inline bool Holds(const RECT& a, const RECT& b) {
    return Empty(b) || (b.left >= a.left && b.top >= a.top && b.right <= a.right && b.bottom <= a.bottom);
}
inline RECT Bound(const RECT& a, const RECT& b) {
    if (Empty(a)) return b;
    if (Empty(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

}  // namespace winrect
