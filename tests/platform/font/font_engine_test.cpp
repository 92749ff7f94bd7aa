// The FreeType engine: family aliases, metrics, measuring, styles, and
// faces that are missing or damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/font/font_aliases.h"
#include "platform/font/freetype_font_engine.h"
#include "platform/font/text_layout.h"
#include "tests/platform/font/text_test_support.h"

namespace {

using texttest::InkBox;
using texttest::Make;
using texttest::Request;
using texttest::SystemEngine;

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// A file that cannot be opened gives an empty vector and no error, so a caller that needs real
// font data has to check the size.
std::vector<unsigned char> ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Draws `text` black on white at (4, 4) of a fresh surface.
Surface Render(const Font& font, std::string_view text, int32_t w = 200, int32_t h = 60) {
    Surface s(w, h, false, 0xFFFFFF);
    // The y of 4 is the top of the character cell, not the baseline. The baseline is therefore at
    // 4 + ascent, which the ink checks below depend on.
    font.DrawRun({s.View(), {0, 0, w, h}, {}, RGB(0, 0, 0)}, 4, 4, text);
    return s;
}

TEST(FontAliases, WindowsNamesResolveToTheFreeFamilies) {
    struct Case {
        const char* face;
        BYTE family_bits;
        const char* family;
    } cases[] = {
        {"Arial", DEFAULT_PITCH, "Liberation Sans"},
        {"arial", DEFAULT_PITCH, "Liberation Sans"},
        {"Helvetica", DEFAULT_PITCH, "Liberation Sans"},
        {"MS Sans Serif", DEFAULT_PITCH, "Liberation Sans"},
        {"Tahoma", DEFAULT_PITCH, "Liberation Sans"},
        {"VERDANA", DEFAULT_PITCH, "Liberation Sans"},
        {"Times New Roman", DEFAULT_PITCH, "Liberation Serif"},
        {"Courier New", DEFAULT_PITCH, "Liberation Mono"},
        {"Courier", DEFAULT_PITCH, "Liberation Mono"},
        {"Liberation Mono", DEFAULT_PITCH, "Liberation Mono"},
        {"dejavu sans mono", DEFAULT_PITCH, "DejaVu Sans Mono"},
        {"Zapf-Chancery", FF_SCRIPT, "DejaVu Sans"},
        {"Western", FF_DECORATIVE, "DejaVu Sans"},
        {"Comic Sans MS", DEFAULT_PITCH, "DejaVu Sans"},
        {"Arial ", DEFAULT_PITCH, "DejaVu Sans"},
        {"", FF_ROMAN, "Liberation Serif"},
        {"", FF_SWISS | VARIABLE_PITCH, "Liberation Sans"},
        {"", FF_MODERN, "Liberation Mono"},
        {"", FF_DONTCARE, "DejaVu Sans"},
    };
    // Each row is checked twice, through the alias lookup and through a font the engine really
    // creates, so the two cannot drift apart. Names match whatever their case but must match in
    // full: "Arial " with its trailing space goes to the fallback, DejaVu Sans. For an empty name
    // the family bits choose, so FF_ROMAN gives Liberation Serif and FF_DONTCARE the fallback.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        EXPECT_EQ(ResolveFontFamily(c.face, c.family_bits), c.family);
        LogFont lf = Request(c.face, -12);
        lf.lfPitchAndFamily = c.family_bits;
        FontHandle font = SystemEngine().Create(lf);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->FamilyName(), c.family);
    }
}

TEST(FontEngine, EnumFamiliesListsTheWindowsNamesAndTheirFamiliesOnce) {
    const std::vector<std::string> families = SystemEngine().EnumFamilies();
    // The order matters to the next check as well: adjacent_find sees only neighbouring
    // duplicates, and sorting is what makes equal names neighbours.
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
    EXPECT_EQ(std::adjacent_find(families.begin(), families.end()), families.end());
    for (const char* name : {"Arial", "Times New Roman", "Courier New", "MS Sans Serif", "Liberation Sans",
                             "Liberation Serif", "Liberation Mono", "DejaVu Sans"})
        EXPECT_NE(std::find(families.begin(), families.end(), name), families.end()) << name;
    // Families the table does not honour are not offered.
    EXPECT_EQ(std::find(families.begin(), families.end(), "DejaVu Sans Condensed"), families.end());
}

