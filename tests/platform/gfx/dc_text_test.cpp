// Text through the device context: fonts, alignments, background modes,
// ExtTextOut's options, clipping and the viewport origin.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/font/text_layout.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/rect.h"
#include "tests/platform/gfx/support/golden.h"

namespace {

// Each test draws text into small in-memory bitmaps and reads the pixels back. The result is held
// against a rectangle worked out by hand, a second canvas that reaches the same picture by another
// route, or a stored golden image. TextCanvas prepares the bitmap, context and font; its Ink
// method reduces a picture to its bounding box for geometry checks, while Pixels yields the whole
// picture for equality checks. Canvases are built fresh wherever two drawings are compared,
// because context state and ink both accumulate.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kBack = RGB(200, 230, 255);
// White reads the same in either channel order, so it can be written directly; kBack differs
// between COLORREF and pixel order and goes through PixelFromColorref.
constexpr uint32_t kWhitePixel = 0xFFFFFFu;

// A negative height asks for a character height, without internal leading, so -20 gives a cell
// usually taller than 20 pixels.
LOGFONT Request(const char* face, int32_t height, int32_t weight = FW_DONTCARE, bool italic = false) {
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic ? 1 : 0;
    lf.SetFaceName(face);
    return lf;
}

// A white DIB section of the given depth selected into a memory context,
// with a font selected.
struct TextCanvas {
    CBitmap bitmap;
    CDC dc;
    CFont font;
    TextCanvas(int w, int h, int bpp = 32, const LOGFONT& lf = Request("Arial", -14)) {
        // The negative height makes the section top-down, with row 0 at the top.
        EXPECT_TRUE(bitmap.CreateDIBSection(w, -h, bpp));
        dc.CreateCompatibleDC();
        dc.SelectObject(&bitmap);
        // The fill must follow the selection of the bitmap, since it paints whatever bitmap the
        // context holds; Ink relies on this white ground.
        dc.FillSolidRect(0, 0, w, h, kWhite);
        EXPECT_TRUE(font.CreateFontIndirect(&lf));
        dc.SelectObject(&font);
        dc.SetTextColor(kBlack);
    }
    // The rectangle round every pixel that is not `background`.
    RECT Ink(uint32_t background = kWhitePixel) {
        const PixelTarget t = bitmap.Target();
        // The box starts inside out, so the first differing pixel sets all four edges. Right and
        // bottom are kept one past the pixel: a lone pixel at (5, 6) gives {5, 6, 6, 7}.
        RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (int y = 0; y < t.height; ++y)
            for (int x = 0; x < t.width; ++x)
                if (t.Get(x, y) != background) {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x + 1);
                    box.bottom = std::max(box.bottom, y + 1);
                }
        // With no differing pixel left is still INT32_MAX and right INT32_MIN, so a blank canvas
        // yields the all-zero rectangle that tests compare with RECT{}.
        return box.left > box.right ? RECT{} : box;
    }
    // Row by row from the top, so two canvases of equal size compare position by position.
    std::vector<uint32_t> Pixels() {
        const PixelTarget t = bitmap.Target();
        std::vector<uint32_t> out;
        for (int y = 0; y < t.height; ++y)
            for (int x = 0; x < t.width; ++x) out.push_back(t.Get(x, y));
        return out;
    }
    uint32_t At(int x, int y) { return bitmap.Target().Get(x, y); }
};

// Shared edges count as inside. A blank canvas fails against a rectangle that starts right of 0:
// {0, 0, 0, 0} in {30, 0, 60, 30} fails on the left edge.
bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

