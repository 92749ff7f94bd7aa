// The text layer: fonts created from a LOGFONT, measured and drawn as grey-
// scale coverage blended onto a pixel surface. Text is the documents' 8-bit
// Windows-1252. A device context draws through `TextTarget` (its surface,
// clip rectangle, viewport origin and text colour) with the TextOut and
// DrawText layouts of text_layout.h.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font/text_flags.h"
#include "platform/surface.h"
#include "platform/win_types.h"

// The LOGFONT fields the panel sets. lfHeight < 0 is the character height
// (the em size) in pixels, > 0 the cell height (ascent + descent), 0 the
// default character height of 12 pixels. lfFaceName holds at most 31
// characters and a terminator.
struct LogFont {
    int32_t lfHeight = 0;
    int32_t lfWidth = 0;        // ignored: glyphs keep their own proportions
    int32_t lfEscapement = 0;   // ignored
    int32_t lfOrientation = 0;  // ignored
    int32_t lfWeight = FW_DONTCARE;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;       // ignored
    BYTE lfCharSet = 0;         // ignored: text is always Windows-1252
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = DEFAULT_PITCH;
    char lfFaceName[32] = {};

    // Copies at most 31 characters of `face` into lfFaceName.
    void SetFaceName(std::string_view face);
    std::string FaceName() const;  // up to the terminator or 32 characters
};

// TEXTMETRIC's vertical figures, in pixels.
struct FontMetrics {
    int32_t ascent = 0;            // baseline to the top of the cell
    int32_t descent = 0;           // baseline to the bottom of the cell
    int32_t height = 0;            // ascent + descent: the line height
    int32_t internal_leading = 0;  // height - character height
    int32_t ave_char_width = 0;    // the face's average character width
    int32_t underline_top = 0;     // first row of the underline, from the baseline down
    int32_t underline_thickness = 1;
};

// Where and how a run of text lands: the surface, the clip rectangle in
// surface pixels (nothing outside it or the surface is written), the origin
// added to every text position (the DC's viewport origin), the colour, and
// the background mode: when `opaque`, TextOut and DrawText first fill each
// line's cell (its width by the line height) with `background`, as GDI's
// OPAQUE mode does. `Font::DrawRun` itself never fills.
struct TextTarget {
    SurfaceView surface;
    RECT clip{};
    POINT origin{};
    COLORREF colour = 0;  // 0x00BBGGRR
    bool opaque = false;
    COLORREF background = 0xFFFFFF;
};

// One created font. Fonts are shared: a DC, a cache and a caller may hold
// the same one, and it lives as long as the last holder.
class Font {
public:
    virtual ~Font() = default;

    // The face actually used ("Liberation Sans" for Arial, and so on) and
    // the request it was created from.
    virtual const std::string& FamilyName() const = 0;
    virtual const LogFont& Request() const = 0;
    virtual const FontMetrics& Metrics() const = 0;

    // Advance of each character summed (no kerning, as GDI without
    // kerning pairs) by the line height. An empty text is 0 wide and one
    // line high, as GetTextExtent answers.
    virtual SIZE Measure(std::string_view text) const = 0;

    // Draws `text` with the top-left corner of its cell at (x, y) (plus the
    // target's origin), left to right, underlined when the font is.
    virtual void DrawRun(const TextTarget& target, int32_t x, int32_t y, std::string_view text) const = 0;
};

using FontHandle = std::shared_ptr<const Font>;

class FontEngine {
public:
    virtual ~FontEngine() = default;

    // The family names a document may name: what EnumFontFamilies with no
    // family name lists on the screen. Sorted, each name once.
    virtual std::vector<std::string> EnumFamilies() const = 0;

    // CreateFontIndirect. Null only when no face at all can be loaded
    // (not even the fallback); callers then draw nothing.
    virtual FontHandle Create(const LogFont& request) = 0;
};

// Blends `coverage` (0 = none, 255 = full) of `colour` into a 0x00RRGGBB
// pixel, per channel, rounded to nearest.
uint32_t BlendCoverage(uint32_t pixel, COLORREF colour, uint8_t coverage);