TEST(FontEngine, EnumFamiliesOnlyOffersNamesWhoseFamilyHasAFace) {
    // With a single Liberation Mono face, only that family and the aliases leading to it may
    // appear. "Arial" is left out because its target, Liberation Sans, has no face here.
    FreeTypeFontEngine engine({{"Liberation Mono", false, false, "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf", {}}});
    EXPECT_EQ(engine.EnumFamilies(), (std::vector<std::string>{"Courier", "Courier New", "Liberation Mono"}));
}

TEST(FontMetrics, AreSaneForTwoFontsAtTwoSizes) {
    for (const char* face : {"Arial", "Times New Roman"}) {
        // Reset for each face, so that the doubling check compares two sizes of the same face.
        int32_t previous_height = 0;
        for (int32_t size : {12, 24}) {
            SCOPED_TRACE(std::string(face) + " " + std::to_string(size));
            // A negative height asks for the character height without internal leading. That is
            // why the cell height may exceed the size, and why the leading is exactly the
            // difference.
            FontHandle font = Make(face, -size);
            ASSERT_NE(font, nullptr);
            const FontMetrics& m = font->Metrics();
            EXPECT_GT(m.ascent, size / 2);
            EXPECT_GT(m.descent, 0);
            EXPECT_LT(m.descent, m.ascent);
            EXPECT_EQ(m.height, m.ascent + m.descent);
            EXPECT_GE(m.height, size);
            EXPECT_LE(m.height, size * 3 / 2);
            EXPECT_EQ(m.internal_leading, m.height - size);
            EXPECT_GT(m.ave_char_width, size / 4);
            EXPECT_LT(m.ave_char_width, size);
            // Skipped at size 12, which has nothing to compare with. At 24 the height may miss the
            // double by 2, since ascent and descent are whole pixels at each size.
            if (previous_height) {
                EXPECT_NEAR(m.height, 2 * previous_height, 2);
            }
            previous_height = m.height;
            // Capital H: its ink stands on the baseline and reaches up to
            // about 0.7 of the character height.
            Surface s = Render(*font, "H", 100, 80);
            const RECT ink = InkBox(s.View(), 0xFFFFFF);
            EXPECT_NEAR(ink.bottom, 4 + m.ascent, 1);
            // At size 12 this accepts 8.64 plus or minus 1.2, so 8 or 9 rows of ink; at size 24 it
            // accepts 15 to 19.
            EXPECT_NEAR(ink.bottom - ink.top, size * 0.72, size * 0.1);
        }
    }
}

TEST(FontMetrics, PositiveHeightIsTheCellHeightAndZeroIsTwelvePixels) {
    for (const char* face : {"Arial", "Times New Roman", "Courier New"})
        for (int32_t cell : {11, 16, 33}) {
            FontHandle font = Make(face, cell);
            ASSERT_NE(font, nullptr);
            // The engine has to find a character size whose whole cell comes out at the requested
            // height. Rounding to whole pixels can miss it by one.
            EXPECT_NEAR(font->Metrics().height, cell, 1) << face << " " << cell;
        }
    EXPECT_EQ(Make("Arial", 0)->Metrics().height, Make("Arial", -12)->Metrics().height);
}

