/*
 * Ties elements of the visual tree to real windows: moving, restacking, focusing or invalidating
 * an element becomes a call on the Wnd that is part of the same object. Such a method asks
 * WindowHandle first, and without a window it does nothing there or falls back on the element's
 * own data. Painting takes another path: PaintTiled draws the children into one shared bitmap,
 * tile by tile, and copies each tile to the window's surface. Constructor and destructor count the
 * elements that keep this bitmap alive.
 */
#include "panel/wnd_ob.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "panel/sys_colors.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/rect.h"
#include "platform/win/window_system.h"
#include "platform/win/wnd.h"

namespace panel {
namespace {

// The tile resources shared by every window-backed element.
int g_living = 0;
std::unique_ptr<CBitmap> g_tile;

// Rounds down to a multiple of 4, also for negative values.
int64_t FloorTo4(int64_t v) { return v >= 0 ? v / 4 * 4 : -((-v + 3) / 4 * 4); }

}  // namespace

CWndOb::CWndOb() : CVisualOb(nullptr) {
    // A tile that cannot be made is no error here: g_tile stays null and PaintTiled asks for it
    // again.
    if (g_living++ == 0) AcquireTileBuffer();
}

CWndOb::~CWndOb() {
    if (--g_living == 0) g_tile.reset();
}

CBitmap* CWndOb::AcquireTileBuffer() {
    if (!g_tile) {
        auto tile = std::make_unique<CBitmap>();
        // Positive height: bottom-up rows of 128 pixels.
        if (!tile->CreateDIBSection(kTileSize, kTileSize, 32)) return nullptr;
        g_tile = std::move(tile);
    }
    return g_tile.get();
}

int CWndOb::LivingCount() { return g_living; }

CBitmap* CWndOb::CurrentTile() { return g_tile.get(); }

// Wnd is a sibling base, not a base of CWndOb, so the cast has to go through the complete object
// at run time.
Wnd* CWndOb::GetCWnd() { return dynamic_cast<Wnd*>(this); }

Wnd* CWndOb::WindowHandle() {
    Wnd* w = GetCWnd();
    return w ? w->GetSafeHwnd() : nullptr;
}

Wnd* CWndOb::GetHostWindow() {
    if (Wnd* w = WindowHandle()) return w;
    return CVisualOb::GetHostWindow();
}

POINT* CWndOb::MapToScreen(POINT* out, int x, int y) {
    Wnd* w = WindowHandle();
    if (!w) {
        *out = POINT{x, y};
        return out;
    }
    // The client area's corner: the element's (0, 0) is the client's, as
    // SetRect places it, also when the window has a frame.
    POINT c{0, 0};
    w->ClientToScreen(&c);
    // Taking off the scroll offset turns content into client coordinates: with the client corner
    // at (100, 50) and a scroll of (0, 30), the point (10, 40) becomes (110, 60).
    const POINT s = GetScrollOffset();
    *out = POINT{Clamp32(int64_t(x) + c.x - s.x), Clamp32(int64_t(y) + c.y - s.y)};
    return out;
}

void CWndOb::CaptureMouse() {
    if (Wnd* w = WindowHandle()) w->SetCapture();
    if (VisualInputState* s = GetInputState()) s->SetCapture(this);
}

void CWndOb::OnVisualKillFocus() {
    if (VisualInputState* s = GetInputState()) s->SetFocus(nullptr);
}

void CWndOb::InvalidateAll(bool erase) {
    if (Wnd* w = WindowHandle()) w->Invalidate(erase);
}

void CWndOb::ApplyTopZOrder() {
    if (Wnd* w = WindowHandle()) w->SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CWndOb::ApplyBottomZOrder() {
    if (Wnd* w = WindowHandle()) w->SetWindowPos(HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CWndOb::SetVisualFocus() {
    CVisualOb::SetVisualFocus();
    TakeWindowFocus();
}

void CWndOb::TakeWindowFocus() {
    Wnd* w = WindowHandle();
    if (w && w->GetFocus() != w) w->SetFocus();
}

void CWndOb::OnAncestorMoved(POINT delta) {
    Wnd* w = WindowHandle();
    if (!w) return;
    RECT r;
    w->GetWindowRect(&r);
    // SetWindowPos takes a child's position in its parent's client coordinates, but GetWindowRect
    // gives screen ones. A window without a parent keeps the screen values.
    if (Wnd* p = w->GetParent()) p->ScreenToClient(&r);
    // Children are not told: their windows move with this one.
    w->SetWindowPos(nullptr, Clamp32(int64_t(r.left) + delta.x), Clamp32(int64_t(r.top) + delta.y), 0, 0,
                    SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
}

void CWndOb::Close() {
    CVisualOb::Close();
    // DestroyWindow sends its messages before it returns, so it comes last and nothing of the
    // element is used after it.
    if (Wnd* w = WindowHandle()) w->DestroyWindow();
}

void CWndOb::SetRect(const RECT* r) {
    if (!r) return;
    CVisualOb::SetRect(r);
    Wnd* w = WindowHandle();
    if (!w) return;
    RECT n = *r;
    CVisualOb* parent = GetParent();
    CVisualOb* ancestor = FindWndOb();
    if (parent && ancestor) {
        // Into the client coordinates of the nearest window-backed ancestor.
        const POINT s = ancestor->GetScrollOffset();
        // Becomes the shift from the parent's coordinates to the ancestor's client area. If the
        // parent lies at (40, 20) in an ancestor scrolled by (0, 15), o ends as (40, 5), and a
        // left, top of (10, 10) becomes (50, 15).
        POINT o{-s.x, -s.y};
        parent->MapPointTo(ancestor, &o);
        n = RECT{Clamp32(int64_t(n.left) + o.x), Clamp32(int64_t(n.top) + o.y), Clamp32(int64_t(n.right) + o.x),
                 Clamp32(int64_t(n.bottom) + o.y)};
    }
    // Grows the client rectangle by the window's frame, so that the client area, not the outer
    // edge, lands on the requested place.
    w->CalcWindowRect(&n);
    w->SetWindowPos(nullptr, n.left, n.top, Clamp32(int64_t(n.right) - n.left), Clamp32(int64_t(n.bottom) - n.top),
                    SWP_NOZORDER | SWP_NOACTIVATE);
    if (TestFlags(kVisRepaintOnMove)) w->Invalidate(true);
}

void CWndOb::GetClientArea(RECT* out) {
    if (!out) return;
    if (Wnd* w = WindowHandle()) {
        w->GetClientRect(out);
        return;
    }
    RECT r = Rect();
    *out = RECT{0, 0, Clamp32(int64_t(r.right) - r.left), Clamp32(int64_t(r.bottom) - r.top)};
}

void CWndOb::InvalidateArea(RECT r) {
    Wnd* w = WindowHandle();
    if (!IsOpen() || !w) return;
    const POINT s = GetScrollOffset();
    RECT n{Clamp32(int64_t(r.left) - s.x), Clamp32(int64_t(r.top) - s.y), Clamp32(int64_t(r.right) - s.x),
           Clamp32(int64_t(r.bottom) - s.y)};
    w->InvalidateRect(&n, false);
}

void CWndOb::PaintTiled(PaintContext& pc) {
    CBitmap* tile = AcquireTileBuffer();
    if (!tile || pc.surface.Empty()) return;
    // The window's pixels, with its client (0, 0) at the logical origin.
    CDC out;
    out.SelectSurface(pc.surface);
    out.SetViewportOrg(pc.origin);
    // Tiles start at rounded-down corners, so a copy can include up to 3 cleared columns or rows
    // before the update area. This clip keeps them off the window.
    out.IntersectClipRect(&pc.rcPaint);

    CDC mem;
    mem.CreateCompatibleDC(&out);
    CBitmap* old = mem.SelectObject(tile);
    // The update area, never more than the pixels there are to paint.
    const RECT& p = pc.rcPaint;
    const int64_t ox = pc.origin.x, oy = pc.origin.y;
    // Logical -ox is the surface's first column. With ox 10, a width of 200 and an update from -20
    // to 300, u runs from -10 to 190; tiles then start at -12 and 116, and the second is 74 wide.
    const RECT u{Clamp32(std::max<int64_t>(p.left, -ox)), Clamp32(std::max<int64_t>(p.top, -oy)),
                 Clamp32(std::min<int64_t>(p.right, pc.surface.width - ox)),
                 Clamp32(std::min<int64_t>(p.bottom, pc.surface.height - oy))};
    if (u.right <= u.left || u.bottom <= u.top) return;
    const int64_t x0 = FloorTo4(u.left), y0 = FloorTo4(u.top);
    for (int64_t y = y0; y < u.bottom; y += kTileSize) {
        for (int64_t x = x0; x < u.right; x += kTileSize) {
            // Puts logical (x, y) on the tile's first pixel, so the children draw in the same
            // coordinates for every tile.
            const POINT saved = mem.SetViewportOrg(Clamp32(-x), Clamp32(-y));
            const int64_t w = std::min<int64_t>(kTileSize, u.right - x);
            const int64_t h = std::min<int64_t>(kTileSize, u.bottom - y);
            // Cleared first, so that an area no element covers never shows
            // what an earlier tile left there.
            std::memset(tile->GetBits(), 0, size_t(kTileSize) * kTileSize * 4);
            // Intersecting can only narrow a clip, so the previous tile's limits must go first or
            // they would also cut this one.
            mem.SelectClipRgn(nullptr);
            mem.IntersectClipRect(Clamp32(std::max<int64_t>(x, u.left)), Clamp32(std::max<int64_t>(y, u.top)),
                                  Clamp32(x + w), Clamp32(y + h));
            DrawChildren(this, &mem);
            out.BitBlt(Clamp32(x), Clamp32(y), Clamp32(w), Clamp32(h), &mem, Clamp32(x), Clamp32(y), SRCCOPY);
            mem.SetViewportOrg(saved);
        }
    }
    mem.SelectObject(old);
    mem.DeleteDC();
}

void FillWindowBackground(CDC* dc) {
    if (!dc) return;
    const SurfaceView s = dc->SelectedSurface();
    if (s.Empty()) return;
    const RECT d = WritableDeviceRect(*dc, s);
    // A COLORREF has red in its low byte and a 32-bit DIB pixel has blue there, so the colour
    // cannot be stored as it is.
    const uint32_t pixel = PixelFromColorref(GetSysColor(COLOR_WINDOW));
    for (int32_t y = d.top; y < d.bottom; ++y) std::fill(s.Row(y) + d.left, s.Row(y) + d.right, pixel);
}

void BlitPixels(CDC* dc, int32_t x, int32_t y, const SurfaceView& src, int32_t sx, int32_t sy, int32_t w,
                int32_t h) {
    if (!dc || src.Empty()) return;
    const SurfaceView s = dc->SelectedSurface();
    if (s.Empty()) return;
    // Direct writes bypass the context's mapping, so the viewport origin is added by hand: x 5
    // with an origin of 10 is device column 15.
    const POINT v = dc->GetViewportOrg();
    const BlitRect b = ClampBlit(WritableDeviceRect(*dc, s), int64_t(x) + v.x, int64_t(y) + v.y, src.width,
                                 src.height, sx, sy, w, h);
    if (b.Empty()) return;
    for (int32_t r = 0; r < b.h; ++r)
        std::memmove(s.Row(b.dy + r) + b.dx, src.Row(b.sy + r) + b.sx, size_t(b.w) * 4);
}

}  // namespace panel
