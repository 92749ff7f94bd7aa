/*
 * Packs RGB words into a complete PNG image held in memory. The encoder first lays out filtered
 * rows, compresses them as a whole, then frames header, pixels and end marker with the chunk
 * writer, which leans on the big-endian writer for its length and checksum. A refused size or a
 * zlib error gives an empty vector.
 */
#include "tools/rgb_png.h"

#include <zlib.h>

namespace {

// Keeps the raw image at 49153 x 16384 = 805322752 bytes or less, which fits zlib's 32-bit
// lengths.
constexpr int32_t kMaxSide = 16384;

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// The length counts the data alone, while the CRC covers type and data, so start is taken after
// the length.
void PutChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    Put32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + start, uInt(out.size() - start));
    Put32(out, uint32_t(crc));
}

}  // namespace

std::vector<uint8_t> EncodeRgbPng(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
        pixels.size() != size_t(width) * size_t(height))
        return {};
    // Rows of a filter byte (0: none) and RGB triples.
    const size_t rowBytes = 1 + size_t(width) * 3;
    std::vector<uint8_t> raw(rowBytes * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = raw.data() + size_t(y) * rowBytes;
        row[0] = 0;
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
            row[1 + 3 * x] = uint8_t(p >> 16);
            row[2 + 3 * x] = uint8_t(p >> 8);
            row[3 + 3 * x] = uint8_t(p);
        }
    }
    // In: the buffer's capacity; out: the bytes used, hence the resize.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), Z_BEST_COMPRESSION) != Z_OK) return {};
    packed.resize(packedSize);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    Put32(header, uint32_t(width));
    Put32(header, uint32_t(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, filter set 0, no interlace
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});
    return png;
}
