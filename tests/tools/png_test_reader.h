// Reads back the PNG files wqhost snapshot writes (8-bit RGB, filter 0
// rows, IDAT chunks), checking the signature, the chunk CRCs and the
// chunk order. Enough to test that writer; not a general PNG reader.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Turns the bytes of a PNG file back into pixels that a test can compare with what it encoded.
// ReadRgbPng walks the chunks up to IEND, gathers the IDAT data, inflates it in one call and
// unpacks the rows into an RgbPngImage. On failure it returns false with a reason, and the image
// may be partly filled, so it should be used only after true.
struct RgbPngImage {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
};

inline bool ReadRgbPng(const std::vector<uint8_t>& file, RgbPngImage& image, std::string& error) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) return error = "no PNG signature", false;
    auto be32 = [&](size_t at) {
        return uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 | file[at + 3];
    };
    std::vector<uint8_t> packed;
    bool header = false, end = false;
    size_t at = 8;
    while (!end) {
        // 12 is the length, type and CRC of an empty chunk. Checking this first keeps the
        // subtraction in the next check from wrapping below zero.
        if (at + 12 > file.size()) return error = "cut short", false;
        const uint32_t length = be32(at);
        if (length > file.size() - at - 12) return error = "chunk past the end", false;
        const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
        const uint8_t* data = &file[at + 8];
        // The CRC covers the type and the data but not the length field, hence length + 4 bytes
        // from the type on.
        if (uint32_t(crc32(0, &file[at + 4], length + 4)) != be32(at + 8 + length)) return error = "bad CRC in " + type, false;
        if (!header && type != "IHDR") return error = "IHDR is not first", false;
        if (type == "IHDR") {
            if (length != 13) return error = "bad IHDR", false;
            image.width = int32_t(be32(at + 8));
            image.height = int32_t(be32(at + 12));
            if (data[8] != 8 || data[9] != 2 || data[10] || data[11] || data[12]) return error = "not 8-bit RGB", false;
            header = true;
        } else if (type == "IDAT") {
            packed.insert(packed.end(), data, data + length);
        } else if (type == "IEND") {
            end = true;
        }
        at += 12 + length;
    }
    if (at != file.size()) return error = "bytes after IEND", false;
    // One filter byte, then three bytes per pixel: a row of 2 pixels takes 7.
    const size_t rowBytes = 1 + size_t(image.width) * 3;
    // The spare byte keeps the buffer from being empty when the height is 0.
    std::vector<uint8_t> raw(rowBytes * size_t(image.height) + 1);
    uLongf rawSize = uLongf(raw.size());
    if (uncompress(raw.data(), &rawSize, packed.data(), uLong(packed.size())) != Z_OK ||
        rawSize != rowBytes * size_t(image.height))
        return error = "bad image data", false;
    image.pixels.clear();
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = raw.data() + size_t(y) * rowBytes;
        if (row[0] != 0) return error = "a row with a filter", false;
        for (int32_t x = 0; x < image.width; ++x)
            image.pixels.push_back(uint32_t(row[1 + 3 * x]) << 16 | uint32_t(row[2 + 3 * x]) << 8 | row[3 + 3 * x]);
    }
    return true;
}
