// GDI bitmaps: DIB sections of 32 or 24 bits per pixel with direct access
// to their bits, and monochrome bitmaps of 1 bit per pixel. A device
// context (dc.h) draws into whichever is selected into it.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/surface.h"
#include "platform/win_types.h"

// Pixels a device context can draw into, in one of three layouts:
//   32 bits: 0x00RRGGBB words (blue in the lowest byte);
//   24 bits: bytes blue, green, red;
//   1 bit:   the leftmost pixel in the highest bit of each byte; 1 is white.
// Rows are strideBytes apart; a bottom-up store keeps its top row last.
// Get and Set take x, y inside the store (the caller checks).
struct PixelTarget {
    uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    intptr_t strideBytes = 0;
    bool bottomUp = false;
    int bitsPerPixel = 32;

    bool Empty() const { return bits == nullptr || width <= 0 || height <= 0; }
    uint8_t* Row(int32_t y) const { return bits + (bottomUp ? height - 1 - y : y) * strideBytes; }
    // The pixel as 0x00RRGGBB (a monochrome pixel is 0 or 0xFFFFFF).
    uint32_t Get(int32_t x, int32_t y) const;
    // Writes 0x00RRGGBB; a monochrome store takes white when the colour is
    // nearer white than black (r + g + b >= 383), else black.
    void Set(int32_t x, int32_t y, uint32_t rgb) const;
    // A view of the words when the store has 32 bits per pixel, else empty.
    SurfaceView View() const;
    static PixelTarget FromSurface(const SurfaceView& view);
};

class CBitmap {
public:
    // The largest side of a bitmap, and its largest number of pixels.
    static constexpr int32_t kMaxSide = 32768;
    static constexpr int64_t kMaxPixels = int64_t(1) << 26;

    CBitmap() = default;
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    // A DIB section of 32 or 24 bits per pixel: a positive height gives
    // bottom-up rows, a negative one top-down rows. Rows are padded to 4
    // bytes; the pixels start black. False for any other depth, a zero or
    // too large size.
    bool CreateDIBSection(int32_t width, int32_t height, int bitsPerPixel);
    // A device-dependent bitmap: 1 plane of 1 bit per pixel (rows padded to
    // 16 bits, as Windows lays them out) or of 32 bits per pixel (top-down).
    // bits, when given, holds the initial rows in that layout.
    bool CreateBitmap(int32_t width, int32_t height, UINT planes, UINT bitsPerPixel, const void* bits);
    void DeleteObject();

    bool IsValid() const { return !words_.empty(); }
    void* GetBits() { return words_.empty() ? nullptr : words_.data(); }
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    int32_t GetStride() const { return stride_; }  // bytes from one row to the next
    int GetBitsPerPixel() const { return bpp_; }
    bool IsBottomUp() const { return bottomUp_; }

    PixelTarget Target();
    // The pixels as a surface (32 bits per pixel only; empty otherwise).
    SurfaceView View() { return Target().View(); }

private:
    bool Allocate(int32_t width, int32_t height, int bpp, int32_t strideAlign, bool bottomUp);

    std::vector<uint32_t> words_;  // word storage keeps 32-bit pixels aligned
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t stride_ = 0;
    int bpp_ = 0;
    bool bottomUp_ = false;
};
