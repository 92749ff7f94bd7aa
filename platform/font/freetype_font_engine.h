// The font engine of the panel: FreeType outlines rendered as 8-bit grey-
// scale coverage, unhinted (FT_LOAD_NO_HINTING), so that a text draws the
// same pixels wherever the same font files are installed. Face names go
// through the fixed alias table of font_aliases.h; the files of each family
// are found with fontconfig, or given by the caller.
//
// Font files are untrusted: a file that is missing, damaged or not a
// scalable font is skipped for the next candidate face of the family, then
// for the fallback family; a glyph that fails to load draws nothing.
//
// User-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/font/font_engine.h"

// One face a caller hands to the engine: a file or the bytes of one.
struct FontFaceSource {
    std::string family;  // e.g. "Liberation Sans"
    bool bold = false;
    bool italic = false;
    std::string path;                // read when `data` is empty
    std::vector<unsigned char> data;  // the whole font file
};

class FreeTypeFontEngine final : public FontEngine {
public:
    // The faces of the alias table's families that fontconfig lists.
    FreeTypeFontEngine();
    // Only the given faces; fontconfig is not asked.
    explicit FreeTypeFontEngine(std::vector<FontFaceSource> faces);
    ~FreeTypeFontEngine() override;

    FreeTypeFontEngine(const FreeTypeFontEngine&) = delete;
    FreeTypeFontEngine& operator=(const FreeTypeFontEngine&) = delete;

    // The alias table's Windows names whose family has a face, and those
    // families themselves.
    std::vector<std::string> EnumFamilies() const override;
    FontHandle Create(const LogFont& request) override;

    // Character heights are clamped to this many pixels, whatever a
    // document asks for.
    static constexpr int32_t kMaxPixelSize = 1024;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
