// TextOut and DrawText layouts, clipping and determinism, measured on the
// ink they leave on a surface; and the golden image of text in two fonts
// and three alignments.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/font/freetype_font_engine.h"
#include "platform/font/text_layout.h"
#include "tests/platform/font/golden.h"
#include "tests/platform/font/text_test_support.h"

namespace {

using texttest::Inside;
using texttest::InkBox;
using texttest::Make;

constexpr uint32_t kWhite = 0xFFFFFF;

// The tests pass d = 1 so that smoothed glyph edges may spill one pixel past the computed text
// cell.
RECT Inflate(RECT r, int32_t d) { return {r.left - d, r.top - d, r.right + d, r.bottom + d}; }

// Keeps only the strings, so a break result compares directly with an expected list. The widths in
// TextLine are checked separately by the caller.
std::vector<std::string> Texts(const std::vector<TextLine>& lines) {
    std::vector<std::string> out;
    for (const TextLine& l : lines) out.push_back(l.text);
    return out;
}

// The expected values follow pixel * (255 - coverage) / 255 + colour * coverage / 255, taken per
// channel. With coverage 51, which is a fifth of 255, blue falls from 255 to 204 (0xCC) and red
// rises from 0 to 51 (0x33), giving 0x3300CC. Coverage 0 must leave the pixel exactly as it was
// and 255 must replace it completely, so rounding may not drift at the ends.
TEST(BlendCoverage, MixesEachChannelByCoverage) {
    struct Case {
        uint32_t pixel;
        COLORREF colour;
        uint8_t coverage;
        uint32_t expected;
    } cases[] = {
        {0x123456, RGB(255, 255, 255), 0, 0x123456},
        {0x123456, RGB(255, 0, 0), 255, 0xFF0000},  // COLORREF red is the pixel's high byte
        {0x000000, RGB(255, 255, 255), 128, 0x808080},
        {0xFFFFFF, RGB(0, 0, 0), 64, 0xBFBFBF},
        {0x0000FF, RGB(255, 0, 0), 51, 0x3300CC},
    };
    for (const Case& c : cases) EXPECT_EQ(BlendCoverage(c.pixel, c.colour, c.coverage), c.expected) << c.coverage;
}

// Checks the placement twice for each alignment: first the origin TextOutCellOrigin computes, then
// the ink TextOut really leaves, so the two cannot drift apart. Centring uses integer division: a
// width of 35 at x = 100 gives left = 100 - 17 = 83, and the odd pixel falls to the right of the
// point. TA_NOUPDATECP in the last case must not disturb the other flags.
TEST(TextOutAlign, PlacesTheCellAroundThePointByTheAlignment) {
    FontHandle font = Make("Arial", -16);
    const FontMetrics& m = font->Metrics();
    const std::string text = "Hello";
    const int32_t w = font->Measure(text).cx;
    const int32_t x = 100, y = 50;
    struct Case {
        UINT align;
        int32_t left, top;  // expected cell origin
    } cases[] = {
        {TA_LEFT | TA_TOP, x, y},
        {TA_CENTER | TA_TOP, x - w / 2, y},
        {TA_RIGHT | TA_TOP, x - w, y},
        {TA_LEFT | TA_BASELINE, x, y - m.ascent},
        {TA_CENTER | TA_BASELINE, x - w / 2, y - m.ascent},
        {TA_RIGHT | TA_BOTTOM, x - w, y - m.height},
        {TA_CENTER | TA_BOTTOM | TA_NOUPDATECP, x - w / 2, y - m.height},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        EXPECT_EQ(TextOutCellOrigin(*font, x, y, c.align, text), (POINT{c.left, c.top}));
        Surface s(200, 100, false, kWhite);
        TextOut(font.get(), {s.View(), {0, 0, 200, 100}, {}, 0}, x, y, c.align, text);
        // InkBox returns exclusive right and bottom edges, so for text without descenders the
        // bottom equals the baseline row itself, c.top + m.ascent.
        const RECT ink = InkBox(s.View(), kWhite);
        const RECT cell{c.left, c.top, c.left + w, c.top + m.height};
        EXPECT_TRUE(Inside(ink, Inflate(cell, 1)));
        EXPECT_NEAR(ink.bottom, c.top + m.ascent, 1);  // "Hello" stands on the baseline
        // The horizontal tolerance is wider than the vertical one because the first and last
        // glyphs need not touch the edges of their advance widths.
        EXPECT_NEAR(ink.left, c.left, 2);
        EXPECT_NEAR(ink.right, c.left + w, 2);
    }
}

TEST(TextOutAlign, ClipRectangleAndOriginAreHonoured) {
    FontHandle font = Make("Arial", -20);
    Surface a(120, 40, false, kWhite), b(120, 40, false, kWhite);
    TextOut(font.get(), {a.View(), {0, 0, 120, 40}, {}, 0}, 10, 5, TA_LEFT, "Origin");
    // The origin is added to the logical point: -20 + 30 = 10 and 20 - 15 = 5, the same device
    // point as the first call, so both surfaces must match pixel for pixel.
    TextOut(font.get(), {b.View(), {0, 0, 120, 40}, {30, -15}, 0}, -20, 20, TA_LEFT, "Origin");
    EXPECT_EQ(a.Pixels(), b.Pixels());
    // ETO_CLIPPED: the logical clip rectangle, moved by the origin.
    Surface c(120, 40, false, kWhite);
    const RECT clip{0, 0, 20, 40};
    // The text starts at device x = 10 and the clip of 0 to 20 becomes 10 to 30. Ink beyond 20
    // proves that the clip moved with the origin, since an unmoved clip would stop there.
    TextOut(font.get(), {c.View(), {0, 0, 120, 40}, {10, 0}, 0}, 0, 5, TA_LEFT, "Origin", &clip);
    const RECT ink = InkBox(c.View(), kWhite);
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 30);
    EXPECT_GT(ink.right, 20);
}

