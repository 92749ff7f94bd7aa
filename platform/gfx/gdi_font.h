// The device context's font object and the text structures GDI answers.
// A CFont holds a font made by the process's font engine (FreeType behind
// the FontEngine interface), which is created once, on first use, and kept
// for the life of the process.
//
// User-interface thread only, apart from ProcessFontEngine's first call and
// CreateFontIndirect, which any thread may make.
#pragma once

#include <cstdint>

#include "platform/font/font_engine.h"
#include "platform/font/text_flags.h"
#include "platform/win_types.h"

using LOGFONT = LogFont;

// The TEXTMETRIC fields the panel reads, in pixels.
struct TEXTMETRIC {
    int32_t tmHeight = 0;
    int32_t tmAscent = 0;
    int32_t tmDescent = 0;
    int32_t tmInternalLeading = 0;
    int32_t tmExternalLeading = 0;
    int32_t tmAveCharWidth = 0;
    int32_t tmMaxCharWidth = 0;
    int32_t tmWeight = 0;
    BYTE tmItalic = 0;
    BYTE tmUnderlined = 0;
    BYTE tmStruckOut = 0;
    BYTE tmFirstChar = 0x20;
    BYTE tmLastChar = 0xFF;
    BYTE tmDefaultChar = 0x1F;
    BYTE tmBreakChar = 0x20;
    BYTE tmPitchAndFamily = 0;
    BYTE tmCharSet = 0;
};

// The engine every CFont is made by: the FreeType engine over the faces
// fontconfig lists. Made on the first call (thread-safe).
FontEngine& ProcessFontEngine();

class CFont {
public:
    CFont() = default;
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    // Creates the font of the request (replacing one made before). False,
    // and no font, for a null request or when no face at all can be loaded.
    bool CreateFontIndirect(const LOGFONT* request);
    // Copies the request the font was made from; 0 when there is no font,
    // else the size of a LOGFONT.
    int GetLogFont(LOGFONT* out) const;
    void DeleteObject() { font_.reset(); }

    bool IsNull() const { return font_ == nullptr; }
    const FontHandle& Handle() const { return font_; }

private:
    FontHandle font_;
};

// The font a context draws with when no font is selected: the engine's
// default request (an empty face, 12 pixels), as GDI falls back to its
// system font. Null when no face can be loaded.
const Font* DefaultDcFont();

// TEXTMETRIC of a font.
TEXTMETRIC TextMetricsOf(const Font& font);
