// Pens and brushes, and the stock objects. A device context keeps a pointer
// to the pen and brush selected into it; the owner keeps them alive while
// they are selected, as with GDI.
//
// User-interface thread only (the stock objects are immutable).
#pragma once

#include <cstdint>

#include "platform/win_types.h"

// Pen styles.
constexpr int PS_SOLID = 0;
constexpr int PS_NULL = 5;

// Stock object indices.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;

// A solid pen of 1 to 64 pixels (width 0 draws as 1, as a cosmetic pen
// does) or the null pen, which draws nothing. See CDC::LineTo for how wide
// pens cover pixels.
class CPen {
public:
    static constexpr int kMaxWidth = 64;

    CPen() = default;
    CPen(int style, int width, COLORREF colour) { CreatePen(style, width, colour); }
    // False (and a null pen) for a style other than PS_SOLID and PS_NULL.
    bool CreatePen(int style, int width, COLORREF colour);

    bool IsNull() const { return style_ == PS_NULL; }
    int Style() const { return style_; }
    int Width() const { return width_; }
    COLORREF Color() const { return colour_; }

private:
    int style_ = PS_NULL;
    int width_ = 1;
    COLORREF colour_ = 0;
};

// A solid brush, or the null (hollow) brush, which paints nothing.
class CBrush {
public:
    CBrush() = default;
    explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
    bool CreateSolidBrush(COLORREF colour) {
        colour_ = colour & 0x00FFFFFFu;
        null_ = false;
        return true;
    }
    bool IsNull() const { return null_; }
    COLORREF Color() const { return colour_; }

private:
    COLORREF colour_ = 0;
    bool null_ = true;
};

// The stock pens and brushes; null for an index of the other kind.
const CPen* GetStockPen(int index);
const CBrush* GetStockBrush(int index);