TEST(TextBackground, OpaqueModeFillsEachLineCellAndTransparentFillsNothing) {
    FontHandle font = Make("Arial", -14);
    const FontMetrics& m = font->Metrics();
    constexpr uint32_t kBack = 0x336699;
    // The surface is left empty here and filled in before each drawing. The remaining fields are
    // shared, so a change to target carries over into the later parts of this test.
    TextTarget target{{}, {0, 0, 200, 80}, {}, RGB(0, 0, 0), true, ColorrefFromPixel(kBack)};
    // Counts glyph ink together with the background, since both differ from white. A completely
    // filled cell therefore gives exactly width times height, wherever the letters fall.
    auto cells = [&](const Surface& s) {  // the background pixels' box and count
        Surface copy = s;
        int32_t n = 0;
        // The edges start inverted, so the first marked pixel replaces all four of them.
        RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (int32_t y = 0; y < s.Height(); ++y)
            for (int32_t x = 0; x < s.Width(); ++x)
                if (copy.View().Pixel(x, y) != kWhite) {
                    ++n;
                    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                           std::max(box.bottom, y + 1)};
                }
        return std::make_pair(box, n);
    };
    Surface a(200, 80, false, kWhite);
    target.surface = a.View();
    TextOut(font.get(), target, 100, 40, TA_CENTER | TA_BASELINE, "Opaque");
    const int32_t w = font->Measure("Opaque").cx;
    const auto [box, count] = cells(a);
    // Exact equality, without the one-pixel slack used for ink, works because the filled cell
    // reaches all four edges. It also demands that no glyph ink leaves the cell.
    EXPECT_EQ(box, (RECT{100 - w / 2, 40 - m.ascent, 100 - w / 2 + w, 40 - m.ascent + m.height}));
    EXPECT_EQ(count, w * m.height);  // every pixel of the cell changed: no hole

    Surface b(200, 80, false, kWhite);
    target.surface = b.View();
    RECT r{10, 10, 190, 70};
    // Both lines end at x = 190 but have different widths, so the filled area is a step and not a
    // full rectangle.
    DrawText(font.get(), target, "Long\nlonger line", r, DT_RIGHT);
    const int32_t w1 = font->Measure("Long").cx, w2 = font->Measure("longer line").cx;
    EXPECT_EQ(cells(b).first, (RECT{190 - std::max(w1, w2), 10, 190, 10 + 2 * m.height}));
    // The sum of the two widths shows that each line fills only its own cell. Filling the box of
    // the longest line would give 2 * max(w1, w2) * height instead.
    EXPECT_EQ(cells(b).second, (w1 + w2) * m.height);

    Surface c(200, 80, false, kWhite), d(200, 80, false, kWhite);
    target.surface = c.View();
    // The background colour stays set to kBack, so the final count of zero shows that the flag
    // alone switches the fill off.
    target.opaque = false;
    TextOut(font.get(), target, 10, 10, TA_LEFT, "Clear");
    // DrawRun gets a target marked opaque with a black background, yet must give the same pixels
    // as the transparent TextOut. Filling the background is thus the job of the layout functions,
    // and DrawRun draws glyphs only. It takes the top left corner of the cell, which is what
    // TA_LEFT with the default top alignment means for TextOut.
    font->DrawRun({d.View(), {0, 0, 200, 80}, {}, RGB(0, 0, 0), true, 0}, 10, 10, "Clear");
    EXPECT_EQ(c.Pixels(), d.Pixels());
    EXPECT_EQ(std::count(c.Pixels().begin(), c.Pixels().end(), kBack), 0);
}

