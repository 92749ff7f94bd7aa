// A device context over the pixels selected into it, with GDI's pixel
// conventions (MM_TEXT mapping only: a logical unit is a pixel, y grows
// downwards):
//   - rectangles exclude their right column and bottom row;
//   - LineTo, Polyline and every line leave out the end pixel;
//   - lines are aliased, one pixel per step of the longer axis (the
//     rounding of exact halves is given at LineTo);
//   - clipping is one rectangle in device pixels, always limited to the
//     selected pixels, so no primitive writes outside them.
// Text is measured and drawn by the text layer (platform/font) with the
// context's state: the selected font (CFont, gdi_font.h), the colours, the
// background mode and the alignment; GetDrawTarget hands the same state and
// the pixels to any other painter.
//
// User-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cstring.h"
#include "platform/font/text_flags.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/gdi_font.h"
#include "platform/gfx/gdi_objects.h"
#include "platform/surface.h"
#include "platform/win_types.h"

// Region kinds, as GetClipBox and IntersectClipRect answer them.
constexpr int RGN_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// ExtTextOut options.
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

// The text a text call takes: a C string, a CString or any string view.
struct DcText {
    std::string_view text;
    DcText(const char* s) : text(s ? std::string_view(s) : std::string_view()) {}
    DcText(std::string_view s) : text(s) {}
    DcText(const std::string& s) : text(s) {}
    DcText(const CString& s) : text(s.GetString(), size_t(s.GetLength())) {}
};

// Raster operations of BitBlt.
constexpr DWORD SRCCOPY = 0x00CC0020u;
constexpr DWORD SRCAND = 0x008800C6u;

// What the text layer (and any painter that writes pixels itself) needs:
// the selected pixels, the clip in device pixels (inside the pixels), the
// viewport origin that maps logical to device coordinates, and the state
// text is drawn with.
struct DcDrawTarget {
    PixelTarget pixels;
    RECT clip{};  // device pixels; empty when nothing can be drawn
    POINT viewportOrg{};
    COLORREF textColor = 0;
    COLORREF bkColor = 0;
    int bkMode = OPAQUE;
    UINT textAlign = 0;
    CFont* font = nullptr;
};

class CDC {
public:
    CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // A memory context: nothing is selected, so nothing draws until a
    // bitmap or surface is selected. The other context is not needed.
    bool CreateCompatibleDC(CDC* = nullptr) { return true; }
    // Back to the state of a new context.
    void DeleteDC();

    // Selection answers the object selected before (null for none).
    CBitmap* SelectObject(CBitmap* bitmap);
    const CPen* SelectObject(const CPen* pen);
    const CBrush* SelectObject(const CBrush* brush);
    CFont* SelectObject(CFont* font);
    // Draws into pixels someone else owns (a window's composed image);
    // replaces a selected bitmap. An empty view selects nothing.
    void SelectSurface(const SurfaceView& surface);
    CBitmap* GetCurrentBitmap() const { return s_.bitmap; }
    const CPen* GetCurrentPen() const { return s_.pen; }
    const CBrush* GetCurrentBrush() const { return s_.brush; }
    CFont* GetCurrentFont() const { return s_.font; }
    // The selected pixels (empty when nothing is selected) and, when they
    // have 32 bits per pixel, the same as a surface.
    PixelTarget GetSelectedTarget() const;
    SurfaceView SelectedSurface() const { return GetSelectedTarget().View(); }
    bool GetDrawTarget(DcDrawTarget* out) const;

    // Viewport origin: device = logical + origin. Each answers the origin
    // before the call.
    POINT SetViewportOrg(int32_t x, int32_t y);
    POINT SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
    POINT OffsetViewportOrg(int32_t dx, int32_t dy);
    POINT GetViewportOrg() const { return s_.viewport; }

