/*
 * Places text in rectangles or at a point and paints it, relying on the font for widths, metrics
 * and glyph runs. DrawText passes its text to LayoutDrawText, which removes prefixes, breaks lines
 * through BreakLines and gives each line a cell; DrawLayout then paints those cells. TextOut does
 * no breaking and positions one run. Layout stays in logical coordinates, and the target's origin
 * is added only where a clip, background or underline is needed in surface pixels. No state is
 * kept between calls.
 */
#include "platform/font/text_layout.h"

#include <algorithm>
#include <cstdint>

namespace {

// Sums of 32-bit coordinates are formed in 64 bits and saturate here, so an extreme position
// sticks at the limit instead of wrapping to the opposite side.
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    // Rectangles that don't overlap would give inverted edges, such as left 20 and right 10; they
    // collapse to the all-zero rectangle, which clips everything away.
    if (r.left >= r.right || r.top >= r.bottom) r = {};
    return r;
}

// A logical rectangle in surface pixels.
RECT ToSurface(const RECT& r, POINT origin) {
    return {Clamp32(int64_t(r.left) + origin.x), Clamp32(int64_t(r.top) + origin.y),
            Clamp32(int64_t(r.right) + origin.x), Clamp32(int64_t(r.bottom) + origin.y)};
}

// Fills `r` (surface pixels) with the target's colour within its clip.
void FillClipped(const TextTarget& t, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    const SurfaceView& s = t.surface;
    if (s.Empty()) return;
    // The bounds are cut to both the clip and the surface before any row is touched, since the
    // loops write without further checks. A rectangle wholly outside leaves x1 <= x0 or y1 <= y0,
    // and nothing is written.
    const int64_t x0 = std::max({left, int64_t(t.clip.left), int64_t(0)});
    const int64_t x1 = std::min({right, int64_t(t.clip.right), int64_t(s.width)});
    const int64_t y0 = std::max({top, int64_t(t.clip.top), int64_t(0)});
    const int64_t y1 = std::min({bottom, int64_t(t.clip.bottom), int64_t(s.height)});
    const uint32_t pixel = PixelFromColorref(t.colour);
    for (int64_t y = y0; y < y1; ++y) {
        uint32_t* row = s.Row(static_cast<int32_t>(y));
        for (int64_t x = x0; x < x1; ++x) row[x] = pixel;
    }
}

// Greedy word wrapping of one paragraph (no line ends inside) that starts
// at `base` in the whole text. Widths add up character by character, so
// each line's width grows by the pieces added: linear in the text.
void WrapParagraph(const Font& font, std::string_view para, size_t base, int32_t width, std::vector<TextLine>& out) {
    size_t start = 0;  // first character of the current line
    while (true) {
        // Grow the line word by word while it still fits.
        size_t end = start;  // end of the last word that fits
        // With 10-pixel characters and width 50, "aaa bbb" takes "aaa" (30), then " bbb" would
        // reach 70, so the line ends after "aaa" and the next starts at offset 4.
        int64_t end_width = 0;
        bool first = true;
        while (end < para.size()) {
            size_t word_end = end;
            while (word_end < para.size() && para[word_end] == ' ') ++word_end;  // blanks before the word
            while (word_end < para.size() && para[word_end] != ' ') ++word_end;
            const int64_t w = end_width + font.Measure(para.substr(end, word_end - end)).cx;
            // The first word is accepted whatever its width. Each pass therefore consumes
            // something, and the outer loop ends even for a zero or negative width.
            if (!first && w > width) break;
            end = word_end;
            end_width = w;
            first = false;
        }
        std::string_view line = para.substr(start, end - start);
        while (!line.empty() && line.back() == ' ' && end < para.size()) line.remove_suffix(1);
        // An empty paragraph also arrives here and yields one empty line, which keeps blank lines
        // in the text visible.
        out.push_back({std::string(line), base + start, font.Measure(line).cx});
        if (end >= para.size()) return;
        // The blanks at the break are dropped.
        start = end;
        while (start < para.size() && para[start] == ' ') ++start;
        // If only blanks were left after the break, no further line is added for them.
        if (start >= para.size()) return;
    }
}

}  // namespace

