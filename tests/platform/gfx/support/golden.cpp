/*
 * Compares a drawn surface with a stored PNG, or rewrites that PNG when asked to. Pixels copies
 * the surface into a tightly packed vector without the top byte, and the comparison, the rewritten
 * golden image and the failure images all work from that copy. Failure images are written only
 * after the comparison is complete.
 */
#include "tests/platform/gfx/support/golden.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/gfx/png_image.h"

namespace {

std::vector<uint32_t> Pixels(const SurfaceView& s) {
    std::vector<uint32_t> out;
    out.reserve(size_t(s.width) * size_t(s.height));
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x) out.push_back(s.Pixel(x, y) & 0x00FFFFFFu);
    return out;
}

void Write(const std::string& path, int w, int h, const std::vector<uint32_t>& px) {
    WritePngToFile(path.c_str(), &w, &h, px.data(), false);
}

}  // namespace

::testing::AssertionResult MatchesGolden(const SurfaceView& actual, const std::string& name) {
    const std::string golden = std::string(WQ_GOLDEN_DIR) + "/" + name + ".png";
    const std::vector<uint32_t> have = Pixels(actual);
    const char* update = std::getenv("UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        Write(golden, actual.width, actual.height, have);
        std::printf("golden image rewritten: %s\n", golden.c_str());
        return ::testing::AssertionSuccess();
    }
    int w = 0, h = 0;
    void* raw = nullptr;
    // The size and pixels come back through the pointers; a missing or unreadable image leaves raw
    // null.
    ReadPngFromFile(golden.c_str(), &w, &h, &raw, false);
    if (!raw)
        return ::testing::AssertionFailure() << "no golden image " << golden << " (run with UPDATE_GOLDEN=1)";
    const uint32_t* want = static_cast<const uint32_t*>(raw);
    std::vector<uint32_t> diff(have.size());
    size_t differing = 0;
    int firstX = -1, firstY = -1;
    const bool sameSize = w == actual.width && h == actual.height;
    if (sameSize) {
        for (size_t i = 0; i < have.size(); ++i) {
            // The golden word is compared whole, so a golden image with any transparency differs
            // even where its colours match.
            if (want[i] != have[i]) {
                if (differing++ == 0) {
                    // In an image 10 wide, index 23 is pixel (3, 2).
                    firstX = int(i % size_t(w));
                    firstY = int(i / size_t(w));
                }
                diff[i] = 0x00FF00FFu;
            } else {
                // Quarters each channel; the mask drops the bits shifted in from the channel
                // above. 0x00FF8040 becomes 0x003F2010.
                diff[i] = (have[i] >> 2) & 0x003F3F3Fu;
            }
        }
    }
    // From here on want points to freed memory, so the messages below use just the counts and
    // positions saved earlier.
    FreePngPixels(raw);
    if (sameSize && differing == 0) return ::testing::AssertionSuccess();

    const std::string outDir = WQ_GOLDEN_OUT_DIR;
    std::error_code ec;
    // An error goes into ec instead of being thrown, so the mismatch is still reported.
    std::filesystem::create_directories(outDir, ec);
    const std::string actualPath = outDir + "/" + name + ".actual.png";
    Write(actualPath, actual.width, actual.height, have);
    auto failure = ::testing::AssertionFailure();
    // Images of different sizes have no pixel-by-pixel match, so diff was never filled and is not
    // written.
    if (!sameSize) {
        failure << "size " << actual.width << " x " << actual.height << " differs from the golden " << w << " x " << h;
    } else {
        const std::string diffPath = outDir + "/" + name + ".diff.png";
        Write(diffPath, actual.width, actual.height, diff);
        failure << differing << " pixels differ from " << golden << ", the first at (" << firstX << ", " << firstY
                << "); diff image " << diffPath;
    }
    return failure << "; actual image " << actualPath;
}
