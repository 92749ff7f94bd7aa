// Exact-match golden images for pixel tests: a surface is compared with a
// binary PPM (P6) file under tests/platform/font/golden/. On a mismatch the
// actual image and a diff image (mismatching pixels red over a dimmed copy
// of the expected image) are written to golden_failures/ in the working
// directory. UPDATE_GOLDEN=1 in the environment rewrites the golden file
// instead of comparing.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/surface.h"

namespace golden {

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
};

inline Image FromSurface(const SurfaceView& s) {
    Image img{s.width, s.height, {}};
    img.pixels.reserve(size_t(s.width) * size_t(s.height));
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x) img.pixels.push_back(s.Pixel(x, y));
    return img;
}

inline bool WritePpm(const std::filesystem::path& path, const Image& img) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << img.width << ' ' << img.height << "\n255\n";
    for (uint32_t p : img.pixels) {
        const char rgb[3] = {char((p >> 16) & 0xFF), char((p >> 8) & 0xFF), char(p & 0xFF)};
        out.write(rgb, 3);
    }
    return bool(out);
}

// Reads the P6 files WritePpm writes (no comments); false when malformed.
inline bool ReadPpm(const std::filesystem::path& path, Image& img) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int32_t w = 0, h = 0, maxval = 0;
    if (!(in >> magic >> w >> h >> maxval) || magic != "P6" || maxval != 255 || w <= 0 || h <= 0 || w > 16384 ||
        h > 16384)
        return false;
    in.get();
    std::vector<unsigned char> bytes(size_t(w) * size_t(h) * 3);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) return false;
    img = {w, h, {}};
    img.pixels.resize(size_t(w) * size_t(h));
    for (size_t i = 0; i < img.pixels.size(); ++i)
        img.pixels[i] = (uint32_t(bytes[3 * i]) << 16) | (uint32_t(bytes[3 * i + 1]) << 8) | bytes[3 * i + 2];
    return true;
}

// The build passes the source folder's golden/ as WQ_FONT_GOLDEN_DIR.
inline std::filesystem::path GoldenDir() {
#ifdef WQ_FONT_GOLDEN_DIR
    return WQ_FONT_GOLDEN_DIR;
#else
    return std::filesystem::path(__FILE__).parent_path() / "golden";
#endif
}

// Compares `surface` with the image in `file`; on a mismatch writes
// <name>.actual.ppm and <name>.diff.ppm to `out_dir`.
inline ::testing::AssertionResult CompareWithFile(const SurfaceView& surface, const std::filesystem::path& file,
                                                  const std::filesystem::path& out_dir, const std::string& name) {
    const Image actual = FromSurface(surface);
    Image expected;
    if (!ReadPpm(file, expected)) {
        WritePpm(out_dir / (name + ".actual.ppm"), actual);
        return ::testing::AssertionFailure() << "no readable golden image " << file << " (run with UPDATE_GOLDEN=1)";
    }
    if (expected.width != actual.width || expected.height != actual.height) {
        WritePpm(out_dir / (name + ".actual.ppm"), actual);
        return ::testing::AssertionFailure() << name << ": size " << actual.width << "x" << actual.height
                                             << ", golden " << expected.width << "x" << expected.height;
    }
    size_t bad = 0;
    Image diff = expected;
    for (size_t i = 0; i < actual.pixels.size(); ++i) {
        if (actual.pixels[i] == expected.pixels[i]) {
            diff.pixels[i] = (expected.pixels[i] >> 2) & 0x3F3F3F;
        } else {
            diff.pixels[i] = 0xFF0000;
            ++bad;
        }
    }
    if (bad == 0) return ::testing::AssertionSuccess();
    WritePpm(out_dir / (name + ".actual.ppm"), actual);
    WritePpm(out_dir / (name + ".diff.ppm"), diff);
    return ::testing::AssertionFailure() << name << ": " << bad << " pixels differ; see " << out_dir;
}

// Compares `surface` with golden/<name>.ppm, or rewrites that file when
// UPDATE_GOLDEN=1.
inline ::testing::AssertionResult MatchesGolden(const SurfaceView& surface, const std::string& name) {
    const std::filesystem::path file = GoldenDir() / (name + ".ppm");
    const char* update = std::getenv("UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        if (!WritePpm(file, FromSurface(surface))) return ::testing::AssertionFailure() << "cannot write " << file;
        return ::testing::AssertionSuccess() << "rewrote " << file;
    }
    return CompareWithFile(surface, file, std::filesystem::current_path() / "golden_failures", name);
}

}  // namespace golden
