// A 32-bit pixel surface: the memory every panel drawing primitive writes
// into (DIB sections, the editor's composed window image, the 128 x 128
// tile). Pixels are 0x00RRGGBB words (blue in the lowest byte), as a 32-bit
// DIB section and a depth-24 X11 ZPixmap lay them out.
//
// User-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win_types.h"

// A view of pixels that someone else owns. Rows are `stride` words apart;
// a bottom-up surface (a DIB section with a positive height) keeps its top
// row last in memory. Row(y) always counts from the top.
struct SurfaceView {
    uint32_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;  // in pixels, >= width
    bool bottom_up = false;

    bool Empty() const { return bits == nullptr || width <= 0 || height <= 0; }
    uint32_t* Row(int32_t y) const { return bits + static_cast<intptr_t>(bottom_up ? height - 1 - y : y) * stride; }
    bool Contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    uint32_t Pixel(int32_t x, int32_t y) const { return Row(y)[x]; }
    void SetPixel(int32_t x, int32_t y, uint32_t value) const { Row(y)[x] = value; }
};

// A surface that owns its pixels (top-down unless asked otherwise).
class Surface {
public:
    Surface() = default;
    Surface(int32_t width, int32_t height, bool bottom_up = false, uint32_t fill = 0) {
        Resize(width, height, bottom_up, fill);
    }
    void Resize(int32_t width, int32_t height, bool bottom_up = false, uint32_t fill = 0) {
        width_ = width > 0 ? width : 0;
        height_ = height > 0 ? height : 0;
        bottom_up_ = bottom_up;
        pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), fill);
    }
    SurfaceView View() { return {pixels_.empty() ? nullptr : pixels_.data(), width_, height_, width_, bottom_up_}; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    const std::vector<uint32_t>& Pixels() const { return pixels_; }

private:
    std::vector<uint32_t> pixels_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool bottom_up_ = false;
};

// COLORREF (0x00BBGGRR) to a surface pixel (0x00RRGGBB) and back.
constexpr uint32_t PixelFromColorref(COLORREF c) {
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
constexpr COLORREF ColorrefFromPixel(uint32_t p) {
    return ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
}
