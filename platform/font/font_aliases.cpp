/*
 * Picks the family to draw by searching constant tables: Windows aliases first, then the free
 * families themselves, then the fallback. The views returned point at string literals, so callers
 * may keep them.
 */
#include "platform/font/font_aliases.h"

#include <array>

#include "platform/font/text_flags.h"

namespace {

constexpr std::array<FontAlias, 8> kAliases = {{
    {"Arial", "Liberation Sans"},
    {"Helvetica", "Liberation Sans"},
    {"MS Sans Serif", "Liberation Sans"},
    {"Tahoma", "Liberation Sans"},
    {"Verdana", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
    {"Courier", "Liberation Mono"},
}};

constexpr std::array<std::string_view, 6> kFreeFamilies = {
    "Liberation Sans", "Liberation Serif", "Liberation Mono", "DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono",
};

// Folds only A to Z, so the result does not depend on the locale and accented bytes must match
// exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::span<const FontAlias> FontAliasTable() { return kAliases; }

std::span<const std::string_view> FreeFontFamilies() { return kFreeFamilies; }

std::string_view ResolveFontFamily(std::string_view face_name, BYTE pitch_and_family) {
    if (face_name.empty()) {
        // The high four bits carry the family and the low ones the pitch, so 0x22 is masked to
        // 0x20, FF_SWISS, and gives Liberation Sans.
        switch (pitch_and_family & 0xF0) {
            case FF_ROMAN: return "Liberation Serif";
            case FF_SWISS: return "Liberation Sans";
            case FF_MODERN: return "Liberation Mono";
            default: return kFallbackFontFamily;
        }
    }
    for (const FontAlias& alias : kAliases)
        if (EqualNoCase(face_name, alias.windows_name)) return alias.family;
    for (std::string_view family : kFreeFamilies)
        if (EqualNoCase(face_name, family)) return family;
    return kFallbackFontFamily;
}
