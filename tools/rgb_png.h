// The smallest PNG file the snapshot needs: 8-bit RGB, no interlace, every
// row with filter 0, the whole image in one zlib-compressed IDAT chunk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// pixels: width x height words 0x00RRGGBB, top row first. Empty when the
// size is out of range (1 to 16384 per side) or compression fails.
std::vector<uint8_t> EncodeRgbPng(int32_t width, int32_t height, const std::vector<uint32_t>& pixels);
