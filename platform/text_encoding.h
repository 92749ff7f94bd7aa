// Conversions between the documents' 8-bit text (Windows-1252) and UTF-16 /
// UTF-8. Text stays 8-bit inside the document model; these are used where
// text arrives in UTF-16 (archive Unicode strings, queue messages) or leaves
// for a Linux API or a display (UTF-8).
#pragma once

#include <string>
#include <string_view>

// One Windows-1252 byte as a UTF-16 unit. The five undefined bytes map to
// themselves, as Windows' own conversion does.
char16_t Cp1252ToUtf16(unsigned char byte);
// One UTF-16 unit as a Windows-1252 byte; '?' when the code page lacks it.
unsigned char Utf16ToCp1252(char16_t unit);

std::u16string Cp1252ToUtf16(std::string_view text);
std::string Utf16ToCp1252(std::u16string_view text);
std::string Cp1252ToUtf8(std::string_view text);
// Malformed or unrepresentable input becomes '?'.
std::string Utf8ToCp1252(std::string_view text);
