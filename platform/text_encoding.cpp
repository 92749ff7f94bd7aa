/*
 * Converts text between Windows-1252, UTF-16 and UTF-8, with one 32-entry table serving both
 * directions. The string functions work unit by unit through the two single-character converters,
 * and UTF-8 is decoded to a code point or encoded from one around them. No state is kept between
 * calls, and input that cannot be converted yields '?' instead of an error.
 */
#include "platform/text_encoding.h"

namespace {

// 0x80..0x9F of Windows-1252; the undefined bytes map to themselves.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The lead byte's high bits give the sequence length and each later byte carries six bits: U+20AC
// becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace

char16_t Cp1252ToUtf16(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) return kHigh[byte - 0x80];
    return char16_t(byte);
}

unsigned char Utf16ToCp1252(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return (unsigned char)unit;
    // Of the units 0x80..0x9F, only the five that the table maps to themselves are found here;
    // U+0080 gives '?'.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == unit) return (unsigned char)(0x80 + i);
    return '?';
}

std::u16string Cp1252ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char c : text) out += Cp1252ToUtf16((unsigned char)c);
    return out;
}

std::string Utf16ToCp1252(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t u = text[i];
        // A pair yields one '?', not two; a lone surrogate falls through to the table search and
        // also gives '?'.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i;  // a surrogate pair: outside the code page
            out += '?';
            continue;
        }
        out += char(Utf16ToCp1252(u));
    }
    return out;
}

std::string Cp1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Table values stay below 0x10000, so a byte grows to three UTF-8 bytes at most.
    for (char c : text) AppendUtf8(out, Cp1252ToUtf16((unsigned char)c));
    return out;
}

std::string Utf8ToCp1252(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char b = (unsigned char)text[i];
        char32_t cp;
        size_t len;
        if (b < 0x80) { cp = b; len = 1; }
        else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; len = 2; }
        else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; len = 3; }
        else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; len = 4; }
        else { out += '?'; ++i; continue; }
        // A sequence cut off by the end of the text gives a single '?' and ends the conversion.
        if (i + len > text.size()) { out += '?'; break; }
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
            unsigned char c = (unsigned char)text[i + k];
            if ((c & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (c & 0x3F);
        }
        // Only the lead byte is skipped, so the byte that broke the sequence is read afresh: C3 41
        // gives "?A".
        if (!ok) { out += '?'; ++i; continue; }
        i += len;
        // Without the range test the cast would drop high bits and turn U+10041 into 'A'.
        out += cp < 0x10000 ? char(Utf16ToCp1252(char16_t(cp))) : '?';
    }
    return out;
}
