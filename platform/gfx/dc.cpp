/*
 * Keeps the state of a drawing context and turns logical coordinates into clipped writes on the
 * selected pixels. Drawing calls take the target from GetSelectedTarget, add the viewport origin
 * in 64 bits and limit the result by DeviceClip; fills end in FillDevice and lines in Segment,
 * both of which rely on a clip that lies inside the target. The clip is kept in device pixels, so
 * a later move of the origin does not move it. All of the state sits in s_, which SaveDC and
 * RestoreDC copy whole; selected objects are held by plain pointer, so they must outlive both
 * their selection and the saved copies.
 */
#include "platform/gfx/dc.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/blit.h"
#include "platform/gfx/rect.h"

namespace {

RECT Intersect(const RECT& a, const RECT& b) {
    RECT r;
    IntersectRect(&r, &a, &b);
    return r;
}

// Rounds n / d (d > 0, n >= 0) to the nearest integer; an exact half goes up
// when halfUp, else down.
int64_t RoundDiv(__int128 n, __int128 d, bool halfUp) {
    return int64_t((2 * n + d - (halfUp ? 0 : 1)) / (2 * d));
}

}  // namespace

void CDC::DeleteDC() {
    s_ = State{};
    saved_.clear();
}

// Also drops a selected surface, so a null bitmap leaves the context with nothing to draw on.
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    CBitmap* old = s_.bitmap;
    s_.bitmap = bitmap;
    s_.surface = {};
    return old;
}

// A null pen is ignored and the current one stays, unlike a null bitmap or font, which clears the
// selection.
const CPen* CDC::SelectObject(const CPen* pen) {
    const CPen* old = s_.pen;
    if (pen) s_.pen = pen;
    return old;
}

const CBrush* CDC::SelectObject(const CBrush* brush) {
    const CBrush* old = s_.brush;
    if (brush) s_.brush = brush;
    return old;
}

CFont* CDC::SelectObject(CFont* font) {
    CFont* old = s_.font;
    s_.font = font;
    return old;
}

void CDC::SelectSurface(const SurfaceView& surface) {
    s_.bitmap = nullptr;
    s_.surface = surface.Empty() ? SurfaceView{} : surface;
}

// A bitmap wins over a surface; the two selecting methods clear each other's field, so at most one
// is set.
PixelTarget CDC::GetSelectedTarget() const {
    if (s_.bitmap) return s_.bitmap->Target();
    return PixelTarget::FromSurface(s_.surface);
}

// The clip handed to the drawing helpers must come from here: they index rows without checking
// against the target's size. An empty target gives an empty clip, which makes the pixel calls fail
// their range tests.
RECT CDC::DeviceClip(const PixelTarget& t) const {
    if (t.Empty()) return {};
    const RECT all{0, 0, t.width, t.height};
    return s_.hasClip ? Intersect(all, s_.clip) : all;
}

// Fills every field even when it answers false, so the text state can be used without selected
// pixels.
bool CDC::GetDrawTarget(DcDrawTarget* out) const {
    if (!out) return false;
    out->pixels = GetSelectedTarget();
    out->clip = DeviceClip(out->pixels);
    out->viewportOrg = s_.viewport;
    out->textColor = s_.textColor;
    out->bkColor = s_.bkColor;
    out->bkMode = s_.bkMode;
    out->textAlign = s_.textAlign;
    out->font = s_.font;
    return !out->pixels.Empty();
}

POINT CDC::SetViewportOrg(int32_t x, int32_t y) {
    const POINT old = s_.viewport;
    s_.viewport = {x, y};
    return old;
}

// The sum is formed in 64 bits and brought back with Clamp32, since two 32-bit values can overflow
// when added.
POINT CDC::OffsetViewportOrg(int32_t dx, int32_t dy) {
    const POINT old = s_.viewport;
    s_.viewport = {Clamp32(int64_t(old.x) + dx), Clamp32(int64_t(old.y) + dy)};
    return old;
}