    // Clipping: no clip rectangle (SelectClipRgn(nullptr)) means the whole
    // selected pixels. IntersectClipRect takes logical coordinates.
    int SelectClipRgn(std::nullptr_t);
    int IntersectClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    int IntersectClipRect(const RECT* r) { return r ? IntersectClipRect(r->left, r->top, r->right, r->bottom) : RGN_ERROR; }
    // The visible area in logical coordinates; (0, 0, 0, 0) and NULLREGION
    // when nothing is visible.
    int GetClipBox(RECT* r) const;
    bool RectVisible(const RECT* r) const;
    bool PtVisible(int32_t x, int32_t y) const;

    // SaveDC answers the new depth (1 for the first save); RestoreDC(n)
    // returns to the state saved at depth n, RestoreDC(-k) to the k-th most
    // recent. Selected objects, origin, clip, colours, modes and the current
    // position are saved.
    int SaveDC();
    bool RestoreDC(int saved);

    COLORREF SetTextColor(COLORREF c);
    COLORREF GetTextColor() const { return s_.textColor; }
    COLORREF SetBkColor(COLORREF c);
    COLORREF GetBkColor() const { return s_.bkColor; }
    int SetBkMode(int mode);
    int GetBkMode() const { return s_.bkMode; }
    // TA_LEFT/TA_CENTER/TA_RIGHT with TA_TOP/TA_BASELINE/TA_BOTTOM, and
    // TA_UPDATECP (see ExtTextOut).
    UINT SetTextAlign(UINT flags);
    UINT GetTextAlign() const { return s_.textAlign; }

    // Text, with the selected font (GDI's system font stand-in, see
    // DefaultDcFont, when none is selected), the text colour and the
    // alignment. In OPAQUE background mode the text's cell (its width by
    // the font's height) is first filled with the background colour.
    // ExtTextOut: with ETO_OPAQUE `rect` (logical) is filled with the
    // background colour before the text, in either background mode and
    // even for an empty text; with ETO_CLIPPED the text is cut to `rect`.
    // Without `rect` both options are ignored. With TA_UPDATECP the
    // current position is the reference point instead of (x, y) and
    // afterwards moves by the text's width: to the right for TA_LEFT, to
    // the left for TA_RIGHT, not at all for TA_CENTER.
    // A count below 0 takes the text up to its terminator.
    bool ExtTextOut(int32_t x, int32_t y, UINT options, const RECT* rect, DcText text);
    bool ExtTextOut(int32_t x, int32_t y, UINT options, const RECT* rect, const char* text, int count);
    bool TextOut(int32_t x, int32_t y, DcText text) { return ExtTextOut(x, y, 0, nullptr, text); }
    bool TextOut(int32_t x, int32_t y, const char* text, int count) {
        return ExtTextOut(x, y, 0, nullptr, text, count);
    }
    // DrawText into `rect` (logical) with the DT_ formats of text_layout.h;
    // the context's text alignment does not apply. With DT_CALCRECT
    // nothing is drawn and `rect` becomes the text's extent. Answers the
    // height of the text.
    int DrawText(DcText text, RECT* rect, UINT format);
    int DrawText(const char* text, int count, RECT* rect, UINT format);
    // Width of the text by the font's height (0 by the height for none).
    SIZE GetTextExtent(DcText text) const;
    SIZE GetTextExtent(const char* text, int count) const;
    SIZE GetOutputTextExtent(DcText text) const { return GetTextExtent(text); }
    bool GetTextMetrics(TEXTMETRIC* out) const;

    // Lines with the selected pen. LineTo draws from the current position
    // to (x, y), leaves out the pixel at (x, y) and makes it the current
    // position. The pixel for each step along the longer axis (x when
    // |dx| >= |dy|) is the exact position on the other axis rounded to the
    // nearest pixel; exact halves go to the larger y on lines along x, and
    // on lines along y to the smaller x when the line falls to the right
    // (dx and dy of the same sign) and to the larger x when it falls to the
    // left. The pixels therefore do not depend on the direction a line is
    // drawn in, apart from the end that is left out.
    // A pen of width w > 1 covers, for each of those pixels (x, y), the
    // w x w square from (x - w / 2, y - w / 2); its end is left out too.
    POINT MoveTo(int32_t x, int32_t y);
    POINT MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    bool LineTo(int32_t x, int32_t y);
    bool LineTo(POINT p) { return LineTo(p.x, p.y); }
    POINT GetCurrentPosition() const { return s_.position; }
    // Segments through the points; neither uses nor moves the current
    // position; the last point is left out.
    bool Polyline(const POINT* points, int count);