TEST(DcTextGolden, TextInTwoFontsAndThreeAlignments) {
    constexpr int W = 180, H = 100;
    TextCanvas c(W, H);
    const COLORREF guide = RGB(255, 160, 160);
    // Vertical guides at the three reference points.
    for (int x : {6, W / 2, W - 6}) c.dc.FillSolidRect(x, 0, 1, H, guide);

    CFont serif;
    const LOGFONT serifRequest = Request("Times New Roman", -16, FW_BOLD);
    ASSERT_TRUE(serif.CreateFontIndirect(&serifRequest));
    // Transparent mode keeps the guides visible behind the glyphs, so the image shows where each
    // text lies relative to its reference point.
    c.dc.SetBkMode(TRANSPARENT);

    struct Row {
        CFont* font;
        UINT vertical;
        int y;
        COLORREF colour;
    };
    const Row rows[] = {
        {&c.font, TA_TOP, 4, kBlack},
        {&serif, TA_BASELINE, 42, RGB(0, 0, 160)},
        {&c.font, TA_BOTTOM, 64, RGB(0, 120, 0)},
    };
    // The horizontal guide goes down before the text at the same y. Text then hangs below it,
    // stands on it or ends above it for the top, baseline and bottom rows, while x is 6, 90 and
    // 174 for left, centre and right.
    for (const Row& row : rows) {
        c.dc.FillSolidRect(0, row.y, W, 1, guide);
        c.dc.SelectObject(row.font);
        c.dc.SetTextColor(row.colour);
        c.dc.SetTextAlign(TA_LEFT | row.vertical);
        c.dc.TextOut(6, row.y, "Left");
        c.dc.SetTextAlign(TA_CENTER | row.vertical);
        c.dc.TextOut(W / 2, row.y, "Mid");
        c.dc.SetTextAlign(TA_RIGHT | row.vertical);
        c.dc.TextOut(W - 6, row.y, "Right");
    }
    // The opaque background mode and DrawText's centring in the same image.
    c.dc.SelectObject(&serif);
    c.dc.SetTextColor(kBlack);
    c.dc.SetBkMode(OPAQUE);
    c.dc.SetBkColor(kBack);
    c.dc.SetTextAlign(TA_LEFT | TA_TOP);
    c.dc.TextOut(6, 72, "Opaque");
    RECT box{96, 70, W - 4, H - 4};
    c.dc.SetBkMode(TRANSPARENT);
    CBrush frame(RGB(128, 128, 128));
    c.dc.FrameRect(&box, &frame);
    c.dc.DrawText("Boxed", &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);

    EXPECT_TRUE(MatchesGolden(c.bitmap.Target().View(), "dc_text"));
}

TEST(DcText, OpaqueOptionFillsTheRectangleEvenForAnEmptyText) {
    for (int mode : {OPAQUE, TRANSPARENT}) {
        SCOPED_TRACE(mode);
        TextCanvas c(40, 30);
        c.dc.SetBkMode(mode);
        c.dc.SetBkColor(kBack);
        const RECT r{5, 6, 25, 16};
        EXPECT_TRUE(c.dc.ExtTextOut(0, 0, ETO_CLIPPED | ETO_OPAQUE, &r, ""));
        EXPECT_EQ(c.Ink(), r);
        EXPECT_EQ(c.At(5, 6), PixelFromColorref(kBack));
        // Right and bottom are exclusive, so the last filled pixel of {5, 6, 25, 16} is (24, 15).
        EXPECT_EQ(c.At(24, 15), PixelFromColorref(kBack));
    }
    // Clipped only, or opaque without a rectangle: nothing to fill.
    TextCanvas c(40, 30);
    const RECT r{5, 6, 25, 16};
    c.dc.SetBkColor(kBack);
    c.dc.ExtTextOut(0, 0, ETO_CLIPPED, &r, "");
    c.dc.ExtTextOut(0, 0, ETO_OPAQUE, nullptr, "");
    // Both calls drew on the same canvas, so one blank result covers both.
    EXPECT_EQ(c.Ink(), RECT{});
}

