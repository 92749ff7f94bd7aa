// The system colours the panel draws with (GetSysColor's subset), fixed at
// the standard Windows scheme so that panels look the same everywhere.
#pragma once

#include "platform/win_types.h"

namespace panel {

enum : int {
    COLOR_ACTIVECAPTION = 2,
    COLOR_INACTIVECAPTION = 3,
    COLOR_WINDOW = 5,
    COLOR_CAPTIONTEXT = 9,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_INACTIVECAPTIONTEXT = 19,
    COLOR_BTNHIGHLIGHT = 20,
};
// The small-icon size.
constexpr int kSmallIconSize = 16;

inline COLORREF GetSysColor(int index) {
    switch (index) {
    case COLOR_WINDOW:
        return RGB(255, 255, 255);
    case COLOR_BTNFACE:
        return RGB(240, 240, 240);
    case COLOR_BTNSHADOW:
        return RGB(160, 160, 160);
    case COLOR_BTNHIGHLIGHT:
        return RGB(255, 255, 255);
    case COLOR_ACTIVECAPTION:
        return RGB(10, 36, 106);
    case COLOR_CAPTIONTEXT:
        return RGB(255, 255, 255);
    case COLOR_INACTIVECAPTION:
        return RGB(128, 128, 128);
    case COLOR_INACTIVECAPTIONTEXT:
        return RGB(212, 208, 200);
    default:
        return RGB(0, 0, 0);
    }
}

}  // namespace panel
