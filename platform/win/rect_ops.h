// Rectangle arithmetic of the window tree (exclusive right and bottom
// edges), by value over the RECT helpers of platform/gfx/rect.h.
// Internal to platform/win.
#pragma once

#include "platform/gfx/rect.h"
#include "platform/win_types.h"

namespace winrect {

inline bool Empty(const RECT& r) { return IsRectEmpty(&r); }
// The common area; empty (0, 0, 0, 0) when there is none.
inline RECT Intersect(const RECT& a, const RECT& b) {
    RECT r;
    IntersectRect(&r, &a, &b);
    return r;
}
inline RECT Offset(RECT r, int dx, int dy) {
    OffsetRect(&r, dx, dy);
    return r;
}
inline bool Contains(const RECT& r, POINT p) { return PtInRect(&r, p); }
// a holds all of b (an empty b is held by anything).
inline bool Holds(const RECT& a, const RECT& b) {
    return Empty(b) || (b.left >= a.left && b.top >= a.top && b.right <= a.right && b.bottom <= a.bottom);
}
// The smallest rectangle holding both; empty rectangles take no part.
inline RECT Bound(const RECT& a, const RECT& b) {
    RECT r;
    UnionRect(&r, &a, &b);
    return r;
}

}  // namespace winrect