TEST(DcText, OpaqueFillStaysInsideTheClipRectangle) {
    TextCanvas c(40, 30);
    c.dc.SetBkColor(kBack);
    c.dc.IntersectClipRect(10, 10, 20, 20);
    const RECT r{0, 0, 40, 30};
    c.dc.ExtTextOut(0, 0, ETO_OPAQUE, &r, "");
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(c.Ink(), (RECT{10, 10, 20, 20}));
}

TEST(DcText, OpaqueBackgroundModeFillsTheTextCell) {
    TextCanvas c(80, 30);
    c.dc.SetBkColor(kBack);
    c.dc.SetBkMode(OPAQUE);
    c.dc.TextOut(10, 5, "Hello");
    const SIZE extent = c.dc.GetTextExtent("Hello");
    // With the default top-left alignment the reference point is the corner of the cell, so adding
    // the measured extent gives its far corner.
    const RECT cell{10, 5, 10 + extent.cx, 5 + extent.cy};
    EXPECT_EQ(c.Ink(), cell);
    EXPECT_EQ(c.At(cell.left, cell.top), PixelFromColorref(kBack));
    EXPECT_EQ(c.At(cell.right - 1, cell.bottom - 1), PixelFromColorref(kBack));

    // Transparent: only ink, inside the same cell, and the background
    // colour appears nowhere.
    TextCanvas t(80, 30);
    t.dc.SetBkColor(kBack);
    t.dc.SetBkMode(TRANSPARENT);
    t.dc.TextOut(10, 5, "Hello");
    EXPECT_TRUE(Inside(t.Ink(), cell));
    EXPECT_NE(t.Ink(), RECT{});
    const std::vector<uint32_t> px = t.Pixels();
    EXPECT_EQ(std::count(px.begin(), px.end(), PixelFromColorref(kBack)), 0);
}

TEST(DcText, TextIsCutToTheClipRectangleAndToAClippedRectangle) {
    // Without a clip the text reaches across the middle column.
    TextCanvas whole(100, 30);
    whole.dc.TextOut(2, 2, "MMMMMMMM");
    // These two checks establish that the text crosses both edges of the strip from 30 to 60;
    // otherwise the clipping comparisons below would prove little.
    ASSERT_LT(whole.Ink().left, 30);
    ASSERT_GT(whole.Ink().right, 60);

    const RECT keep{30, 0, 60, 30};
    TextCanvas clipped(100, 30);
    clipped.dc.IntersectClipRect(&keep);
    clipped.dc.TextOut(2, 2, "MMMMMMMM");
    EXPECT_TRUE(Inside(clipped.Ink(), keep));
    // Inside the clip the pixels are those of the unclipped text.
    for (int y = 0; y < 30; ++y)
        for (int x = keep.left; x < keep.right; ++x) ASSERT_EQ(clipped.At(x, y), whole.At(x, y)) << x << "," << y;

    TextCanvas cut(100, 30);
    cut.dc.ExtTextOut(2, 2, ETO_CLIPPED, &keep, "MMMMMMMM");
    // The rectangle passed with ETO_CLIPPED must cut exactly as the context's own clip does, and
    // that result has already been matched to the unclipped text.
    EXPECT_EQ(cut.Pixels(), clipped.Pixels());
}

