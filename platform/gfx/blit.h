// Clamping of pixel copies: every blit, and every painter that writes pixels
// directly, cuts its rectangle here first, so that no rectangle, however
// hostile, reads outside its source image or writes outside its target.
//
// Any thread (a plain function).
#pragma once

#include <cstdint>

#include "platform/win_types.h"

// A copy of w x h pixels from (sx, sy) in the source to (dx, dy) in the
// destination; empty when there is nothing to copy.
struct BlitRect {
    int32_t dx = 0, dy = 0, sx = 0, sy = 0, w = 0, h = 0;
    bool Empty() const { return w <= 0 || h <= 0; }
};

// Cuts the copy of w x h pixels from (sx, sy) of a srcWidth x srcHeight
// image to (dx, dy) so that the source lies inside the image and the
// destination inside destBounds (the destination's clip, itself inside the
// target's pixels). The arguments are 64-bit so that sums of 32-bit
// coordinates and origins cannot overflow.
inline BlitRect ClampBlit(const RECT& destBounds, int64_t dx, int64_t dy, int64_t srcWidth, int64_t srcHeight,
                          int64_t sx, int64_t sy, int64_t w, int64_t h) {
    if (w <= 0 || h <= 0 || srcWidth <= 0 || srcHeight <= 0) return {};
    auto max3 = [](int64_t a, int64_t b, int64_t c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); };
    auto min3 = [](int64_t a, int64_t b, int64_t c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); };
    const int64_t x0 = max3(dx, destBounds.left, dx - sx);
    const int64_t x1 = min3(dx + w, destBounds.right, dx - sx + srcWidth);
    const int64_t y0 = max3(dy, destBounds.top, dy - sy);
    const int64_t y1 = min3(dy + h, destBounds.bottom, dy - sy + srcHeight);
    if (x1 <= x0 || y1 <= y0) return {};
    BlitRect r;
    r.dx = int32_t(x0);
    r.dy = int32_t(y0);
    r.sx = int32_t(sx + (x0 - dx));
    r.sy = int32_t(sy + (y0 - dy));
    r.w = int32_t(x1 - x0);
    r.h = int32_t(y1 - y0);
    return r;
}
