/*
 * Turns the text of a skin's "global.txt" into font categories, makes fonts from them and sets up
 * a device context for text in one category. A record is plain data: its font comes from the skin
 * manager's cache, which calls CreateFontCacheEntry when no entry has the same family, size and
 * flags. SkinTextScope picks a record by category name or style number, selects it into the
 * context and keeps the old state. Its destructor does nothing, so the user must call Restore with
 * the same context.
 */
#include "panel/skins/skin_font.h"

#include <algorithm>
#include <cctype>

#include "docmodel/doc_context.h"
#include "panel/skins/anim_bitmap.h"
#include "panel/skins/skin_manager.h"
#include "platform/gfx/dc.h"

IMPLEMENT_SERIAL(SkinFontInfo, CObject, 1)

namespace {

// Font sizes beyond this are not text of a panel; the font is made at this
// size (the category keeps its stored value).
constexpr int32_t kMaxFontPixels = 512;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    return s;
}

// The tokens of one "global.txt" line.
std::vector<std::string> GlobalTokens(std::string_view line) {
    // Only a space or a comma ends a token, but a quoted token first runs to its closing quote:
    // font-family "Times New Roman", Arial gives font-family, Times New Roman and Arial. Without a
    // closing quote the rest of the line is one token.
    std::vector<std::string> out;
    std::string_view rest = line;
    while (!rest.empty()) {
        size_t end;
        if (rest.front() == '"' || rest.front() == '\'') {
            const size_t close = rest.find(rest.front(), 1);
            const size_t from = close == std::string_view::npos ? rest.size() : close;
            end = rest.find_first_of(" ,", from);
        } else {
            end = rest.find_first_of(" ,");
        }
        std::string_view token = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        rest = TrimLeft(rest);
        token = Trim(token);
        // Tested before the quotes come off, so a bare ; ends the line as a comment while a quoted
        // one stays a value.
        if (!token.empty() && token.front() == ';') break;
        if (!token.empty() && (token.front() == '"' || token.front() == '\'')) {
            token.remove_prefix(1);
            if (!token.empty() && (token.back() == '"' || token.back() == '\'')) token.remove_suffix(1);
        }
        if (!token.empty()) out.emplace_back(token);
    }
    return out;
}

// The C library's strtol on the text as far as its digits go (0 when none),
// without the locale.
int64_t LeadingNumber(std::string_view s, int base) {
    s = TrimLeft(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int64_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else break;
        // The cap of 2^40 keeps long digit runs from overflowing, as one more step reaches at most
        // 2^44 + 15. It still lies above int32_t, so ClampInt turns such a size into INT32_MAX.
        v = std::min<int64_t>(v * base + d, int64_t(1) << 40);
    }
    return negative ? -v : v;
}