TEST(DrawTextAlign, PlacesASingleLineInTheRectangleByTheFormat) {
    FontHandle font = Make("Times New Roman", -18);
    const FontMetrics& m = font->Metrics();
    const std::string text = "Cutoff";
    const int32_t w = font->Measure(text).cx;
    // This rectangle is 200 wide and 70 high; the centring formulas below repeat those two numbers
    // and must change with it.
    const RECT rect{20, 10, 220, 80};
    struct Horizontal {
        UINT flag;
        int32_t left;
    } horizontal[] = {
        {DT_LEFT, rect.left}, {DT_CENTER, rect.left + (200 - w) / 2}, {DT_RIGHT, rect.right - w}};
    struct Vertical {
        UINT flag;
        int32_t top;
    } vertical[] = {
        {DT_TOP, rect.top}, {DT_VCENTER, rect.top + (70 - m.height) / 2}, {DT_BOTTOM, rect.bottom - m.height}};
    for (const Horizontal& h : horizontal)
        for (const Vertical& v : vertical) {
            SCOPED_TRACE(h.flag | v.flag);
            Surface s(240, 100, false, kWhite);
            // DrawText takes the rectangle by reference, so each case works on its own copy, which
            // must come back unchanged when DT_CALCRECT is absent.
            RECT r = rect;
            const int32_t height =
                DrawText(font.get(), {s.View(), {0, 0, 240, 100}, {}, 0}, text, r, DT_SINGLELINE | h.flag | v.flag);
            EXPECT_EQ(r, rect);
            // The returned height runs from the top of the rectangle to the bottom of the text,
            // not just over the text. With a line height of 20, DT_VCENTER puts the top at (70 -
            // 20) / 2 = 25 and returns 45, while DT_BOTTOM returns the full 70.
            EXPECT_EQ(height, v.top + m.height - rect.top);
            const RECT ink = InkBox(s.View(), kWhite);
            EXPECT_TRUE(Inside(ink, Inflate({h.left, v.top, h.left + w, v.top + m.height}, 1)));
            EXPECT_NEAR(ink.bottom, v.top + m.ascent, 1);
        }
    // Several lines always start at the top (DT_VCENTER needs DT_SINGLELINE).
    Surface s(240, 100, false, kWhite);
    RECT r = rect;
    DrawText(font.get(), {s.View(), {0, 0, 240, 100}, {}, 0}, "Cutoff\nRes", r, DT_VCENTER | DT_BOTTOM);
    const RECT ink = InkBox(s.View(), kWhite);
    // A loose bound: the tall letters of the first line must begin in the upper part of the first
    // cell.
    EXPECT_LT(ink.top, rect.top + m.internal_leading + m.ascent / 2);
    // The second line has no descenders, so the ink ends on its baseline, one line height plus one
    // ascent below the top.
    EXPECT_NEAR(ink.bottom, rect.top + m.height + m.ascent, 1);
}