TEST(FontMeasure, WidthsAddUpAndTheEmptyTextHasNoWidth) {
    for (const char* face : {"Arial", "Times New Roman", "Courier New"}) {
        SCOPED_TRACE(face);
        FontHandle font = Make(face, -14);
        ASSERT_NE(font, nullptr);
        // Empty text still has the height of a line, so a caller can lay out blank lines from the
        // measured size.
        EXPECT_EQ(font->Measure(""), (SIZE{0, font->Metrics().height}));
        const std::string text = "Filter Cutoff 1200 Hz, Q=0.7 \xE9\xFC";
        int32_t sum = 0;
        // Each byte is one character in this encoding, so a one-byte view is a complete text even
        // for the accented letters at the end.
        for (char c : text) sum += font->Measure(std::string_view(&c, 1)).cx;
        // Equality holds only if advances are whole pixels and no kerning is applied between
        // neighbours. Code that measures a text piece by piece gets the same width as for the
        // whole; adding kerning would break this.
        EXPECT_EQ(font->Measure(text).cx, sum);
        EXPECT_EQ(font->Measure(text).cy, font->Metrics().height);
        EXPECT_EQ(font->Measure("ab").cx + font->Measure("cd").cx, font->Measure("abcd").cx);
    }
    FontHandle arial = Make("Arial", -14), courier = Make("Courier New", -14);
    EXPECT_LT(arial->Measure("iiii").cx, arial->Measure("WWWW").cx);
    EXPECT_EQ(courier->Measure("iiii").cx, courier->Measure("WWWW").cx);
    // Doubling the size need not double the width exactly, because each advance is rounded, so the
    // check asks only for more than one and a half times.
    EXPECT_GT(Make("Arial", -28)->Measure("Volume").cx, arial->Measure("Volume").cx * 3 / 2);
}

TEST(FontStyles, BoldItalicAndUnderlineChangeTheInk) {
    FontHandle plain = Make("Arial", -16), bold = Make("Arial", -16, FW_BOLD);
    // The arguments after the height are weight, italic and underline. FW_DONTCARE yields the
    // regular weight, which leaves one style changed at a time.
    FontHandle italic = Make("Arial", -16, FW_DONTCARE, true), underline = Make("Arial", -16, FW_DONTCARE, false, true);
    FontHandle light = Make("Arial", -16, FW_LIGHT);
    EXPECT_GT(bold->Measure("Resonance").cx, plain->Measure("Resonance").cx);
    Surface p = Render(*plain, "Resonance"), b = Render(*bold, "Resonance"), i = Render(*italic, "Resonance");
    Surface u = Render(*underline, "Resonance"), l = Render(*light, "Resonance");
    EXPECT_NE(p.Pixels(), b.Pixels());
    EXPECT_NE(p.Pixels(), i.Pixels());
    EXPECT_EQ(p.Pixels(), l.Pixels());  // no light face: the regular one
    // The underline runs the run's width below the baseline.
    const RECT plain_ink = InkBox(p.View(), 0xFFFFFF), under_ink = InkBox(u.View(), 0xFFFFFF);
    // "Resonance" has no descenders, so ink this far below the baseline can only be the underline.
    // It must also stay inside the cell, or it would run into the next line.
    EXPECT_GT(under_ink.bottom, 4 + plain->Metrics().ascent);
    EXPECT_LE(under_ink.bottom, 4 + plain->Metrics().height);
    EXPECT_EQ(under_ink.left, 4);
    EXPECT_EQ(under_ink.right, 4 + plain->Measure("Resonance").cx);
    // An unchanged top shows that underlining did not shift the letters.
    EXPECT_EQ(under_ink.top, plain_ink.top);
    // Every style of the fallback family can be created.
    for (int32_t weight : {FW_DONTCARE, FW_BOLD})
        for (bool it : {false, true}) EXPECT_NE(Make("No Such Face", -12, weight, it), nullptr);
}

TEST(FontStyles, MissingBoldAndItalicFacesAreSynthesised) {
    // The engine knows only the regular face, so bold and italic have to be made from its
    // outlines.
    FreeTypeFontEngine engine({{"Liberation Sans", false, false, kLiberationSans, {}}});
    FontHandle plain = engine.Create(Request("Arial", -16));
    FontHandle bold = engine.Create(Request("Arial", -16, FW_BOLD));
    FontHandle italic = engine.Create(Request("Arial", -16, FW_NORMAL, true));
    ASSERT_TRUE(plain && bold && italic);
    // Synthetic bold also widens the advance, so that thickened letters do not collide. The slant
    // leaves advances alone, and italic text measures the same as plain.
    EXPECT_GT(bold->Measure("Sustain").cx, plain->Measure("Sustain").cx);
    EXPECT_EQ(italic->Measure("Sustain").cx, plain->Measure("Sustain").cx);
    // The letter "l" is a single stem in this face, which makes the width of its ink a direct
    // measure of the stem's thickness or slant.
    Surface p = Render(*plain, "l"), b = Render(*bold, "l"), i = Render(*italic, "l");
    const RECT pi = InkBox(p.View(), 0xFFFFFF), bi = InkBox(b.View(), 0xFFFFFF), ii = InkBox(i.View(), 0xFFFFFF);
    EXPECT_GT(bi.right - bi.left, pi.right - pi.left);  // a thicker stem
    EXPECT_GT(ii.right - ii.left, pi.right - pi.left);  // a slanted stem
    // The slant pivots on the baseline, so the foot of the stem stays on the same row.
    EXPECT_EQ(ii.bottom, pi.bottom);
}

