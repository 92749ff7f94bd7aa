// PNG images in the system's two pixel formats:
//   colour: width x height 32-bit words 0xTTRRGGBB, row-major from the top
//           row, with TT = 255 - alpha (0 opaque, 0xFF fully transparent);
//   levels: width x height 8-bit values (the buffer has 4 spare bytes).
// A reader stores width, height and a new buffer (owned by the caller,
// released with FreePngPixels) only when the whole image decoded; on any
// failure the three are left as they were. Images wider or taller than
// kPngMaxSide or with more than kPngMaxPixels pixels are refused.
//
// User-interface thread only (any thread would do: no shared state).
#pragma once

#include <cstdint>

#include "platform/cstring.h"

class CFile;

constexpr int kPngMaxSide = 16384;
constexpr int64_t kPngMaxPixels = int64_t(1) << 24;

void ReadPngFromMemory(const void* data, int length, int* width, int* height, void** pixels, bool levels);
// Reads the whole file (binary) and decodes it; nothing happens when it
// cannot be opened.
void ReadPngFromFile(const CString& path, int* width, int* height, void** pixels, bool levels);
// Encodes through the stream's Write; a failure leaves incomplete output.
void WritePngToStream(CFile* stream, const int* width, const int* height, const void* pixels, bool levels);
// Creates (truncates) the file and encodes into it.
void WritePngToFile(const CString& path, const int* width, const int* height, const void* pixels, bool levels);

void FreePngPixels(void* pixels);
