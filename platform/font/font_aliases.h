// The fixed table from the Windows family names documents and skins use to
// the free families a Debian system carries (fonts-liberation2 for the
// metric-compatible Windows core fonts, fonts-dejavu-core for the rest).
// Fixed rather than left to fontconfig's own substitutions, so the same
// document draws the same pixels on every machine with these packages.
//
//   Windows family name           family drawn
//   Arial, Helvetica,
//   MS Sans Serif, Tahoma,
//   Verdana                       Liberation Sans
//   Times New Roman               Liberation Serif
//   Courier New, Courier          Liberation Mono
//   (no face name) FF_ROMAN       Liberation Serif
//   (no face name) FF_SWISS       Liberation Sans
//   (no face name) FF_MODERN      Liberation Mono
//   anything else                 DejaVu Sans
//
// Names compare ignoring case, as Windows compares face names. A face name
// that is itself one of the free families ("Liberation Sans", "DejaVu Sans
// Mono") is that family. "Zapf-Chancery" and "Western", the faces of the
// generic names "cursive" and "fantasy", fall under "anything else".
//
// Any thread (pure functions over constant tables).
#pragma once

#include <span>
#include <string_view>

#include "platform/win_types.h"

struct FontAlias {
    std::string_view windows_name;
    std::string_view family;
};

// The Windows names of the table, in the order above.
std::span<const FontAlias> FontAliasTable();

// The families the table leads to: the three Liberation families, DejaVu
// Sans, and the other DejaVu families of fonts-dejavu-core that a document
// may name directly.
std::span<const std::string_view> FreeFontFamilies();

inline constexpr std::string_view kFallbackFontFamily = "DejaVu Sans";

// The family drawn for a LOGFONT face name and lfPitchAndFamily.
std::string_view ResolveFontFamily(std::string_view face_name, BYTE pitch_and_family);