TEST(DrawTextBreak, WordBreakBreaksAtBlanksWithinTheWidth) {
    FontHandle font = Make("Arial", -12);
    auto width = [&](const char* t) { return font->Measure(t).cx; };
    // The wider of the two expected lines, so that both fit and at least one fits with no pixel to
    // spare.
    const int32_t two_lines = std::max(width("alpha beta"), width("gamma delta"));
    // A precondition of the first case: if three words fitted, the text would break after "gamma"
    // and the expected list would be wrong.
    ASSERT_LT(two_lines, width("alpha beta gamma"));
    // The table fixes these rules: a line may fill the width exactly, but one pixel less forces a
    // break. Blanks at a break are dropped, however many there are, while leading blanks stay. A
    // word wider than the rectangle is kept whole. CR, LF and CRLF each end one line, a final
    // newline adds no empty line, and empty text still gives one empty line. DT_SINGLELINE keeps
    // the newline in the text and overrides DT_WORDBREAK.
    struct Case {
        const char* text;
        int32_t width;
        UINT format;
        std::vector<std::string> lines;
    } cases[] = {
        {"alpha beta gamma delta", two_lines, DT_WORDBREAK, {"alpha beta", "gamma delta"}},
        {"alpha beta", width("alpha beta") - 1, DT_WORDBREAK, {"alpha", "beta"}},
        {"alpha beta gamma delta", width("alpha beta gamma delta"), DT_WORDBREAK, {"alpha beta gamma delta"}},
        {"alpha    beta", width("alpha"), DT_WORDBREAK, {"alpha", "beta"}},
        {"extraordinarily long", width("long"), DT_WORDBREAK, {"extraordinarily", "long"}},
        {"  indented text", width("  indented"), DT_WORDBREAK, {"  indented", "text"}},
        {"one\ntwo\r\nthree\rfour", 1000, DT_WORDBREAK, {"one", "two", "three", "four"}},
        {"one\n\ntwo\n", 1000, DT_LEFT, {"one", "", "two"}},
        {"alpha beta gamma", 1, DT_LEFT, {"alpha beta gamma"}},
        {"alpha beta\ngamma", 1, DT_SINGLELINE | DT_WORDBREAK, {"alpha beta\ngamma"}},
        {"", 100, DT_WORDBREAK, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<TextLine> lines = BreakLines(*font, c.text, c.width, c.format);
        EXPECT_EQ(Texts(lines), c.lines);
        for (const TextLine& l : lines) {
            // The stored width must belong to the text after the blanks at the break are removed,
            // because alignment is computed from it.
            EXPECT_EQ(l.width, font->Measure(l.text).cx);
            // Only lines that still contain a blank can be held to the width. A single overlong
            // word, such as "extraordinarily" in the width of "long", is allowed to stick out.
            if ((c.format & DT_WORDBREAK) && !(c.format & DT_SINGLELINE) && l.text.find(' ') != std::string::npos) {
                EXPECT_LE(l.width, c.width);
            }
        }
    }
}

TEST(DrawTextBreak, CalcRectMeasuresTheWrappedTextWithoutDrawing) {
    FontHandle font = Make("Arial", -12);
    const int32_t lh = font->Metrics().height;
    const int32_t two_words = std::max(font->Measure("alpha beta").cx, font->Measure("gamma delta").cx);
    Surface s(200, 100, false, kWhite);
    const TextTarget target{s.View(), {0, 0, 200, 100}, {}, 0};
    // Three pixels too wide and only one high, so the call has to pull the right edge in to the
    // longest line and push the bottom edge down to two line heights.
    RECT r{5, 5, 5 + two_words + 3, 6};
    EXPECT_EQ(DrawText(font.get(), target, "alpha beta gamma delta", r, DT_WORDBREAK | DT_CALCRECT), 2 * lh);
    EXPECT_EQ(r, (RECT{5, 5, 5 + two_words, 5 + 2 * lh}));
    EXPECT_EQ(s.Pixels(), std::vector<uint32_t>(200 * 100, kWhite));

    RECT single{5, 5, 6, 6};
    DrawText(font.get(), target, "alpha beta", single, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(single, (RECT{5, 5, 5 + font->Measure("alpha beta").cx, 5 + lh}));
    RECT empty{5, 5, 50, 50};
    // Empty text returns 0, yet the rectangle still becomes one line high and zero wide. Callers
    // must not derive one result from the other.
    EXPECT_EQ(DrawText(font.get(), target, "", empty, DT_SINGLELINE | DT_CALCRECT), 0);
    EXPECT_EQ(empty, (RECT{5, 5, 5, 5 + lh}));

    // Drawn, the two lines are one line height apart.
    RECT drawn{5, 5, 5 + two_words + 3, 95};
    // Draws on the same surface as the measuring calls, which relies on those having left it
    // white.
    EXPECT_EQ(DrawText(font.get(), target, "alpha beta gamma delta", drawn, DT_WORDBREAK), 2 * lh);
    const RECT ink = InkBox(s.View(), kWhite);
    EXPECT_GT(ink.bottom, 5 + lh + font->Metrics().ascent - 1);
    EXPECT_LE(ink.bottom, 5 + 2 * lh);
    EXPECT_LE(ink.right, drawn.right + 1);
}

TEST(DrawTextPrefix, AmpersandUnderlinesTheNextCharacterUnlessNoPrefix) {
    // The index counts characters of the stripped text, with npos for no underline. Of several
    // markers the last wins, so "&x&y" underlines index 1. A doubled ampersand yields one literal
    // character and a trailing one vanishes. In "Attack & Decay" the marker belongs to the blank
    // after it, so two blanks remain and index 7 is the second.
    struct Case {
        const char* text;
        const char* shown;
        size_t underlined;
    } cases[] = {
        {"&Save", "Save", 0},
        {"A&&B", "A&B", std::string::npos},
        {"&x&y", "xy", 1},
        {"end&", "end", std::string::npos},
        {"Attack & Decay", "Attack  Decay", 7},
        {"&&&", "&", std::string::npos},
    };
    for (const Case& c : cases) {
        const PrefixedText p = StripPrefixes(c.text);
        EXPECT_EQ(p.text, c.shown) << c.text;
        EXPECT_EQ(p.underlined, c.underlined) << c.text;
    }
    FontHandle font = Make("Arial", -20);
    const FontMetrics& m = font->Metrics();
    // underline_top is measured downwards from the baseline. Keeping the bar within the descent
    // keeps it inside its own line cell.
    EXPECT_GE(m.underline_top, 0);
    EXPECT_LE(m.underline_top + m.underline_thickness, m.descent);
    auto draw = [&](const char* text, UINT format) {
        Surface s(200, 40, false, kWhite);
        RECT r{10, 5, 190, 35};
        DrawText(font.get(), {s.View(), {0, 0, 200, 40}, {}, 0}, text, r, format);
        return s;
    };
    Surface prefixed = draw("Sa&ve Now", DT_LEFT), plain = draw("Save Now", DT_LEFT);
    Surface raw = draw("Sa&ve Now", DT_NOPREFIX), amp = draw("Sa&ve Now", DT_LEFT | DT_NOPREFIX);
    // DT_LEFT is zero, so both format values are the same and the pictures must be too. Against
    // the plain text they differ, because the ampersand is drawn literally.
    EXPECT_EQ(raw.Pixels(), amp.Pixels());
    EXPECT_NE(raw.Pixels(), plain.Pixels());
    // The prefixed text is the plain text plus a bar under "v".
    const int32_t bar_left = 10 + font->Measure("Sa").cx, bar_right = bar_left + font->Measure("v").cx;
    const int32_t bar_top = 5 + m.ascent + m.underline_top;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            const bool bar = x >= bar_left && x < bar_right && y >= bar_top && y < bar_top + m.underline_thickness;
            if (bar) {
                // The bar must be solid black, with no smoothed edge. ASSERT stops at the first
                // wrong pixel instead of reporting thousands.
                ASSERT_EQ(prefixed.View().Pixel(x, y), 0u) << x << "," << y;
            } else {
                ASSERT_EQ(prefixed.View().Pixel(x, y), plain.View().Pixel(x, y)) << x << "," << y;
            }
        }
}

TEST(TextClip, NothingIsWrittenOutsideTheClipOrTheSurface) {
    // The surface is a window into a larger buffer: the guard rows above
    // and below and the stride's slack must stay untouched.
    constexpr int32_t kW = 64, kH = 40, kStride = 80, kGuard = 3;
    // Text is drawn in white on black, so blended pixels come out grey. The guard value has three
    // different channels and cannot be mistaken for one.
    constexpr uint32_t kGuardValue = 0xABCDEF, kBack = 0x000000;
    // The big font is taller than the 40-row surface, so glyphs are cut on several sides. The
    // small one adds bold, italic and underline, which bring slanted overhang and a bar to be
    // clipped.
    FontHandle big = Make("Arial", -60), small = Make("Times New Roman", -11, FW_BOLD, true, true);
    struct Case {
        int32_t x, y;
        RECT clip;
        bool bottom_up;
    } cases[] = {
        {0, 0, {0, 0, kW, kH}, false},
        {-20, -30, {0, 0, kW, kH}, false},
        {kW - 5, kH - 5, {-100, -100, 1000, 1000}, false},
        {INT32_MAX, INT32_MAX, {0, 0, kW, kH}, false},
        {INT32_MIN, INT32_MIN, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, false},
        {INT32_MAX - 10, 0, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, true},
        {10, 10, {20, 12, 40, 30}, false},
        {10, 10, {20, 12, 40, 30}, true},
        {10, 10, {40, 30, 20, 12}, false},  // inverted: nothing
    };
    for (const Case& c : cases)
        for (const FontHandle& font : {big, small}) {
            SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
            std::vector<uint32_t> buffer(size_t(kStride) * (kH + 2 * kGuard), kGuardValue);
            // The view starts three full strides into the buffer. Its rows are 64 pixels wide with
            // a stride of 80, which leaves 16 guard pixels at the end of each row.
            SurfaceView view{buffer.data() + kGuard * kStride, kW, kH, kStride, c.bottom_up};
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x) view.SetPixel(x, y, kBack);
            const TextTarget target{view, c.clip, {}, RGB(255, 255, 255)};
            // \xC9 is a single byte outside ASCII, and the '@' after it ends the hex escape.
            TextOut(font.get(), target, c.x, c.y, TA_LEFT, "Wg\xC9@ long run of text");
            // Adding 200 near INT32_MAX would overflow a signed integer, so the right and bottom
            // edges stop at INT32_MAX instead.
            RECT r{c.x, c.y, c.x < INT32_MAX - 200 ? c.x + 200 : INT32_MAX, c.y < INT32_MAX - 200 ? c.y + 200 : INT32_MAX};
            // DT_NOCLIP removes the limit of the rectangle, which leaves the target's clip and the
            // surface edges as the only bounds under test.
            DrawText(font.get(), target, "&Wg wrapped run\nof te&xt", r, DT_WORDBREAK | DT_CENTER | DT_NOCLIP);
            for (int32_t row = 0; row < kH + 2 * kGuard; ++row)
                for (int32_t col = 0; col < kStride; ++col) {
                    const bool in_view = row >= kGuard && row < kGuard + kH && col < kW;
                    const uint32_t v = buffer[size_t(row) * kStride + col];
                    if (!in_view) {
                        ASSERT_EQ(v, kGuardValue) << "outside the surface at " << col << "," << row;
                        continue;
                    }
                    // In a bottom-up view the first row in memory is the lowest on screen: buffer
                    // row 3 is y = 39 and row 42 is y = 0. The clip is given in screen rows, so
                    // the conversion has to come before the comparison.
                    const int32_t y = c.bottom_up ? kH - 1 - (row - kGuard) : row - kGuard;
                    // The clip is half open. For the inverted clip this is false everywhere, so
                    // the whole view must still be black.
                    const bool in_clip = col >= c.clip.left && col < c.clip.right && y >= c.clip.top && y < c.clip.bottom;
                    if (!in_clip) {
                        ASSERT_EQ(v, kBack) << "outside the clip at " << col << "," << y;
                    }
                }
        }
}