int CDC::SelectClipRgn(std::nullptr_t) {
    s_.hasClip = false;
    s_.clip = {};
    return SIMPLEREGION;
}

// Moves the rectangle to device pixels before storing it: with origin (10, 5), the logical (0, 0,
// 20, 20) becomes (10, 5, 30, 25). The clip can only shrink here; SelectClipRgn(nullptr) or
// RestoreDC widens it again. The answer concerns the stored rectangle alone, while GetClipBox also
// cuts it to the selected pixels.
int CDC::IntersectClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const int64_t vx = s_.viewport.x, vy = s_.viewport.y;
    RECT r{Clamp32(left + vx), Clamp32(top + vy), Clamp32(right + vx), Clamp32(bottom + vy)};
    if (s_.hasClip) r = Intersect(r, s_.clip);
    if (IsRectEmpty(&r)) r = {};
    s_.clip = r;
    // Stays set for an empty result too, so that an empty clip blocks all drawing and is not taken
    // for no clip.
    s_.hasClip = true;
    return IsRectEmpty(&r) ? NULLREGION : SIMPLEREGION;
}

int CDC::GetClipBox(RECT* r) const {
    if (!r) return RGN_ERROR;
    const RECT c = DeviceClip(GetSelectedTarget());
    if (IsRectEmpty(&c)) {
        *r = {};
        return NULLREGION;
    }
    const int64_t vx = s_.viewport.x, vy = s_.viewport.y;
    *r = {Clamp32(c.left - vx), Clamp32(c.top - vy), Clamp32(c.right - vx), Clamp32(c.bottom - vy)};
    return SIMPLEREGION;
}

// Accepts corners in either order and tests for a real overlap, so rectangles that merely touch
// the clip's edge, or have no area, are not visible.
bool CDC::RectVisible(const RECT* r) const {
    if (!r) return false;
    const RECT c = DeviceClip(GetSelectedTarget());
    const RECT n = NormalizedRect(*r);
    const int64_t vx = s_.viewport.x, vy = s_.viewport.y;
    return std::max<int64_t>(n.left + vx, c.left) < std::min<int64_t>(n.right + vx, c.right) &&
           std::max<int64_t>(n.top + vy, c.top) < std::min<int64_t>(n.bottom + vy, c.bottom);
}

bool CDC::PtVisible(int32_t x, int32_t y) const {
    const RECT c = DeviceClip(GetSelectedTarget());
    const int64_t dx = x + int64_t(s_.viewport.x), dy = y + int64_t(s_.viewport.y);
    return dx >= c.left && dx < c.right && dy >= c.top && dy < c.bottom;
}

int CDC::SaveDC() {
    saved_.push_back(s_);
    return int(saved_.size());
}

// Negative values count back from the top: at depth 3, -1 means 3 and -3 means 1. Zero and depths
// outside the stack are refused with the state unchanged.
bool CDC::RestoreDC(int saved) {
    const int depth = int(saved_.size());
    const int target = saved < 0 ? depth + saved + 1 : saved;
    if (saved == 0 || target < 1 || target > depth) return false;
    s_ = saved_[size_t(target - 1)];
    // The restored entry and all saved after it are dropped, so a depth can be restored only once:
    // restoring 2 of 3 leaves one entry.
    saved_.resize(size_t(target - 1));
    return true;
}

COLORREF CDC::SetTextColor(COLORREF c) {
    const COLORREF old = s_.textColor;
    // The top byte is cleared, so the stored value is a plain RGB colour.
    s_.textColor = c & 0x00FFFFFFu;
    return old;
}

COLORREF CDC::SetBkColor(COLORREF c) {
    const COLORREF old = s_.bkColor;
    s_.bkColor = c & 0x00FFFFFFu;
    return old;
}

int CDC::SetBkMode(int mode) {
    const int old = s_.bkMode;
    // Other values leave the mode as it was, and the caller still gets the current one.
    if (mode == OPAQUE || mode == TRANSPARENT) s_.bkMode = mode;
    return old;
}

