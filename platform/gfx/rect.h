// The RECT helpers and COLORREF channel accessors of the Windows interface,
// with its conventions: a rectangle covers left <= x < right and
// top <= y < bottom, and is empty when right <= left or bottom <= top.
// Coordinates wrap as 32-bit integers do on Windows (no undefined overflow).
//
// Any thread (plain functions on values).
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace gfx_detail {
constexpr int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
}  // namespace gfx_detail

// A coordinate worked out wide, held within the 32-bit range.
constexpr int32_t Clamp32(int64_t v) { return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v); }

constexpr uint8_t GetRValue(COLORREF c) { return static_cast<uint8_t>(c & 0xFFu); }
constexpr uint8_t GetGValue(COLORREF c) { return static_cast<uint8_t>((c >> 8) & 0xFFu); }
constexpr uint8_t GetBValue(COLORREF c) { return static_cast<uint8_t>((c >> 16) & 0xFFu); }
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

inline bool SetRect(RECT* r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!r) return false;
    *r = {left, top, right, bottom};
    return true;
}
inline bool SetRectEmpty(RECT* r) { return SetRect(r, 0, 0, 0, 0); }
inline bool CopyRect(RECT* dst, const RECT* src) {
    if (!dst || !src) return false;
    *dst = *src;
    return true;
}
inline bool IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
// Compares the four coordinates (two empty rectangles at different places differ).
inline bool EqualRect(const RECT* a, const RECT* b) { return a && b && *a == *b; }
inline bool PtInRect(const RECT* r, POINT p) {
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
inline bool OffsetRect(RECT* r, int32_t dx, int32_t dy) {
    if (!r) return false;
    using gfx_detail::Wrap;
    *r = {Wrap(int64_t(r->left) + dx), Wrap(int64_t(r->top) + dy), Wrap(int64_t(r->right) + dx),
          Wrap(int64_t(r->bottom) + dy)};
    return true;
}
// Grows the rectangle by dx on the left and right and dy on the top and
// bottom (negative values shrink it).
inline bool InflateRect(RECT* r, int32_t dx, int32_t dy) {
    if (!r) return false;
    using gfx_detail::Wrap;
    *r = {Wrap(int64_t(r->left) - dx), Wrap(int64_t(r->top) - dy), Wrap(int64_t(r->right) + dx),
          Wrap(int64_t(r->bottom) + dy)};
    return true;
}
// The common area; when there is none the result is set empty (0, 0, 0, 0)
// and the answer is false.
inline bool IntersectRect(RECT* dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b) return false;
    RECT r{a->left > b->left ? a->left : b->left, a->top > b->top ? a->top : b->top,
           a->right < b->right ? a->right : b->right, a->bottom < b->bottom ? a->bottom : b->bottom};
    if (IsRectEmpty(&r)) {
        *dst = {};
        return false;
    }
    *dst = r;
    return true;
}
// The smallest rectangle holding both; an empty rectangle takes no part.
// Two empty rectangles give an empty result and the answer false.
inline bool UnionRect(RECT* dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b) return false;
    const bool ea = IsRectEmpty(a), eb = IsRectEmpty(b);
    if (ea && eb) {
        *dst = {};
        return false;
    }
    if (ea) {
        *dst = *b;
        return true;
    }
    if (eb) {
        *dst = *a;
        return true;
    }
    *dst = {a->left < b->left ? a->left : b->left, a->top < b->top ? a->top : b->top,
            a->right > b->right ? a->right : b->right, a->bottom > b->bottom ? a->bottom : b->bottom};
    return true;
}
// The same rectangle with left <= right and top <= bottom.
inline RECT NormalizedRect(const RECT& r) {
    return {r.left < r.right ? r.left : r.right, r.top < r.bottom ? r.top : r.bottom,
            r.left < r.right ? r.right : r.left, r.top < r.bottom ? r.bottom : r.top};
}
