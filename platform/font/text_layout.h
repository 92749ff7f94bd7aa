// GDI's text layouts on top of `Font`: TextOut with the text alignment, and
// DrawText with its formats. Positions and rectangles are logical (the
// target's origin is added); the target's clip is in surface pixels.
//
// User-interface thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/font/font_engine.h"

// TextOut / ExtTextOut at (x, y) with the SetTextAlign value `align`:
// TA_LEFT/TA_CENTER/TA_RIGHT place x at the left end, the middle or the
// right end of the run; TA_TOP/TA_BASELINE/TA_BOTTOM place y at the top of
// the cell, the baseline or the bottom of the cell. `clip_rect` (logical,
// optional) narrows the clip as ETO_CLIPPED does. A null font draws
// nothing. TA_UPDATECP is the DC's to honour: it passes its current
// position as (x, y) and moves it by Measure(text).cx.
void TextOut(const Font* font, const TextTarget& target, int32_t x, int32_t y, UINT align, std::string_view text,
             const RECT* clip_rect = nullptr);

// The top-left corner of the cell TextOut draws from.
POINT TextOutCellOrigin(const Font& font, int32_t x, int32_t y, UINT align, std::string_view text);

// One laid-out line of DrawText: its characters, where they start in the
// text that was broken, and its width.
struct TextLine {
    std::string text;
    size_t offset = 0;
    int32_t width = 0;
};

// DrawText's prefix characters: without DT_NOPREFIX, "&&" stands for "&"
// and a single "&" is dropped and underlines the character after it (the
// last such character only, as GDI underlines one mnemonic). `underlined`
// is the index of that character in `text`, or npos.
struct PrefixedText {
    std::string text;
    size_t underlined = std::string::npos;
};
PrefixedText StripPrefixes(std::string_view text);

// DrawText's line breaking: without DT_SINGLELINE, CR LF, CR and LF end a
// line; with DT_WORDBREAK a line also breaks before a word that would end
// past `width`, the blanks at the break are dropped, and a word wider than
// `width` stands alone on its line. With DT_SINGLELINE everything is one
// line (CR and LF are ordinary characters).
std::vector<TextLine> BreakLines(const Font& font, std::string_view text, int32_t width, UINT format);

// DrawText's placement of its lines in `rect` (logical): each line's cell
// origin, its width and the index of its underlined prefix character.
struct PlacedLine {
    std::string text;
    POINT cell{};
    int32_t width = 0;
    size_t underlined = std::string::npos;
};
struct TextLayout {
    std::vector<PlacedLine> lines;  // none for an empty text
    RECT extent{};                  // what DT_CALCRECT answers
    int32_t height = 0;             // what DrawText returns
};
TextLayout LayoutDrawText(const Font& font, std::string_view text, const RECT& rect, UINT format);
// Draws the lines of a layout (no clipping beyond the target's).
void DrawLayout(const Font& font, const TextTarget& target, const TextLayout& layout);

// DrawText into `rect` (logical). Prefixes are taken out first (see
// StripPrefixes) unless DT_NOPREFIX. Lines are placed left, centred or right
// (DT_LEFT/DT_CENTER/DT_RIGHT) within the rectangle's width. DT_VCENTER and
// DT_BOTTOM place a single line (DT_SINGLELINE) in the middle or at the
// bottom of the rectangle; several lines always start at the top, as GDI
// does. Drawing is clipped to the rectangle unless DT_NOCLIP. With
// DT_CALCRECT nothing is drawn and `rect` becomes the lines' extent: right =
// left + the widest line, bottom = top + lines x line height. Returns the
// height of the text (0 for a null font).
int32_t DrawText(const Font* font, const TextTarget& target, std::string_view text, RECT& rect, UINT format);