TEST(TextClip, DrawTextClipsToItsRectangleUnlessNoClip) {
    FontHandle font = Make("Arial", -24);
    const RECT rect{10, 10, 60, 30};
    for (UINT noclip : {0u, DT_NOCLIP}) {
        Surface s(200, 60, false, kWhite);
        RECT r = rect;
        DrawText(font.get(), {s.View(), {0, 0, 200, 60}, {}, 0}, "Wide text that overflows", r, DT_SINGLELINE | noclip);
        const RECT ink = InkBox(s.View(), kWhite);
        if (noclip) {
            // Requires ink well past the edge, so a pixel of smoothing at the boundary cannot pass
            // for unclipped text.
            EXPECT_GT(ink.right, rect.right + 50);
        } else {
            EXPECT_TRUE(Inside(ink, rect));
            // Ink up to the last allowed column shows that glyphs are cut at the edge and not
            // dropped whole when they do not fit.
            EXPECT_EQ(ink.right, rect.right);
        }
    }
}

TEST(TextDeterminism, SameTextSamePixels) {
    // Creates the font anew on each call and returns a copy of the pixels, so the runs share
    // nothing but the engine they are given.
    auto draw = [](FontEngine& engine) {
        LogFont lf = texttest::Request("Arial", -13, FW_BOLD);
        FontHandle font = engine.Create(lf);
        Surface s(160, 50, false, 0x204060);
        RECT r{2, 2, 158, 48};
        DrawText(font.get(), {s.View(), {0, 0, 160, 50}, {}, RGB(250, 200, 20)}, "Deterministic text, twice over", r,
                 DT_WORDBREAK | DT_CENTER);
        return s.Pixels();
    };
    // A separate engine has none of the state the shared one may have gathered in earlier tests,
    // so equal pixels mean that the result does not depend on it.
    FreeTypeFontEngine other;
    const std::vector<uint32_t> first = draw(texttest::SystemEngine());
    EXPECT_EQ(first, draw(texttest::SystemEngine()));
    EXPECT_EQ(first, draw(other));
    // Without this check the test would also pass if no text were drawn at all.
    EXPECT_NE(first, std::vector<uint32_t>(160 * 50, 0x204060));
}