POINT TextOutCellOrigin(const Font& font, int32_t x, int32_t y, UINT align, std::string_view text) {
    int64_t left = x, top = y;
    // The masked field is compared whole because the values share bits: TA_CENTER (0x06) contains
    // TA_RIGHT (0x02), and TA_BASELINE (0x18) contains TA_BOTTOM (0x08). A centred run 31 wide at
    // x = 100 starts at 85.
    switch (align & TA_HORIZONTAL_MASK) {
        case TA_RIGHT: left -= font.Measure(text).cx; break;
        case TA_CENTER: left -= font.Measure(text).cx / 2; break;
        default: break;
    }
    switch (align & TA_VERTICAL_MASK) {
        case TA_BASELINE: top -= font.Metrics().ascent; break;
        case TA_BOTTOM: top -= font.Metrics().height; break;
        default: break;
    }
    return {Clamp32(left), Clamp32(top)};
}

void TextOut(const Font* font, const TextTarget& target, int32_t x, int32_t y, UINT align, std::string_view text,
             const RECT* clip_rect) {
    if (!font || text.empty()) return;
    TextTarget t = target;
    // The clip is in surface pixels, so the logical rectangle is shifted by the origin first. Only
    // the local copy is narrowed; the caller's target keeps its clip.
    if (clip_rect) t.clip = Intersect(t.clip, ToSurface(*clip_rect, t.origin));
    const POINT cell = TextOutCellOrigin(*font, x, y, align, text);
    // The background has to be filled before the run is drawn, or it would cover the glyphs. It
    // spans the measured width and the full cell height.
    if (t.opaque) {
        TextTarget back = t;
        back.colour = t.background;
        const int64_t left = int64_t(cell.x) + t.origin.x, top = int64_t(cell.y) + t.origin.y;
        FillClipped(back, left, top, left + font->Measure(text).cx, top + font->Metrics().height);
    }
    font->DrawRun(t, cell.x, cell.y, text);
}

std::vector<TextLine> BreakLines(const Font& font, std::string_view text, int32_t width, UINT format) {
    std::vector<TextLine> lines;
    // This test comes first, so DT_SINGLELINE overrides DT_WORDBREAK.
    if (format & DT_SINGLELINE) {
        lines.push_back({std::string(text), 0, font.Measure(text).cx});
        return lines;
    }
    size_t pos = 0;
    while (true) {
        size_t end = text.find_first_of("\r\n", pos);
        const std::string_view para = text.substr(pos, end == std::string_view::npos ? text.size() - pos : end - pos);
        if (format & DT_WORDBREAK)
            WrapParagraph(font, para, pos, width, lines);
        else
            lines.push_back({std::string(para), pos, font.Measure(para).cx});
        if (end == std::string_view::npos) break;
        pos = end + 1;
        // CR LF is consumed as one line end. "a\r\n\r\nb" gives "a" at offset 0, an empty line at
        // 3 and "b" at 5.
        if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
        if (pos >= text.size()) break;  // a final line end opens no empty line
    }
    return lines;
}

PrefixedText StripPrefixes(std::string_view text) {
    PrefixedText out;
    out.text.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out.text += text[i];
        } else if (i + 1 < text.size()) {
            // The index is taken before the character is appended, so it refers to the stripped
            // text: "&File && E&xit" becomes "File & Exit" with 8, the x. An "&" at the very end
            // is simply dropped.
            if (text[i + 1] != '&') out.underlined = out.text.size();
            out.text += text[++i];
        }
    }
    return out;
}