TEST(FontEngine, MissingOrDamagedFacesFallBackAndNeverCrash) {
    const std::vector<unsigned char> good = ReadFile(kLiberationSans);
    // Stops the test when the font is absent or too small; the slices and offsets below need well
    // over 1000 bytes.
    ASSERT_GT(good.size(), 100000u);
    std::vector<unsigned char> flipped = good;
    // The fixed seed makes the damage the same on every run, so a failure can be reproduced.
    uint32_t seed = 12345;
    for (size_t k = 0; k < 2000; ++k) {
        seed = seed * 1664525u + 1013904223u;
        // Offsets start at 1000, which keeps the table directory at the front intact and lets the
        // damage reach the tables behind it. The product wraps modulo 2^32, and its top byte
        // serves as the XOR mask; a mask of 0 leaves that byte as it was.
        flipped[1000 + seed % (flipped.size() - 1000)] ^= static_cast<unsigned char>(seed >> 24);
    }
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* path;
    } cases[] = {
        {"a missing file", {}, "/nonexistent/LiberationSans-Regular.ttf"},
        {"garbage bytes", std::vector<unsigned char>(4096, 0xA5), ""},
        {"the first 1000 bytes", std::vector<unsigned char>(good.begin(), good.begin() + 1000), ""},
        {"the first half", std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2), ""},
        {"2000 bytes flipped", flipped, ""},
        {"a directory", {}, "/usr/share/fonts"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // "Arial" resolves to Liberation Sans, so the damaged source is the first choice and
        // DejaVu Sans is the intact fallback.
        FreeTypeFontEngine engine({{"Liberation Sans", false, false, c.path, c.bytes},
                                   {"DejaVu Sans", false, false, kDejaVuSans, {}}});
        FontHandle font = engine.Create(Request("Arial", -14));
        ASSERT_NE(font, nullptr);
        // Whichever face it got, it measures and draws inside its surface.
        const std::string text = "Any text \x80\x9F\xFF";
        Surface s = Render(*font, text);
        EXPECT_GE(font->Measure(text).cx, 0);
        RECT r{0, 0, 200, 60};
        DrawText(font.get(), {s.View(), {0, 0, 200, 60}, {}, 0}, text, r, DT_WORDBREAK);
        // Only these four sources are certain not to load, so only they have a known outcome. The
        // half file and the flipped one may still open as a face, and for them it is enough that
        // measuring and drawing work.
        if (std::string(c.what) == "a missing file" || std::string(c.what) == "garbage bytes" ||
            std::string(c.what) == "a directory" || std::string(c.what) == "the first 1000 bytes") {
            EXPECT_EQ(font->FamilyName(), "DejaVu Sans");
        }
    }
}