UINT CDC::SetTextAlign(UINT flags) {
    const UINT old = s_.textAlign;
    s_.textAlign = flags;
    return old;
}

// Takes 64-bit edges so that callers can pass sums far outside the target; after the cut to the
// clip they fit the 32-bit row and column casts. Empty or reversed rectangles paint nothing.
void CDC::FillDevice(const PixelTarget& t, const RECT& clip, int64_t left, int64_t top, int64_t right,
                     int64_t bottom, uint32_t rgb) {
    const int64_t x0 = std::max<int64_t>(left, clip.left), x1 = std::min<int64_t>(right, clip.right);
    const int64_t y0 = std::max<int64_t>(top, clip.top), y1 = std::min<int64_t>(bottom, clip.bottom);
    if (x0 >= x1 || y0 >= y1) return;
    // At 32 bits a row is filled directly; other depths go through Set for each pixel.
    if (t.bitsPerPixel == 32) {
        for (int64_t y = y0; y < y1; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(t.Row(int32_t(y)));
            std::fill(row + x0, row + x1, rgb);
        }
        return;
    }
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x) t.Set(int32_t(x), int32_t(y), rgb);
}

void CDC::FillLogical(int64_t left, int64_t top, int64_t right, int64_t bottom, COLORREF colour) {
    const PixelTarget t = GetSelectedTarget();
    if (t.Empty()) return;
    const int64_t vx = s_.viewport.x, vy = s_.viewport.y;
    FillDevice(t, DeviceClip(t), left + vx, top + vy, right + vx, bottom + vy, PixelFromColorref(colour));
}

// The background colour changes even when r is null and nothing is painted.
void CDC::FillSolidRect(const RECT* r, COLORREF colour) {
    SetBkColor(colour);
    if (!r) return;
    FillLogical(r->left, r->top, r->right, r->bottom, colour);
}

void CDC::FillSolidRect(int32_t x, int32_t y, int32_t cx, int32_t cy, COLORREF colour) {
    SetBkColor(colour);
    // The far edges are summed in 64 bits; a negative width or height gives a reversed rectangle,
    // which paints nothing.
    FillLogical(x, y, int64_t(x) + cx, int64_t(y) + cy, colour);
}

int CDC::FillRect(const RECT* r, const CBrush* brush) {
    if (!r || !brush) return 0;
    // A null brush paints nothing but still counts as success.
    if (!brush->IsNull()) FillLogical(r->left, r->top, r->right, r->bottom, brush->Color());
    return 1;
}

void CDC::Draw3dRect(const RECT* r, COLORREF topLeft, COLORREF bottomRight) {
    if (r == nullptr || r->right - r->left < 1 || r->bottom - r->top < 1) return;
    // The top and left strips stop one pixel short, so the top-right and bottom-left corners go to
    // the second colour. For (0, 0, 4, 3) the top covers x 0 to 2 and the left y 0 to 1. The fills
    // go through FillSolidRect, so the background colour ends as bottomRight.
    const RECT top{r->left, r->top, r->right - 1, r->top + 1}, left{r->left, r->top, r->left + 1, r->bottom - 1};
    const RECT bottom{r->left, r->bottom - 1, r->right, r->bottom}, right{r->right - 1, r->top, r->right, r->bottom};
    FillSolidRect(&top, topLeft);
    FillSolidRect(&left, topLeft);
    FillSolidRect(&bottom, bottomRight);
    FillSolidRect(&right, bottomRight);
}

int CDC::FrameRect(const RECT* r, const CBrush* brush) {
    if (!r || !brush) return 0;
    if (brush->IsNull() || IsRectEmpty(r)) return 1;
    const int64_t l = r->left, t = r->top, rr = r->right, b = r->bottom;
    const COLORREF c = brush->Color();
    // FillLogical leaves the background colour alone, unlike FillSolidRect. The strips overlap at
    // the corners, which does no harm in a single colour.
    FillLogical(l, t, rr, t + 1, c);
    FillLogical(l, b - 1, rr, b, c);
    FillLogical(l, t, l + 1, b, c);
    FillLogical(rr - 1, t, rr, b, c);
    return 1;
}