TEST(DcText, ViewportOriginMovesTextFillsAndClips) {
    TextCanvas plain(100, 40);
    plain.dc.SetBkColor(kBack);
    plain.dc.IntersectClipRect(20, 10, 70, 30);
    const RECT r{20, 10, 90, 26};
    plain.dc.ExtTextOut(25, 12, ETO_OPAQUE | ETO_CLIPPED, &r, "Shifted");
    RECT dr{20, 10, 90, 10};
    // The rectangle has no height, so DT_NOCLIP is needed for the text to appear at all.
    plain.dc.DrawText("Drawn", &dr, DT_NOCLIP | DT_SINGLELINE);

    TextCanvas moved(100, 40);
    moved.dc.SetBkColor(kBack);
    // The origin is set before the clip so that the clip is given in shifted coordinates: {0, 0,
    // 50, 20} lands on {20, 10, 70, 30}, and the text at (5, 2) lands on (25, 12), as in the plain
    // canvas.
    moved.dc.SetViewportOrg(20, 10);
    moved.dc.IntersectClipRect(0, 0, 50, 20);
    const RECT lr{0, 0, 70, 16};
    moved.dc.ExtTextOut(5, 2, ETO_OPAQUE | ETO_CLIPPED, &lr, "Shifted");
    RECT ldr{0, 0, 70, 0};
    moved.dc.DrawText("Drawn", &ldr, DT_NOCLIP | DT_SINGLELINE);

    // Rules out two blank canvases passing as equal.
    EXPECT_NE(plain.Ink(), RECT{});
    EXPECT_EQ(moved.Pixels(), plain.Pixels());
}

TEST(DcText, UpdateCpDrawsAtTheCurrentPositionAndMovesItByTheWidth) {
    struct Case {
        UINT align;
        int32_t expectX;  // current x afterwards, from 50
    };
    TextCanvas c(120, 30);
    const int32_t w = c.dc.GetTextExtent("abc").cx;
    ASSERT_GT(w, 0);
    // Left-aligned text advances the position to its right end, right-aligned text moves it back
    // to its left end, and centred text leaves it at 50.
    const Case cases[] = {{TA_LEFT, 50 + w}, {TA_RIGHT, 50 - w}, {TA_CENTER, 50}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.align);
        TextCanvas a(120, 30), b(120, 30);
        a.dc.SetTextAlign(k.align | TA_UPDATECP);
        a.dc.MoveTo(50, 7);
        // TA_UPDATECP makes the call ignore its own (0, 0) and draw from (50, 7), which is why the
        // other canvas passes that point explicitly.
        a.dc.TextOut(0, 0, "abc");
        EXPECT_EQ(a.dc.GetCurrentPosition().x, k.expectX);
        EXPECT_EQ(a.dc.GetCurrentPosition().y, 7);
        b.dc.SetTextAlign(k.align);
        b.dc.TextOut(50, 7, "abc");
        EXPECT_EQ(a.Pixels(), b.Pixels());
        EXPECT_EQ(b.dc.GetCurrentPosition().x, 0);  // without the flag it stays
    }
}

TEST(DcText, MeasuresWithTheSelectedFontOrTheDefaultOne) {
    TextCanvas c(10, 10, 32, Request("Arial", -20));
    const FontHandle& font = c.font.Handle();
    EXPECT_EQ(c.dc.GetTextExtent("Wavequill"), font->Measure("Wavequill"));
    EXPECT_EQ(c.dc.GetTextExtent("Wavequill", 4), font->Measure("Wave"));
    CString cs("Wave");
    EXPECT_EQ(c.dc.GetTextExtent(cs), font->Measure("Wave"));
    EXPECT_EQ(c.dc.GetTextExtent("").cx, 0);
    TEXTMETRIC tm;
    ASSERT_TRUE(c.dc.GetTextMetrics(&tm));
    EXPECT_EQ(tm.tmHeight, font->Metrics().height);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    // The request was for -20, so the cell without its internal leading must be 20.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20);
    EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
    // The request left the weight at FW_DONTCARE, which is reported as normal.
    EXPECT_EQ(tm.tmWeight, FW_NORMAL);

    // A context without a font measures with the default one.
    CDC bare;
    EXPECT_GT(bare.GetTextExtent("M").cx, 0);
    EXPECT_GT(bare.GetTextExtent("M").cy, 0);

    // Saved and restored with the rest of the state.
    CFont big;
    const LOGFONT lf = Request("Arial", -40);
    ASSERT_TRUE(big.CreateFontIndirect(&lf));
    const int saved = c.dc.SaveDC();
    // SelectObject hands back the font that was selected before.
    EXPECT_EQ(c.dc.SelectObject(&big), &c.font);
    EXPECT_GT(c.dc.GetTextExtent("M").cy, font->Measure("M").cy);
    c.dc.RestoreDC(saved);
    EXPECT_EQ(c.dc.GetCurrentFont(), &c.font);
}

