// Reader of Windows BMP files held in memory: 1, 4, 8, 16, 24 and 32 bits
// per pixel, uncompressed (BI_RGB) or with colour masks (BI_BITFIELDS),
// bottom-up or top-down rows, with the core (12-byte) and the info header
// and its later versions (40, 52, 56, 108 and 124 bytes). Every size and offset is
// checked against the bytes; a damaged or unsupported file (RLE, JPEG or
// PNG compression among them) is refused and leaves the output untouched.
//
// Any thread (works on the caller's data only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CBitmap;

struct BmpImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, row-major from the top row
};

// The largest side and number of pixels a BMP may have.
constexpr int32_t kBmpMaxSide = 32768;
constexpr int64_t kBmpMaxPixels = int64_t(1) << 26;

// False, with the reason in *why when given, for a file that cannot be read.
bool ReadBmpFromMemory(const void* data, size_t length, BmpImage* out, std::string* why = nullptr);
// The same image as a top-down 32-bit DIB section.
bool ReadBmpToDIBSection(const void* data, size_t length, CBitmap* out, std::string* why = nullptr);