// The fill comes before the outline, so a wide pen covers the edge of the interior. An empty
// rectangle counts as success, and its corners may come in either order.
bool CDC::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const RECT n = NormalizedRect({left, top, right, bottom});
    if (n.right <= n.left || n.bottom <= n.top) return true;
    const bool nullPen = !s_.pen || s_.pen->IsNull();
    if (s_.brush && !s_.brush->IsNull()) {
        if (nullPen)
            FillLogical(n.left, n.top, int64_t(n.right) - 1, int64_t(n.bottom) - 1, s_.brush->Color());
        else
            FillLogical(int64_t(n.left) + 1, int64_t(n.top) + 1, int64_t(n.right) - 1, int64_t(n.bottom) - 1,
                        s_.brush->Color());
    }
    if (nullPen) return true;
    const PixelTarget t = GetSelectedTarget();
    if (t.Empty()) return true;
    const RECT clip = DeviceClip(t);
    const int64_t vx = s_.viewport.x, vy = s_.viewport.y;
    const int64_t l = n.left + vx, tp = n.top + vy, r = n.right - 1 + vx, b = n.bottom - 1 + vy;
    // The four sides run round in a closed loop, so the end pixel each one leaves out is the first
    // of the next. A rectangle one pixel wide still closes, since its down and up strokes supply
    // each other's missing end.
    Segment(t, clip, l, tp, r, tp);
    Segment(t, clip, r, tp, r, b);
    Segment(t, clip, r, b, l, b);
    Segment(t, clip, l, b, l, tp);
    // A single pixel gives four segments without steps, which draw nothing, so it is painted here.
    if (l == r && tp == b) FillDevice(t, clip, l, tp, l + 1, tp + 1, PixelFromColorref(s_.pen->Color()));
    return true;
}

COLORREF CDC::SetPixel(int32_t x, int32_t y, COLORREF colour) {
    const PixelTarget t = GetSelectedTarget();
    const RECT c = DeviceClip(t);
    const int64_t dx = x + int64_t(s_.viewport.x), dy = y + int64_t(s_.viewport.y);
    if (dx < c.left || dx >= c.right || dy < c.top || dy >= c.bottom) return CLR_INVALID;
    t.Set(int32_t(dx), int32_t(dy), PixelFromColorref(colour));
    // The pixel is read back, so the answer is the colour the target holds after the write.
    return ColorrefFromPixel(t.Get(int32_t(dx), int32_t(dy)));
}

COLORREF CDC::GetPixel(int32_t x, int32_t y) const {
    const PixelTarget t = GetSelectedTarget();
    const RECT c = DeviceClip(t);
    const int64_t dx = x + int64_t(s_.viewport.x), dy = y + int64_t(s_.viewport.y);
    if (dx < c.left || dx >= c.right || dy < c.top || dy >= c.bottom) return CLR_INVALID;
    return ColorrefFromPixel(t.Get(int32_t(dx), int32_t(dy)));
}

POINT CDC::MoveTo(int32_t x, int32_t y) {
    const POINT old = s_.position;
    s_.position = {x, y};
    return old;
}

// The current position moves even when there is no target or pen. It is kept in logical units, so
// changing the origin between MoveTo and LineTo shifts the start of the line too.
bool CDC::LineTo(int32_t x, int32_t y) {
    const PixelTarget t = GetSelectedTarget();
    if (!t.Empty() && s_.pen && !s_.pen->IsNull()) {
        const int64_t vx = s_.viewport.x, vy = s_.viewport.y;
        Segment(t, DeviceClip(t), s_.position.x + vx, s_.position.y + vy, x + vx, y + vy);
    }
    s_.position = {x, y};
    return true;
}

