// Feeds arbitrary bytes to the image readers: the first byte chooses PNG as
// colour words, PNG as levels, or BMP; the rest is the file. A file either
// decodes or is refused; anything else (a crash, an out-of-bounds access,
// a leak) is a finding. A small decoded PNG must survive a round trip
// through the writer unchanged.
#include "platform/file.h"
#include "platform/gfx/bmp_reader.h"
#include "platform/gfx/png_image.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

uint32_t Touch(const uint8_t* p, size_t n) {
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += p[i];
    return sum;
}

void RoundTrip(int w, int h, const void* pixels, bool levels) {
    CMemFile file;
    WritePngToStream(&file, &w, &h, pixels, levels);
    int w2 = 0, h2 = 0;
    void* again = nullptr;
    ReadPngFromMemory(file.Data(), int(file.GetLength()), &w2, &h2, &again, levels);
    const size_t bytes = size_t(w) * size_t(h) * (levels ? 1 : 4);
    if (!again || w2 != w || h2 != h || std::memcmp(again, pixels, bytes) != 0) std::abort();
    FreePngPixels(again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > size_t(INT32_MAX)) return 0;
    const int mode = data[0] % 3;
    const uint8_t* file = data + 1;
    const size_t length = size - 1;
    volatile uint32_t sink = 0;
    if (mode == 2) {
        BmpImage image;
        if (ReadBmpFromMemory(file, length, &image))
            sink = Touch(reinterpret_cast<const uint8_t*>(image.pixels.data()), image.pixels.size() * 4);
        return 0;
    }
    const bool levels = mode == 1;
    int w = -1, h = -1;
    void* pixels = nullptr;
    ReadPngFromMemory(file, int(length), &w, &h, &pixels, levels);
    if (pixels) {
        const size_t bytes = size_t(w) * size_t(h) * (levels ? 1 : 4);
        sink = Touch(static_cast<const uint8_t*>(pixels), bytes);
        if (int64_t(w) * h <= 65536) RoundTrip(w, h, pixels, levels);
        FreePngPixels(pixels);
    }
    (void)sink;
    return 0;
}
