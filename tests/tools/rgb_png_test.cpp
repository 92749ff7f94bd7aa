// The snapshot's PNG writer: what it writes reads back pixel for pixel.
#include "tests/tools/png_test_reader.h"
#include "tools/rgb_png.h"

#include <gtest/gtest.h>

// Encodes generated images and compares them with what ReadRgbPng makes of the bytes; unusable
// sizes must give an empty result.
TEST(RgbPng, ImagesReadBackExactly) {
    for (const auto& [width, height] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{257, 33}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        std::vector<uint32_t> pixels;
        // The unsigned product wraps, which scatters the colours; the mask keeps the top byte 0,
        // as the reader returns it.
        for (int32_t i = 0; i < width * height; ++i) pixels.push_back(uint32_t(i * 2654435761u) & 0xFFFFFF);
        const std::vector<uint8_t> png = EncodeRgbPng(width, height, pixels);
        RgbPngImage image;
        std::string error;
        ASSERT_TRUE(ReadRgbPng(png, image, error)) << error;
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.height, height);
        EXPECT_EQ(image.pixels, pixels);
    }
}

TEST(RgbPng, RefusesSizesItCannotWrite) {
    EXPECT_TRUE(EncodeRgbPng(0, 1, {}).empty());
    EXPECT_TRUE(EncodeRgbPng(2, 2, {1, 2, 3}).empty());  // too few pixels
    // The pixel count matches, so the width alone is the reason.
    EXPECT_TRUE(EncodeRgbPng(16385, 1, std::vector<uint32_t>(16385)).empty());
}