bool CDC::Polyline(const POINT* points, int count) {
    if (!points || count < 2) return false;
    const PixelTarget t = GetSelectedTarget();
    if (t.Empty() || !s_.pen || s_.pen->IsNull()) return true;
    const RECT clip = DeviceClip(t);
    const int64_t vx = s_.viewport.x, vy = s_.viewport.y;
    // Each joint is drawn as the start of the next segment, because a segment leaves out its own
    // end.
    for (int i = 1; i < count; ++i)
        Segment(t, clip, points[i - 1].x + vx, points[i - 1].y + vy, points[i].x + vx, points[i].y + vy);
    return true;
}

// One line in device pixels with the selected pen, its end left out (see
// LineTo for the pixels chosen). Only the steps whose square can reach the
// clip are visited, so the work is bounded by the clip, not by the line.
void CDC::Segment(const PixelTarget& t, const RECT& clip, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    if (IsRectEmpty(&clip)) return;
    const int w = s_.pen->Width();
    // Width 3 gives 1 and 1, width 4 gives 2 and 1: an even pen reaches one pixel further towards
    // smaller coordinates.
    const int64_t before = w / 2, after = w - 1 - w / 2;  // square from p - before to p + after
    const uint32_t rgb = PixelFromColorref(s_.pen->Color());
    const int64_t dx = x1 - x0, dy = y1 - y0;
    const bool alongX = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    // Major axis: m0 + sm * i; minor: n0 + sn * RoundDiv(i * a, steps).
    const int64_t m0 = alongX ? x0 : y0, n0 = alongX ? y0 : x0;
    const int64_t dm = alongX ? dx : dy, dn = alongX ? dy : dx;
    const int64_t steps = dm < 0 ? -dm : dm, a = dn < 0 ? -dn : dn;
    if (steps == 0) return;
    const int64_t sm = dm < 0 ? -1 : 1, sn = dn < 0 ? -1 : 1;
    // Exact halves: towards the end on lines along x going down and on
    // lines along y going up (see LineTo).
    const bool halfUp = alongX ? dy > 0 : dy < 0;
    // A square round p reaches the clip when p + after >= its start and p - before < its end,
    // hence the range is widened by after below and by before above.
    const int64_t lo = (alongX ? clip.left : clip.top) - after, hi = (alongX ? clip.right : clip.bottom) + before;
    int64_t i0, i1;  // steps i0 <= i < i1 can touch [lo, hi)
    if (sm > 0) {
        i0 = std::max<int64_t>(0, lo - m0);
        i1 = std::min<int64_t>(steps, hi - m0);
    } else {
        // Going down, m0 - i < hi means i >= m0 - hi + 1. With m0 = 100 and hi = 50 the first step
        // is 51, at pixel 49.
        i0 = std::max<int64_t>(0, m0 - hi + 1);
        i1 = std::min<int64_t>(steps, m0 - lo + 1);
    }
    for (int64_t i = i0; i < i1; ++i) {
        const int64_t m = m0 + sm * i;
        // The product of two distances of up to 32 bits each, doubled in RoundDiv, does not fit 64
        // bits.
        const int64_t n = n0 + sn * RoundDiv(__int128(i) * a, steps, halfUp);
        const int64_t px = alongX ? m : n, py = alongX ? n : m;
        if (w == 1) {
            // The step range bounds the longer axis only, so the other axis still needs this test.
            if (px >= clip.left && px < clip.right && py >= clip.top && py < clip.bottom)
                t.Set(int32_t(px), int32_t(py), rgb);
        } else {
            FillDevice(t, clip, px - before, py - before, px + after + 1, py + after + 1, rgb);
        }
    }
}