TEST(DcText, FontsKeepTheirRequestAndRefuseANullOne) {
    CFont f;
    EXPECT_FALSE(f.CreateFontIndirect(nullptr));
    EXPECT_TRUE(f.IsNull());
    LOGFONT out;
    // A font that was never created reports 0 bytes; a created one reports the size of the
    // structure.
    EXPECT_EQ(f.GetLogFont(&out), 0);
    const LOGFONT lf = Request("Courier New", -11, FW_BOLD, true);
    ASSERT_TRUE(f.CreateFontIndirect(&lf));
    EXPECT_EQ(f.GetLogFont(&out), int(sizeof(LOGFONT)));
    EXPECT_EQ(out.FaceName(), "Courier New");
    EXPECT_EQ(out.lfHeight, -11);
    EXPECT_EQ(out.lfWeight, FW_BOLD);
    EXPECT_EQ(out.lfItalic, 1);
    // Every font comes from the one engine of the process.
    EXPECT_EQ(&ProcessFontEngine(), &ProcessFontEngine());
}

TEST(DcText, DrawTextCalcRectAndDepthsOtherThan32Bits) {
    TextCanvas c(120, 60);
    // The width of 50 is the limit for wrapping; the height starts at zero and is filled in by
    // DT_CALCRECT.
    RECT r{10, 10, 60, 10};
    const int h = c.dc.DrawText("one two three four", &r, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 10);
    EXPECT_LE(r.right, 60);
    EXPECT_EQ(h, r.bottom - r.top);
    EXPECT_GT(h, c.dc.GetTextExtent("x").cy);  // wrapped onto several lines
    EXPECT_EQ(c.Ink(), RECT{});                 // nothing drawn

    // A 24-bit section gets the same pixels as a 32-bit one, and a
    // monochrome bitmap gets the text where the grey is darker than half.
    auto draw = [](CDC& dc) {
        dc.SetBkColor(kBack);
        const RECT box{4, 4, 116, 56};
        dc.ExtTextOut(6, 6, ETO_OPAQUE, &box, "Depth");
        RECT dr{4, 30, 116, 56};
        dc.DrawText("Drawn & wrapped text", &dr, DT_WORDBREAK | DT_CENTER);
    };
    TextCanvas c32(120, 60, 32), c24(120, 60, 24);
    draw(c32.dc);
    draw(c24.dc);
    // The comparison uses colour values read through Get, so the different storage layouts do not
    // matter.
    EXPECT_EQ(c24.Pixels(), c32.Pixels());

    CBitmap mono;
    ASSERT_TRUE(mono.CreateBitmap(120, 60, 1, 1, nullptr));
    CDC mdc;
    mdc.SelectObject(&mono);
    mdc.FillSolidRect(0, 0, 120, 60, kWhite);
    mdc.SelectObject(&c32.font);
    mdc.SetBkMode(TRANSPARENT);
    mdc.TextOut(6, 6, "Depth");
    const PixelTarget mt = mono.Target();
    int black = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x)
            if (mt.Get(x, y) == 0) {
                ++black;
                const uint32_t grey = c32.At(x, y);  // the same text drawn in colour
                // The three channels sum to at most 765, so below 383 means darker than half; the
                // kBack ground sums to 685 and cannot pass. The check runs one way only, because
                // the colour canvas also holds the second, wrapped text.
                EXPECT_LT((grey & 0xFF) + ((grey >> 8) & 0xFF) + ((grey >> 16) & 0xFF), 383u) << x << "," << y;
            }
    // Without any black pixel the loop above would have checked nothing.
    EXPECT_GT(black, 0);
}

}  // namespace