TextLayout LayoutDrawText(const Font& font, std::string_view raw_text, const RECT& rect, UINT format) {
    TextLayout layout;
    PrefixedText prefixed;
    if (!(format & DT_NOPREFIX)) prefixed = StripPrefixes(raw_text);
    // This view may point into `prefixed`, which must outlive its use below. The placed lines hold
    // their own copies.
    const std::string_view text = (format & DT_NOPREFIX) ? raw_text : std::string_view(prefixed.text);
    const int32_t line_height = font.Metrics().height;
    layout.extent = {rect.left, rect.top, rect.left, rect.top};
    if (text.empty()) {
        // An empty text has no lines and height 0, yet its single-line extent is still one line
        // tall.
        if (format & DT_SINGLELINE) layout.extent.bottom = Clamp32(int64_t(rect.top) + line_height);
        return layout;
    }
    const int32_t width = Clamp32(int64_t(rect.right) - rect.left);
    const std::vector<TextLine> lines = BreakLines(font, text, width, format);
    int32_t widest = 0;
    for (const TextLine& l : lines) widest = std::max(widest, l.width);
    const int64_t text_height = int64_t(line_height) * int64_t(lines.size());
    // The extent starts at the rectangle's left and top whatever the alignment.
    layout.extent.right = Clamp32(int64_t(rect.left) + widest);
    layout.extent.bottom = Clamp32(int64_t(rect.top) + text_height);

    int64_t top = rect.top;
    if (format & DT_SINGLELINE) {
        if (format & DT_BOTTOM)
            top = int64_t(rect.bottom) - line_height;
        else if (format & DT_VCENTER)
            top = int64_t(rect.top) + (int64_t(rect.bottom) - rect.top - line_height) / 2;
    }
    for (const TextLine& l : lines) {
        int64_t left = rect.left;
        if (format & DT_CENTER)
            left = int64_t(rect.left) + (int64_t(width) - l.width) / 2;
        else if (format & DT_RIGHT)
            left = int64_t(rect.right) - l.width;
        PlacedLine placed{l.text, {Clamp32(left), Clamp32(top)}, l.width, std::string::npos};
        const size_t u = prefixed.underlined;
        // Both offsets count in the stripped text, so index 8 in a line starting at 7 becomes 1. A
        // mnemonic on a dropped blank or line end belongs to no line and gets no underline.
        if (u != std::string::npos && u >= l.offset && u < l.offset + l.text.size()) placed.underlined = u - l.offset;
        layout.lines.push_back(std::move(placed));
        top += line_height;
    }
    // Measured from the rectangle's top to the end of the last line, so it includes any gap above
    // a bottom-aligned or centred line.
    layout.height = Clamp32(top - rect.top);
    return layout;
}

void DrawLayout(const Font& font, const TextTarget& target, const TextLayout& layout) {
    const FontMetrics& m = font.Metrics();
    for (const PlacedLine& l : layout.lines) {
        const int64_t left = int64_t(l.cell.x) + target.origin.x, top = int64_t(l.cell.y) + target.origin.y;
        if (target.opaque) {
            TextTarget back = target;
            back.colour = target.background;
            FillClipped(back, left, top, left + l.width, top + m.height);
        }
        font.DrawRun(target, l.cell.x, l.cell.y, l.text);
        if (l.underlined != std::string::npos) {
            const std::string_view line(l.text);
            // The underline begins after the measured text before the mnemonic and is as wide as
            // that one character. Its vertical position counts from the baseline, and it uses the
            // text colour.
            const int64_t x0 = left + font.Measure(line.substr(0, l.underlined)).cx;
            const int64_t x1 = x0 + font.Measure(line.substr(l.underlined, 1)).cx;
            const int64_t y0 = top + m.ascent + m.underline_top;
            FillClipped(target, x0, y0, x1, y0 + m.underline_thickness);
        }
    }
}

int32_t DrawText(const Font* font, const TextTarget& target, std::string_view text, RECT& rect, UINT format) {
    if (!font) return 0;
    const TextLayout layout = LayoutDrawText(*font, text, rect, format);
    if (format & DT_CALCRECT) {
        rect = layout.extent;
        // This is the extent's height without any vertical offset: a 20-high line with DT_BOTTOM
        // in a 100-high rectangle returns 20 here but 100 when drawn.
        return layout.lines.empty() ? 0 : Clamp32(int64_t(layout.extent.bottom) - layout.extent.top);
    }
    TextTarget t = target;
    if (!(format & DT_NOCLIP)) t.clip = Intersect(t.clip, ToSurface(rect, t.origin));
    DrawLayout(*font, t, layout);
    return layout.height;
}