TEST(FontEngine, NoLoadableFaceAtAllIsRefusedAndANullFontDrawsNothing) {
    // The fallback family is broken too, one source by its path and the other by its bytes, so
    // Create has nothing left to return but null.
    FreeTypeFontEngine engine({{"DejaVu Sans", false, false, "/nonexistent.ttf", {}},
                               {"Liberation Sans", false, false, "", std::vector<unsigned char>(64, 0)}});
    EXPECT_EQ(engine.Create(Request("Arial", -12)), nullptr);
    EXPECT_EQ(engine.Create(Request("Unknown", -12)), nullptr);
    FreeTypeFontEngine empty(std::vector<FontFaceSource>{});
    EXPECT_EQ(empty.Create(Request("Arial", -12)), nullptr);
    EXPECT_TRUE(empty.EnumFamilies().empty());

    Surface s(20, 20, false, 0x123456);
    RECT r{0, 0, 20, 20};
    // DT_CALCRECT would normally resize the rectangle; with no font it stays as it was and the
    // returned height is 0.
    EXPECT_EQ(DrawText(nullptr, {s.View(), r, {}, 0}, "text", r, DT_CALCRECT), 0);
    EXPECT_EQ(r, (RECT{0, 0, 20, 20}));
    TextOut(nullptr, {s.View(), r, {}, 0}, 0, 0, TA_LEFT, "text");
    // All 400 pixels of the 20 by 20 surface keep the background colour.
    EXPECT_EQ(s.Pixels(), std::vector<uint32_t>(400, 0x123456));
}

TEST(FontEngine, FontsOutliveTheirEngine) {
    FontHandle font;
    std::vector<uint32_t> before;
    {
        // The engine is destroyed at the end of this block while the font lives on, so the font
        // itself must keep the face and its in-memory bytes alive.
        FreeTypeFontEngine engine({{"Liberation Sans", false, false, "", ReadFile(kLiberationSans)}});
        font = engine.Create(Request("Arial", -15));
        ASSERT_NE(font, nullptr);
        before = Render(*font, "Aa").Pixels();
    }
    EXPECT_EQ(Render(*font, "Aa").Pixels(), before);
    // These letters were not drawn while the engine existed, so cached glyphs cannot satisfy the
    // check: the face itself must still be usable. The result must also match the system engine's
    // font.
    EXPECT_EQ(Render(*font, "Zz\xE9").Pixels(), Render(*Make("Arial", -15), "Zz\xE9").Pixels());
}

TEST(FontEngine, HostileRequestsAreClampedNotTrusted) {
    LogFont unterminated = Request("", -12);
    // Fills the whole field and leaves no terminating zero, so reading the name must stop at the
    // field's 32 characters.
    std::memset(unterminated.lfFaceName, 'A', sizeof unterminated.lfFaceName);
    EXPECT_EQ(unterminated.FaceName(), std::string(32, 'A'));
    EXPECT_EQ(SystemEngine().Create(unterminated)->FamilyName(), "DejaVu Sans");

    LogFont long_name;
    long_name.SetFaceName(std::string(100, 'x'));
    // One of the 32 places is kept for the terminating zero.
    EXPECT_EQ(long_name.FaceName().size(), 31u);

    // INT32_MIN has no positive counterpart in 32 bits, so the height cannot simply be negated
    // before it is clamped.
    for (int32_t height : {INT32_MIN, -100000, -1, 1, 100000, INT32_MAX}) {
        SCOPED_TRACE(height);
        FontHandle font = Make("Arial", height);
        ASSERT_NE(font, nullptr);
        EXPECT_GE(font->Metrics().height, 1);
        // The limit applies to the character size, and the cell is taller than that, hence the
        // factor of 2.
        EXPECT_LE(font->Metrics().height, 2 * FreeTypeFontEngine::kMaxPixelSize);
        // The largest glyphs are far bigger than this 40 by 30 surface, so drawing must clip them.
        Surface s = Render(*font, "W@", 40, 30);
        (void)s;
    }
    // Glyphs too large for the cache are rendered again for each run, with
    // the same pixels each time.
    FontHandle huge = Make("Arial", -400);  // "W" is about 380 x 290 pixels
    Surface a(800, 400, false, 0xFFFFFF), b(800, 400, false, 0xFFFFFF);
    for (Surface* s : {&a, &b})
        TextOut(huge.get(), {s->View(), {0, 0, 800, 400}, {}, 0}, 10, 350, TA_BASELINE, "WW");
    const RECT ink = InkBox(a.View(), 0xFFFFFF);
    // Two letters of about 380 pixels give roughly 760, so a missing or cut-off second "W" would
    // fail here.
    EXPECT_GT(ink.right - ink.left, 700);
    EXPECT_GT(ink.bottom - ink.top, 250);
    EXPECT_EQ(a.Pixels(), b.Pixels());
}

}  // namespace
