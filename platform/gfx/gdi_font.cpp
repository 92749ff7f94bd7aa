#include "platform/gfx/gdi_font.h"

#include <algorithm>
#include <mutex>

#include "platform/font/freetype_font_engine.h"

namespace {

// Font creation goes through one lock: the engine's face cache is shared.
std::mutex& CreateLock() {
    static std::mutex m;
    return m;
}

}  // namespace

FontEngine& ProcessFontEngine() {
    // A function-local static: made once, by whichever thread comes first.
    // Fonts keep the FreeType library they were made with, so a font that
    // outlives the engine at exit stays valid.
    static FreeTypeFontEngine engine;
    return engine;
}

bool CFont::CreateFontIndirect(const LOGFONT* request) {
    font_.reset();
    if (!request) return false;
    FontEngine& engine = ProcessFontEngine();
    std::lock_guard<std::mutex> lock(CreateLock());
    font_ = engine.Create(*request);
    return font_ != nullptr;
}

int CFont::GetLogFont(LOGFONT* out) const {
    if (!font_ || !out) return 0;
    *out = font_->Request();
    return int(sizeof(LOGFONT));
}

const Font* DefaultDcFont() {
    static const FontHandle font = [] {
        FontEngine& engine = ProcessFontEngine();
        std::lock_guard<std::mutex> lock(CreateLock());
        return engine.Create(LOGFONT{});
    }();
    return font.get();
}

TEXTMETRIC TextMetricsOf(const Font& font) {
    const FontMetrics& m = font.Metrics();
    const LogFont& r = font.Request();
    TEXTMETRIC tm;
    tm.tmHeight = m.height;
    tm.tmAscent = m.ascent;
    tm.tmDescent = m.descent;
    tm.tmInternalLeading = m.internal_leading;
    tm.tmAveCharWidth = m.ave_char_width;
    int32_t widest = 0;
    for (int c = tm.tmFirstChar; c <= tm.tmLastChar; ++c) {
        const char ch = char(c);
        widest = std::max(widest, font.Measure(std::string_view(&ch, 1)).cx);
    }
    tm.tmMaxCharWidth = widest;
    tm.tmWeight = r.lfWeight == FW_DONTCARE ? FW_NORMAL : r.lfWeight;
    tm.tmItalic = r.lfItalic ? 1 : 0;
    tm.tmUnderlined = r.lfUnderline ? 1 : 0;
    tm.tmStruckOut = r.lfStrikeOut ? 1 : 0;
    tm.tmPitchAndFamily = r.lfPitchAndFamily;
    tm.tmCharSet = r.lfCharSet;
    return tm;
}