int32_t ClampInt(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// "#FF" and "255" give the same number. A negative decimal survives the caller's casts, so a
// background of "-1" is stored as -1, which means none.
int64_t ColourValue(std::string_view s) {
    if (!s.empty() && s.front() == '#') return LeadingNumber(s.substr(1), 16);
    return LeadingNumber(s, 10);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

struct GenericFamily {
    const char* name;
    const char* face;
    BYTE bits;
};
constexpr GenericFamily kGenericFamilies[] = {
    {"serif", "Times New Roman", FF_ROMAN},   {"sans-serif", "Arial", FF_SWISS},
    {"cursive", "Zapf-Chancery", FF_SCRIPT},  {"fantasy", "Western", FF_DECORATIVE},
    {"monospace", "Courier New", FF_MODERN},
};

}  // namespace

void ParseGlobalTxt(std::string_view text, const std::vector<std::string>& installedFamilies,
                    std::vector<std::unique_ptr<SkinFontInfo>>& out) {
    // Settings ahead of the first FONT_CATEGORY land in this record and are dropped on return.
    SkinFontInfo scratch;
    SkinFontInfo* current = &scratch;
    for (std::string_view line : SplitTextLines(text)) {
        const std::vector<std::string> t = GlobalTokens(line);
        if (t.size() < 2) continue;
        const std::string& key = t[0];
        const std::string_view value = t[1];
        const char first = value.empty() ? '\0' : value.front();
        if (key == "FONT_CATEGORY") {
            CString name(t[1]);
            // Lower case matches the names of StyleCategoryName, as GetFontInfo compares
            // categories exactly.
            name.MakeLower();
            out.push_back(std::make_unique<SkinFontInfo>(name));
            current = out.back().get();
        } else if (key == "font-family") {
            // The line is a list of preferences: the first installed family wins and is stored in
            // its installed spelling. With none installed the record keeps the family it has, at
            // first "Arial".
            for (size_t i = 1; i < t.size(); ++i) {
                auto it = std::find_if(installedFamilies.begin(), installedFamilies.end(),
                                       [&](const std::string& f) { return EqualNoCase(f, t[i]); });
                if (it != installedFamilies.end()) {
                    current->family = CString(*it);
                    break;
                }
            }
        } else if (key == "font-size") {
            current->size = ClampInt(LeadingNumber(value, 10));
        } else if (key == "font-color") {
            current->colour = COLORREF(uint32_t(ColourValue(value)));
        } else if (key == "background-color") {
            current->background = int32_t(uint32_t(ColourValue(value)));
        } else if (key == "text-align") {
            if (first == 'r' || first == 'R') current->flags |= kFontRight;
            else if (first == 'c' || first == 'C') current->flags |= kFontCentred;
        } else if (key == "text-decoration") {
            if (first == 'u') current->flags |= kFontUnderline;
        } else if (key == "font-style") {
            if (first == 'i') current->flags |= kFontItalic;
        } else if (key == "font-weight") {
            // Words count by their first letter, so "bolder" is bold. Numbers up to 300 give
            // light, from 551 bold, and 400 sets no bit; a word such as "normal" reads as 0 and is
            // skipped. Bits are only added, so a later line can't take one back.
            if (first == 'b') {
                current->flags |= kFontBold;
            } else if (first == 'l') {
                current->flags |= kFontLight;
            } else {
                const int64_t w = LeadingNumber(value, 10);
                if (w == 0) continue;
                if (w < 301) current->flags |= kFontLight;
                else if (w > 550) current->flags |= kFontBold;
            }
        }
    }
}

void SkinFontInfo::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << category << family << size << int32_t(colour) << background << int32_t(flags);
        return;
    }
    int32_t c = 0;
    ar >> category >> family >> size >> c;
    colour = COLORREF(uint32_t(c));
    // Older documents end the record after the colour; background and flags then keep their
    // values, -1 and 0 in a new record.
    if (GetDocumentVersion(ar) > kFontFlagsVersion) {
        int32_t f = 0;
        ar >> background >> f;
        flags = uint32_t(f);
    }
}

CFont* SkinFontInfo::GetFont() {
    FontCache* c = GetSkinManager().GetFontCache(this);
    return c ? &c->font : nullptr;
}

SIZE SkinFontInfo::GetCellSize() {
    FontCache* c = GetSkinManager().GetFontCache(this);
    return c ? SIZE{c->cellWidth, c->cellHeight} : SIZE{0, 0};
}

std::unique_ptr<FontCache> CreateFontCacheEntry(const SkinFontInfo& info) {
    auto entry = std::make_unique<FontCache>();
    // These three copies are the key GetFontCache compares, so the size is kept as asked, not as
    // limited below.
    entry->family = info.family;
    entry->size = info.size;
    entry->flags = info.flags;
    LOGFONT lf;
    // A negative height asks GDI for the character height instead of the cell height. Size 12
    // becomes -12 and 2000 becomes -512; clamping ahead of the minus also keeps INT32_MIN from
    // overflowing.
    lf.lfHeight = -std::clamp<int32_t>(info.size, -kMaxFontPixels, kMaxFontPixels);
    lf.lfPitchAndFamily = DEFAULT_PITCH;
    lf.SetFaceName(info.family.str());
    for (const GenericFamily& g : kGenericFamilies) {
        if (info.family.str() == g.name) {
            lf.SetFaceName(g.face);
            lf.lfPitchAndFamily = BYTE(DEFAULT_PITCH | g.bits);
        }
    }
    if (info.flags & kFontUnderline) lf.lfUnderline = 1;
    if (info.flags & kFontBold) lf.lfWeight = FW_BOLD;
    // Set after bold, so a category with both bits comes out light.
    if (info.flags & kFontLight) lf.lfWeight = FW_LIGHT;
    if (info.flags & kFontItalic) lf.lfItalic = 1;
    entry->font.CreateFontIndirect(&lf);
    CDC dc;
    CFont* old = dc.SelectObject(&entry->font);
    const SIZE m = dc.GetTextExtent("M");
    const SIZE eight = dc.GetTextExtent("8");
    // The font must leave the context before the context is destroyed.
    dc.SelectObject(old);
    entry->cellWidth = (m.cx + eight.cx) / 2;
    entry->cellHeight = (m.cy + eight.cy) / 2;
    return entry;
}

