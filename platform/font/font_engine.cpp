/*
 * Holds the face-name access of LogFont and the per-channel blend used to draw text.
 */
#include "platform/font/font_engine.h"

#include <algorithm>
#include <cstring>

void LogFont::SetFaceName(std::string_view face) {
    std::memset(lfFaceName, 0, sizeof lfFaceName);
    // Stopping one byte short keeps the last zero from memset as terminator.
    const size_t n = std::min(face.size(), sizeof lfFaceName - 1);
    std::memcpy(lfFaceName, face.data(), n);
}

std::string LogFont::FaceName() const {
    size_t n = 0;
    while (n < sizeof lfFaceName && lfFaceName[n] != '\0') ++n;
    return std::string(lfFaceName, n);
}

uint32_t BlendCoverage(uint32_t pixel, COLORREF colour, uint8_t coverage) {
    if (coverage == 0) return pixel;
    const uint32_t target = PixelFromColorref(colour);
    if (coverage == 255) return target;
    const uint32_t a = coverage, na = 255u - coverage;
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        // The weights add up to 255, so no channel spills into the next: 0 towards 255 at coverage
        // 128 gives (32640 + 127) / 255 = 128.
        const uint32_t p = (pixel >> shift) & 0xFFu, c = (target >> shift) & 0xFFu;
        out |= ((p * na + c * a + 127u) / 255u) << shift;
    }
    return out;
}