    // Fills and frames. FillSolidRect leaves the background colour set to
    // its colour (it paints through the background colour, as MFC's does).
    void FillSolidRect(const RECT* r, COLORREF colour);
    void FillSolidRect(int32_t x, int32_t y, int32_t cx, int32_t cy, COLORREF colour);
    int FillRect(const RECT* r, const CBrush* brush);
    // A one-pixel frame inside r painted with the brush.
    int FrameRect(const RECT* r, const CBrush* brush);
    // A one-pixel frame: top and left in one colour, bottom and right
    // (the corners they share with the others included) in the other.
    void Draw3dRect(const RECT* r, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(const RECT& r, COLORREF topLeft, COLORREF bottomRight) { Draw3dRect(&r, topLeft, bottomRight); }
    // Outline with the pen along the rectangle's outer pixels, inside
    // filled with the brush (either may be null). With the null pen the
    // fill covers left..right-2, top..bottom-2, as GDI's does.
    bool Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
    bool Rectangle(const RECT* r) { return r && Rectangle(r->left, r->top, r->right, r->bottom); }

    // SetPixel answers the colour written, CLR_INVALID outside the clip;
    // GetPixel answers CLR_INVALID outside the clip.
    COLORREF SetPixel(int32_t x, int32_t y, COLORREF colour);
    COLORREF GetPixel(int32_t x, int32_t y) const;

    // Copies w x h pixels from (xSrc, ySrc) of the source context to (x, y)
    // with SRCCOPY (source) or SRCAND (source AND destination). The copy is
    // cut to the source's selected pixels and to this context's clip;
    // pixels outside either are left as they were. A monochrome source
    // becomes this context's text colour where its bits are 0 and its
    // background colour where they are 1; a colour source copied into a
    // monochrome target gives 1 where it equals the source context's
    // background colour and 0 elsewhere. False for another operation or
    // nothing selected.
    bool BitBlt(int32_t x, int32_t y, int32_t width, int32_t height, const CDC* src, int32_t xSrc, int32_t ySrc,
                DWORD rop);

private:
    struct State {
        CBitmap* bitmap = nullptr;
        SurfaceView surface{};  // used when no bitmap is selected
        const CPen* pen = GetStockPen(BLACK_PEN);
        const CBrush* brush = GetStockBrush(WHITE_BRUSH);
        CFont* font = nullptr;
        POINT viewport{};
        bool hasClip = false;
        RECT clip{};  // device pixels
        COLORREF textColor = RGB(0, 0, 0);
        COLORREF bkColor = RGB(255, 255, 255);
        int bkMode = OPAQUE;
        UINT textAlign = 0;
        POINT position{};
    };

    // The clip in device pixels, inside the selected pixels.
    RECT DeviceClip(const PixelTarget& t) const;
    // Fills the logical rectangle (already ordered) with a colour.
    void FillLogical(int64_t left, int64_t top, int64_t right, int64_t bottom, COLORREF colour);
    void FillDevice(const PixelTarget& t, const RECT& clip, int64_t left, int64_t top, int64_t right,
                    int64_t bottom, uint32_t rgb);
    void Segment(const PixelTarget& t, const RECT& clip, int64_t x0, int64_t y0, int64_t x1, int64_t y1);
    // The font text is measured and drawn with (null when none loads).
    const Font* TextFont() const;
    // Runs `draw` on the selected pixels as a text target (a 32-bit copy
    // of the clip for other depths, written back afterwards). False when
    // nothing is selected or visible.
    template <typename Draw>
    bool WithTextTarget(Draw&& draw);

    State s_;
    std::vector<State> saved_;
};

// The device rectangle the context may write in `s` (the pixels selected
// into it): its clip box moved by the viewport origin and cut to the
// pixels; (0, 0, 0, 0) when nothing is visible.
RECT WritableDeviceRect(const CDC& dc, const SurfaceView& s);
