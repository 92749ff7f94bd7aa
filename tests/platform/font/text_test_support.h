// Shared pieces of the text tests: one engine over the system's fonts, font
// creation by name and size, and the ink bounding box of a surface.
#pragma once

#include <algorithm>
#include <string_view>

#include "platform/font/freetype_font_engine.h"
#include "platform/surface.h"

namespace texttest {

inline FreeTypeFontEngine& SystemEngine() {
    static FreeTypeFontEngine engine;
    return engine;
}

inline LogFont Request(std::string_view face, int32_t height, int32_t weight = FW_DONTCARE, bool italic = false,
                       bool underline = false) {
    LogFont lf;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic ? 1 : 0;
    lf.lfUnderline = underline ? 1 : 0;
    lf.SetFaceName(face);
    return lf;
}

inline FontHandle Make(std::string_view face, int32_t height, int32_t weight = FW_DONTCARE, bool italic = false,
                       bool underline = false) {
    return SystemEngine().Create(Request(face, height, weight, italic, underline));
}

// The smallest rectangle holding every pixel that differs from
// `background`; empty (all zero) when there is none.
inline RECT InkBox(const SurfaceView& s, uint32_t background) {
    RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x)
            if (s.Pixel(x, y) != background) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    if (box.left > box.right) return {};
    return box;
}

inline bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

}  // namespace texttest
