// Skin fonts: the font categories of a skin (named text styles with a
// family, size, colours, alignment and style flags), the grammar of a
// skin's "global.txt", the process-wide cache of created fonts, the scope
// that selects a category into a device context for one paint, and the
// numbered text styles.
//
// Fonts are created once per family, size and style flags and kept while
// the process lives, so a font handed out stays valid for as long as any
// element holds it.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive.h"
#include "platform/cstring.h"
#include "platform/gfx/gdi_font.h"
#include "platform/win_types.h"

class CDC;
class SkinInfo;

// Style bits of a category.
enum : uint32_t {
    kFontCentred = 0x8,
    kFontRight = 0x10,
    kFontUnderline = 0x40,
    kFontBold = 0x80,
    kFontLight = 0x100,
    kFontItalic = 0x200,
};

// Document version above which a category stores background and flags.
constexpr int32_t kFontFlagsVersion = 95129;

// A "global.txt" is a few dozen lines; longer files are not read past this.
constexpr size_t kMaxGlobalTxtBytes = 256 * 1024;

class SkinFontInfo : public CObject {
    DECLARE_SERIAL(SkinFontInfo)

public:
    SkinFontInfo() = default;
    explicit SkinFontInfo(const CString& categoryName) : category(categoryName) {}

    // Loading reads the stored layout of the document's version; storing
    // writes all six fields.
    void Serialize(CArchive& ar) override;

    // The cached font of this category, and its average cell size.
    CFont* GetFont();
    SIZE GetCellSize();

    CString category;
    CString family = "Arial";
    int32_t size = 12;
    COLORREF colour = 0xFFFFFF;
    int32_t background = -1;  // negative: none
    uint32_t flags = 0;
};

// One created font.
struct FontCache {
    CString family;
    int32_t size = 0;
    uint32_t flags = 0;
    CFont font;
    int32_t cellWidth = 0;
    int32_t cellHeight = 0;
};

// Reads a "global.txt" text (Windows or Unix line ends): its categories are
// appended to out. installedFamilies: the families "font-family" may name.
void ParseGlobalTxt(std::string_view text, const std::vector<std::string>& installedFamilies,
                    std::vector<std::unique_ptr<SkinFontInfo>>& out);

// The record GetFontInfo answers for a category a skin lacks.
SkinFontInfo* DefaultFontInfo();
// The skin's record of a category or a numbered style; the default record
// without a skin.
SkinFontInfo* FontInfoOf(SkinInfo* skin, const CString& category);
SkinFontInfo* StyleFontInfoOf(SkinInfo* skin, int style);

// "Normal,Heading 1,Heading 2,Heading 3,User 1, User 2, User 3".
CString GetFontStyleList();
// The category of a numbered style.
const char* StyleCategoryName(int style);

class SkinTextScope {
public:
    // Selects the category's font, the alignment (-1: TA_LEFT), its text
    // colour and transparent drawing.
    SkinTextScope(SkinInfo* skin, CDC* dc, const CString& category, int alignment);
    // The same for a numbered style, with the category's own alignment
    // (for -1) and its background.
    SkinTextScope(SkinInfo* skin, CDC* dc, int style, int alignment);
    ~SkinTextScope() = default;
    SkinTextScope(const SkinTextScope&) = delete;
    SkinTextScope& operator=(const SkinTextScope&) = delete;

    // Puts back everything the constructor changed.
    void Restore(CDC* dc);
    SkinFontInfo* Info() const { return info_; }

private:
    void Select(SkinFontInfo* info, CDC* dc, UINT alignment);

    SkinFontInfo* info_ = nullptr;
    CFont* oldFont_ = nullptr;
    UINT oldAlign_ = 0;
    COLORREF oldColour_ = 0;
    COLORREF oldBkColour_ = 0;
    int oldBkMode_ = 0;
};
