// CWndOb: the element that owns a real child window of the window tree. It
// is a second base of classes that also derive from Wnd (or a control
// window): `class X : public Wnd, public panel::CWndOb`. It keeps its
// window's position and z-order in step with the element tree, ends the
// upward chains of coordinate mapping, invalidation and mouse capture, and
// turns window messages into the routing operations of the element base.
//
// Windows that host a tree of windowless elements paint it through one
// process-wide 128 x 128 tile (PaintTiled): the update area is painted tile
// by tile into a 32-bit bottom-up DIB section and copied to the window, so
// no element draws straight into the window's pixels and no full-size back
// buffer exists. The tile lives while at least one CWndOb exists.
//
// Direct-pixel painters (FillWindowBackground, BlitPixels) write into the
// pixels actually selected into the context they are given, cut to its clip
// and its size, whatever rectangle they are handed.
//
// User-interface thread only; the tile is used inside one paint call at a
// time.
#pragma once

#include <cstdint>

#include "panel/visual_ob.h"
#include "platform/surface.h"

class CBitmap;
struct PaintContext;

namespace panel {

// The tile's side in pixels.
constexpr int kTileSize = 128;

class CWndOb : public CVisualOb {
public:
    CWndOb();
    // The last living CWndOb frees the tile.
    ~CWndOb() override;

    // The window this element is part of (null when the element is not also
    // a window, and during destruction).
    Wnd* GetCWnd();
    // The window while it exists (its handle), else null.
    Wnd* WindowHandle();

    // Overrides of the element base.
    bool IsWndOb() const override { return true; }
    Wnd* GetHostWindow() override;
    POINT* MapToScreen(POINT* out, int x, int y) override;
    void CaptureMouse() override;
    void OnVisualKillFocus() override;
    void InvalidateAll(bool erase) override;
    void Draw(CDC* dc) override { (void)dc; }
    void ApplyTopZOrder() override;
    void ApplyBottomZOrder() override;
    void SetVisualFocus() override;
    void OnAncestorMoved(POINT delta) override;
    void Close() override;
    void SetRect(const RECT* r) override;
    void GetClientArea(RECT* out) override;
    void InvalidateArea(RECT r) override;

    // Applies a scroll the window has scheduled and answers how far the
    // contents moved; none here.
    virtual POINT ApplyPendingScroll() { return POINT{0, 0}; }

    // Gives the window the keyboard focus unless it has it.
    void TakeWindowFocus();
    // Paints the children into the window through the tile (the window's
    // OnPaint calls it).
    void PaintTiled(PaintContext& pc);

    // The shared tile, made when the first CWndOb is; null when it could
    // not be made. Exposed for the painters and the tests.
    static CBitmap* AcquireTileBuffer();
    static int LivingCount();
    // The tile as it is now (null when none exists).
    static CBitmap* CurrentTile();
};

// Fills the context's clip box with the system window colour, writing the
// pixels selected into the context directly.
void FillWindowBackground(CDC* dc);

// Copies w x h pixels from (sx, sy) of a 32-bit image to (x, y) in the
// context's logical coordinates by writing the selected pixels directly;
// source and destination are cut to the image, the clip and the selected
// pixels first. Nothing happens unless the context has 32-bit pixels.
void BlitPixels(CDC* dc, int32_t x, int32_t y, const SurfaceView& src, int32_t sx, int32_t sy, int32_t w,
                int32_t h);

}  // namespace panel