Surface TwoFontsInThreeAlignments() {
    Surface s(240, 150, false, kWhite);
    const TextTarget target{s.View(), {0, 0, 240, 150}, {}, RGB(0, 0, 0)};
    const struct {
        const char* face;
        int32_t size;
        int32_t top;
    } fonts[] = {{"Arial", -13, 0}, {"Times New Roman", -16, 75}};
    for (const auto& f : fonts) {
        FontHandle font = Make(f.face, f.size);
        const UINT aligns[] = {DT_LEFT, DT_CENTER, DT_RIGHT};
        for (int i = 0; i < 3; ++i) {
            RECT r{4, f.top + 4 + 22 * i, 236, f.top + 4 + 22 * i + 20};
            DrawText(font.get(), target, "Filter cutoff: 1.2 kHz", r, DT_SINGLELINE | DT_VCENTER | aligns[i]);
        }
    }
    return s;
}

TEST(TextGolden, TwoFontsInThreeAlignments) {
    Surface s = TwoFontsInThreeAlignments();
    EXPECT_TRUE(golden::MatchesGolden(s.View(), "text_two_fonts_three_alignments"));
}

TEST(TextGolden, AChangedPixelFailsAndWritesTheImageAndItsDiff) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "font_golden_check";
    // Files left by an interrupted run would spoil the checks below on which files exist.
    std::filesystem::remove_all(dir);
    Surface s = TwoFontsInThreeAlignments();
    ASSERT_TRUE(golden::WritePpm(dir / "expected.ppm", golden::FromSurface(s.View())));
    EXPECT_TRUE(golden::CompareWithFile(s.View(), dir / "expected.ppm", dir, "same"));
    EXPECT_FALSE(std::filesystem::exists(dir / "same.diff.ppm"));
    // Green cannot occur in black text on white, so this pixel differs from the expected image
    // whatever was drawn there before.
    s.View().SetPixel(17, 9, 0x00FF00);
    EXPECT_FALSE(golden::CompareWithFile(s.View(), dir / "expected.ppm", dir, "changed"));
    golden::Image actual, diff;
    ASSERT_TRUE(golden::ReadPpm(dir / "changed.actual.ppm", actual));
    ASSERT_TRUE(golden::ReadPpm(dir / "changed.diff.ppm", diff));
    EXPECT_EQ(actual.pixels, golden::FromSurface(s.View()).pixels);
    // The diff marks differing pixels in pure red, and exactly one may be marked. Rows are 240
    // pixels wide, so (17, 9) is at index 9 * 240 + 17 = 2177.
    EXPECT_EQ(std::count(diff.pixels.begin(), diff.pixels.end(), 0xFF0000u), 1);
    EXPECT_EQ(diff.pixels[9 * 240 + 17], 0xFF0000u);
    // A missing expected image has to count as a failure, or a golden test without its file would
    // pass unnoticed.
    EXPECT_FALSE(golden::CompareWithFile(s.View(), dir / "missing.ppm", dir, "missing"));
    std::filesystem::remove_all(dir);
}

}  // namespace
