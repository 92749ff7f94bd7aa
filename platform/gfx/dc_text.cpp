// The device context's text calls, drawn by the text layer.
#include <algorithm>
#include <cstring>

#include "platform/font/text_layout.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/rect.h"

namespace {

// Null text gives an empty view whatever the count, and a negative count reads up to the
// terminating zero. Any other count is taken as it stands, so the buffer must hold that many
// bytes, and zeros inside it are kept.
std::string_view Counted(const char* text, int count) {
    if (!text) return {};
    if (count < 0) return std::string_view(text);
    return std::string_view(text, size_t(count));
}

}  // namespace

// A selected font object that holds no font counts as no selection. The pointer is borrowed, and
// can still be null when the default font cannot be loaded, so callers check it.
const Font* CDC::TextFont() const {
    if (s_.font && !s_.font->IsNull()) return s_.font->Handle().get();
    return DefaultDcFont();
}

// Calls draw once, before returning, or not at all; false means nothing could be visible and draw
// did not run.
template <typename Draw>
bool CDC::WithTextTarget(Draw&& draw) {
    const PixelTarget t = GetSelectedTarget();
    const RECT clip = DeviceClip(t);
    if (t.Empty() || IsRectEmpty(&clip)) return false;
    TextTarget target;
    target.colour = s_.textColor;
    target.background = s_.bkColor;
    target.opaque = s_.bkMode == OPAQUE;
    const SurfaceView view = t.View();
    if (!view.Empty()) {
        target.surface = view;
        target.clip = clip;
        target.origin = s_.viewport;
        draw(target);
        return true;
    }
    // Another depth: draw into a 32-bit copy of the clip and write it back.
    const int32_t w = clip.right - clip.left, h = clip.bottom - clip.top;
    Surface copy(w, h);
    // The copy starts with the pixels already there, since the whole clip is written back
    // afterwards, including those the text leaves untouched.
    const SurfaceView cv = copy.View();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) cv.SetPixel(x, y, t.Get(clip.left + x, clip.top + y));
    target.surface = cv;
    target.clip = {0, 0, w, h};
    // The copy's (0, 0) is the clip's corner, so the origin moves by as much: viewport x 120 with
    // clip left 100 gives 20. The subtraction is done in 64 bits so that it cannot overflow before
    // clamping.
    target.origin = {Clamp32(int64_t(s_.viewport.x) - clip.left), Clamp32(int64_t(s_.viewport.y) - clip.top)};
    draw(target);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) t.Set(clip.left + x, clip.top + y, cv.Pixel(x, y));
    return true;
}

bool CDC::ExtTextOut(int32_t x, int32_t y, UINT options, const RECT* rect, const char* text, int count) {
    return ExtTextOut(x, y, options, rect, DcText(Counted(text, count)));
}

bool CDC::ExtTextOut(int32_t x, int32_t y, UINT options, const RECT* rect, DcText text) {
    const Font* font = TextFont();
    const bool updateCp = (s_.textAlign & TA_UPDATECP) != 0;
    // With TA_UPDATECP the caller's x and y are ignored in favour of the current position.
    if (updateCp) {
        x = s_.position.x;
        y = s_.position.y;
    }
    RECT box{};
    if (rect) box = NormalizedRect(*rect);
    // Filled before the text so the glyphs land on top, and also when there is no font or no text,
    // which makes such a call a plain fill.
    if (rect && (options & ETO_OPAQUE)) FillLogical(box.left, box.top, box.right, box.bottom, s_.bkColor);
    const RECT* clipRect = rect && (options & ETO_CLIPPED) ? &box : nullptr;
    if (font && !text.text.empty()) {
        WithTextTarget([&](const TextTarget& target) {
            ::TextOut(font, target, x, y, s_.textAlign & ~TA_UPDATECP, text.text, clipRect);
        });
    }
    // The position moves even when nothing was visible. From x 10 with a width of 30, left
    // alignment ends at 40, right at -20, and centre stays at 10.
    if (updateCp && font) {
        const int64_t width = font->Measure(text.text).cx;
        switch (s_.textAlign & TA_HORIZONTAL_MASK) {
            case TA_RIGHT: s_.position.x = Clamp32(int64_t(x) - width); break;
            case TA_CENTER: break;
            default: s_.position.x = Clamp32(int64_t(x) + width); break;
        }
    }
    return true;
}

int CDC::DrawText(const char* text, int count, RECT* rect, UINT format) {
    return DrawText(DcText(Counted(text, count)), rect, format);
}

int CDC::DrawText(DcText text, RECT* rect, UINT format) {
    const Font* font = TextFont();
    if (!rect || !font) return 0;
    // Measuring needs no surface, so it is answered before an empty clip could matter.
    if (format & DT_CALCRECT) return ::DrawText(font, TextTarget{}, text.text, *rect, format);
    int height = 0;
    if (!WithTextTarget([&](const TextTarget& target) { height = ::DrawText(font, target, text.text, *rect, format); })) {
        // Nothing visible: the height is still answered.
        height = LayoutDrawText(*font, text.text, *rect, format).height;
    }
    return height;
}

SIZE CDC::GetTextExtent(const char* text, int count) const { return GetTextExtent(DcText(Counted(text, count))); }

SIZE CDC::GetTextExtent(DcText text) const {
    const Font* font = TextFont();
    if (!font) return {0, 0};
    return font->Measure(text.text);
}

// On failure the caller's structure is left unwritten.
bool CDC::GetTextMetrics(TEXTMETRIC* out) const {
    const Font* font = TextFont();
    if (!out || !font) return false;
    *out = TextMetricsOf(*font);
    return true;
}