bool CDC::BitBlt(int32_t x, int32_t y, int32_t width, int32_t height, const CDC* src, int32_t xSrc, int32_t ySrc,
                 DWORD rop) {
    if (rop != SRCCOPY && rop != SRCAND) return false;
    if (!src) return false;
    const PixelTarget d = GetSelectedTarget();
    const PixelTarget s = src->GetSelectedTarget();
    if (d.Empty() || s.Empty()) return false;
    // Each context's own origin applies to its own coordinates. Only the source's size limits what
    // is read; its clip rectangle is not consulted.
    const BlitRect b = ClampBlit(DeviceClip(d), int64_t(x) + s_.viewport.x, int64_t(y) + s_.viewport.y, s.width,
                                 s.height, int64_t(xSrc) + src->s_.viewport.x, int64_t(ySrc) + src->s_.viewport.y,
                                 width, height);
    if (b.Empty()) return true;

    const bool sameStore = d.bits == s.bits;
    if (rop == SRCCOPY && d.bitsPerPixel == 32 && s.bitsPerPixel == 32) {
        // Rows in an order that survives overlap within one store.
        const bool upwards = sameStore && b.dy > b.sy;
        for (int32_t k = 0; k < b.h; ++k) {
            const int32_t r = upwards ? b.h - 1 - k : k;
            std::memmove(d.Row(b.dy + r) + size_t(b.dx) * 4, s.Row(b.sy + r) + size_t(b.sx) * 4, size_t(b.w) * 4);
        }
        return true;
    }

    // The source as 0x00RRGGBB in the destination's terms.
    const uint32_t text = PixelFromColorref(s_.textColor), back = PixelFromColorref(s_.bkColor);
    const uint32_t srcBack = PixelFromColorref(src->s_.bkColor);
    // The whole source area is read and converted before the first write, so overlapping areas of
    // one store do not disturb each other.
    std::vector<uint32_t> rows(size_t(b.w) * size_t(b.h));
    for (int32_t r = 0; r < b.h; ++r) {
        for (int32_t c = 0; c < b.w; ++c) {
            uint32_t v = s.Get(b.sx + c, b.sy + r);
            // Conversion happens only between monochrome and colour; two monochrome targets pass
            // their values through unchanged.
            if (s.bitsPerPixel == 1 && d.bitsPerPixel != 1)
                v = v ? back : text;
            else if (s.bitsPerPixel != 1 && d.bitsPerPixel == 1)
                v = v == srcBack ? 0x00FFFFFFu : 0u;
            rows[size_t(r) * size_t(b.w) + size_t(c)] = v;
        }
    }
    for (int32_t r = 0; r < b.h; ++r) {
        for (int32_t c = 0; c < b.w; ++c) {
            uint32_t v = rows[size_t(r) * size_t(b.w) + size_t(c)];
            // White source pixels keep the destination and black ones clear it, so a monochrome
            // mask works this way under the default text and background colours.
            if (rop == SRCAND) v &= d.Get(b.dx + c, b.dy + r);
            d.Set(b.dx + c, b.dy + r, v);
        }
    }
    return true;
}

// GetClipBox answers in logical units, so the origin is added back: with origin (10, 5), a box of
// (-10, -5, 90, 45) becomes (0, 0, 100, 50). The final cut to the size of s keeps the result
// inside that surface even if it is smaller than the context's own target.
RECT WritableDeviceRect(const CDC& dc, const SurfaceView& s) {
    RECT c;
    if (dc.GetClipBox(&c) == NULLREGION) return RECT{0, 0, 0, 0};
    const POINT v = dc.GetViewportOrg();
    const int64_t l = std::max<int64_t>(0, int64_t(c.left) + v.x);
    const int64_t t = std::max<int64_t>(0, int64_t(c.top) + v.y);
    const int64_t r = std::min<int64_t>(s.width, int64_t(c.right) + v.x);
    const int64_t b = std::min<int64_t>(s.height, int64_t(c.bottom) + v.y);
    if (r <= l || b <= t) return RECT{0, 0, 0, 0};
    return RECT{int32_t(l), int32_t(t), int32_t(r), int32_t(b)};
}
