/*
 * Turns pen requests into values within range and looks up shared stock pens and brushes by index.
 * The stock objects are function-local statics, built on the first call, so callers borrow the
 * pointers and must not delete them.
 */
#include "platform/gfx/gdi_objects.h"

bool CPen::CreatePen(int style, int width, COLORREF colour) {
    // Colour and width are stored even when the style is then refused. Width 0 becomes 1 and 100
    // becomes 64.
    colour_ = colour & 0x00FFFFFFu;
    width_ = width < 1 ? 1 : width > kMaxWidth ? kMaxWidth : width;
    if (style != PS_SOLID && style != PS_NULL) {
        style_ = PS_NULL;
        return false;
    }
    style_ = style;
    return true;
}

const CPen* GetStockPen(int index) {
    static const CPen white(PS_SOLID, 1, RGB(255, 255, 255));
    static const CPen black(PS_SOLID, 1, RGB(0, 0, 0));
    static const CPen none(PS_NULL, 1, 0);
    switch (index) {
        case WHITE_PEN: return &white;
        case BLACK_PEN: return &black;
        case NULL_PEN: return &none;
        default: return nullptr;
    }
}

const CBrush* GetStockBrush(int index) {
    static const CBrush white(RGB(255, 255, 255));
    static const CBrush ltgray(RGB(192, 192, 192));
    static const CBrush gray(RGB(128, 128, 128));
    static const CBrush dkgray(RGB(64, 64, 64));
    static const CBrush black(RGB(0, 0, 0));
    // Left default-constructed to stay null; giving it colour 0 would make it paint black.
    static const CBrush none;
    switch (index) {
        case WHITE_BRUSH: return &white;
        case LTGRAY_BRUSH: return &ltgray;
        case GRAY_BRUSH: return &gray;
        case DKGRAY_BRUSH: return &dkgray;
        case BLACK_BRUSH: return &black;
        case NULL_BRUSH: return &none;
        default: return nullptr;
    }
}
