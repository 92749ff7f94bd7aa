/*
 * Stores bitmap pixels and converts them to and from 0x00RRGGBB in three depths. CBitmap owns the
 * words, and both creation methods size them through Allocate; PixelTarget only borrows a pointer
 * to them with the geometry. A target or view taken from a bitmap must therefore not be used after
 * that bitmap is recreated or deleted.
 */
#include "platform/gfx/bitmap.h"

#include <cstring>

uint32_t PixelTarget::Get(int32_t x, int32_t y) const {
    const uint8_t* row = Row(y);
    switch (bitsPerPixel) {
        case 32: {
            uint32_t w;
            std::memcpy(&w, row + size_t(x) * 4, 4);
            return w & 0x00FFFFFFu;
        }
        case 24: {
            const uint8_t* p = row + size_t(x) * 3;
            return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
        }
        default:
            // For x = 10 this tests byte 1 with mask 0x20.
            return (row[x >> 3] & (0x80u >> (x & 7))) ? 0x00FFFFFFu : 0u;
    }
}

void PixelTarget::Set(int32_t x, int32_t y, uint32_t rgb) const {
    uint8_t* row = Row(y);
    switch (bitsPerPixel) {
        case 32: {
            const uint32_t w = rgb & 0x00FFFFFFu;
            std::memcpy(row + size_t(x) * 4, &w, 4);
            break;
        }
        case 24: {
            uint8_t* p = row + size_t(x) * 3;
            p[0] = uint8_t(rgb);
            p[1] = uint8_t(rgb >> 8);
            p[2] = uint8_t(rgb >> 16);
            break;
        }
        default: {
            // Grey 0x808080 sums to 384 and turns white; 0x7F7F7F sums to 381 and turns black.
            // Either way the byte's other seven pixels keep their values.
            const unsigned sum = (rgb & 0xFFu) + ((rgb >> 8) & 0xFFu) + ((rgb >> 16) & 0xFFu);
            const uint8_t mask = uint8_t(0x80u >> (x & 7));
            if (sum >= 383)
                row[x >> 3] |= mask;
            else
                row[x >> 3] &= uint8_t(~mask);
            break;
        }
    }
}

SurfaceView PixelTarget::View() const {
    // SurfaceView counts its stride in 32-bit words, so the byte stride must divide by 4.
    if (Empty() || bitsPerPixel != 32 || strideBytes % 4 != 0) return {};
    return {reinterpret_cast<uint32_t*>(bits), width, height, int32_t(strideBytes / 4), bottomUp};
}

PixelTarget PixelTarget::FromSurface(const SurfaceView& view) {
    if (view.Empty() || view.stride < view.width) return {};
    return {reinterpret_cast<uint8_t*>(view.bits), view.width, view.height, intptr_t(view.stride) * 4,
            view.bottom_up, 32};
}

bool CBitmap::Allocate(int32_t width, int32_t height, int bpp, int32_t strideAlign, bool bottomUp) {
    DeleteObject();
    // The old pixels are already released, so a refused size leaves the bitmap empty. Limiting the
    // sides also keeps the stride within 32 bits.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        int64_t(width) * height > kMaxPixels)
        return false;
    const int64_t rowBits = int64_t(width) * bpp;
    const int64_t alignBits = int64_t(strideAlign) * 8;
    // Rounds the row up to whole alignment units: 5 pixels of 24 bits are 120 bits, giving 16
    // bytes at alignment 4.
    const int64_t stride = (rowBits + alignBits - 1) / alignBits * strideAlign;
    const int64_t bytes = stride * height;
    // Bytes round up to whole words; zero is black in each depth.
    words_.assign(size_t((bytes + 3) / 4), 0u);
    width_ = width;
    height_ = height;
    stride_ = int32_t(stride);
    bpp_ = bpp;
    bottomUp_ = bottomUp;
    return true;
}

bool CBitmap::CreateDIBSection(int32_t width, int32_t height, int bitsPerPixel) {
    if (bitsPerPixel != 32 && bitsPerPixel != 24) {
        DeleteObject();
        return false;
    }
    // Negating INT32_MIN would overflow, so it is refused before the sign is dropped.
    if (height == INT32_MIN) return false;
    return Allocate(width, height < 0 ? -height : height, bitsPerPixel, 4, height > 0);
}

bool CBitmap::CreateBitmap(int32_t width, int32_t height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32)) {
        DeleteObject();
        return false;
    }
    if (!Allocate(width, height, int(bitsPerPixel), bitsPerPixel == 1 ? 2 : 4, false)) return false;
    // The caller's buffer must hold every padded row: 17 x 10 monochrome pixels need 4 x 10 = 40
    // bytes.
    if (bits) std::memcpy(words_.data(), bits, size_t(stride_) * size_t(height_));
    return true;
}

void CBitmap::DeleteObject() {
    words_.clear();
    // Clearing alone would keep the vector's capacity.
    words_.shrink_to_fit();
    width_ = height_ = stride_ = bpp_ = 0;
    bottomUp_ = false;
}

PixelTarget CBitmap::Target() {
    if (words_.empty()) return {};
    return {reinterpret_cast<uint8_t*>(words_.data()), width_, height_, stride_, bottomUp_, bpp_};
}