// One shared, changeable record stands in for missing skins and categories, so a write to it shows
// wherever it is used.
SkinFontInfo* DefaultFontInfo() {
    static SkinFontInfo info;
    return &info;
}

SkinFontInfo* FontInfoOf(SkinInfo* skin, const CString& category) {
    return skin ? skin->GetFontInfo(category) : DefaultFontInfo();
}

SkinFontInfo* StyleFontInfoOf(SkinInfo* skin, int style) {
    return skin ? skin->GetStyleFontInfo(style) : DefaultFontInfo();
}

CString GetFontStyleList() { return "Normal,Heading 1,Heading 2,Heading 3,User 1, User 2, User 3"; }

// The number is the position in GetFontStyleList, counted from 0, so 4 is "user 1"; numbers
// outside the list give "normal".
const char* StyleCategoryName(int style) {
    switch (style) {
    case 1: return "heading 1";
    case 2: return "heading 2";
    case 3: return "heading 3";
    case 4: return "user 1";
    case 5: return "user 2";
    case 6: return "user 3";
    default: return "normal";
    }
}

// ------------------------------------------------------------ scope

SkinTextScope::SkinTextScope(SkinInfo* skin, CDC* dc, const CString& category, int alignment) {
    info_ = FontInfoOf(skin, category);
    Select(info_, dc, alignment == -1 ? (TA_LEFT | TA_TOP | TA_NOUPDATECP) : UINT(alignment));
    // Nothing here changes the background colour, but Restore writes it back, so it has to be
    // read.
    if (dc) oldBkColour_ = dc->GetBkColor();
}

SkinTextScope::SkinTextScope(SkinInfo* skin, CDC* dc, int style, int alignment) {
    info_ = StyleFontInfoOf(skin, style);
    UINT align = UINT(alignment);
    // Centred wins over right when a category has both bits.
    if (alignment == -1)
        align = (info_->flags & kFontCentred) ? TA_CENTER : (info_->flags & kFontRight) ? TA_RIGHT : TA_LEFT;
    Select(info_, dc, align);
    if (!dc) return;
    const bool hasBackground = info_->background >= 0;
    oldBkColour_ = dc->SetBkColor(hasBackground ? COLORREF(info_->background) : COLORREF(0xFFFFFF));
    // Must follow Select, which saves the old mode and sets transparent drawing; the mode returned
    // here is that one and is not kept.
    dc->SetBkMode(hasBackground ? OPAQUE : TRANSPARENT);
}

void SkinTextScope::Select(SkinFontInfo* info, CDC* dc, UINT alignment) {
    if (!dc) return;
    oldFont_ = dc->GetCurrentFont();
    if (CFont* f = info->GetFont(); f && !f->IsNull()) dc->SelectObject(f);
    oldAlign_ = dc->SetTextAlign(alignment);
    oldColour_ = dc->SetTextColor(info->colour);
    oldBkMode_ = dc->SetBkMode(TRANSPARENT);
}

void SkinTextScope::Restore(CDC* dc) {
    if (!dc) return;
    dc->SetBkMode(oldBkMode_);
    dc->SetTextColor(oldColour_);
    dc->SetBkColor(oldBkColour_);
    dc->SetTextAlign(oldAlign_);
    dc->SelectObject(oldFont_);
}
