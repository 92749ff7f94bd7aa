// Small utilities shared by the whole system: four-character codes, flag
// words, time conversions, enumerator names for diagnostics, byte order,
// number and text formatting, path splitting, string conversions, the
// archive form of a standard string, the panel's gamma lookup and the
// graph-building exception. Stateless except where noted. Any thread unless
// noted.
//
// Paths here are document paths: the separator is the backslash, as the
// documents store them; the platform layer maps them to native paths when a
// file is opened.
#pragma once

#include "platform/cstring.h"

#include <cstdint>
#include <string>

class CArchive;

// The graph-building error, thrown and caught by value.
class WqException {
public:
    enum : int32_t { kFeedbackPath = 1, kForbiddenNesting = 2 };
    WqException(int32_t code, void* first, void* second) : code(code), first(first), second(second) {}
    virtual ~WqException() = default;

    int32_t code;
    // Code 1: the DSP module where the loop was found; code 2: the document
    // container whose tree holds the second exclusive note source.
    void* first;
    // Code 1: the other module of the offending connection; code 2: null.
    void* second;
};

// Four-character codes: first character in the most significant byte.
uint32_t MakeFourCC(const char* text);      // text of at least four characters
uint32_t TextToFourCC(const char* text);    // short texts are filled with blanks
CString FourCCToText(uint32_t code);

// Sets (on) or clears the mask bits; returns true when the word did NOT change.
bool SetFlagBits(uint32_t* flags, uint32_t mask, bool on);
bool DatatypesMatch(int32_t a, int32_t b);
// a x 1000 / b rounded to nearest without overflowing a x 1000.
int32_t PerMilleRounded(int32_t a, int32_t b);
int32_t MillisecondsToSamples(int32_t ms, int32_t sampleRate);
bool IsDenormalFloat(float value);

// Gamma tables of the panel: G[i] = (int)((i x r)^g x 16384 + 0.5) with the
// single-precision constants r = 0.003921569f and g = 2.2000000477f, and the
// midpoint table M[0] = 0, M[i] = (G[i-1] + G[i]) / 2. Built once, before
// any drawing; BuildGammaTables is idempotent and thread-safe.
void BuildGammaTables();
const int32_t* GammaTable();     // 256 entries
const int32_t* GammaMidpoints(); // 256 entries
// The 8-bit level of a linear level on the 0..16384 scale (builds the tables
// on first use).
int32_t LinearToGammaByte(int32_t linear);

// Enumerator names for diagnostic texts.
const char* GetEventTypeName(int32_t type);
const char* GetStatString(int32_t state);

// Byte order of big-endian file data.
void SwapBytes32(void* words, int count);
void SwapEndian32(uint32_t* word);
void SwapEndianPair(uint32_t* pair);
void SwapEndianPairInPlace(uint32_t* pair);

// Text and numbers. Conversions never depend on the process locale.
double StringToDouble(const char* text);
// strtol semantics, clamped to the 32-bit range.
int32_t StringToLong(const char* text, int base);
// Windows-1252 to UTF-16, terminator included, at most capacity units.
void StringToWide(const char* text, char16_t* out, int capacity);
// Copies at most size - 1 characters and always terminates.
void CopyStringToBuffer(const char* text, char* out, int size);
// At most 499 characters survive.
std::string ToStdString(const CString& s);
CString ToCString(const std::string& s);
CString FloatToText(double value);
CString FloatToTextAutoDecimals(float value, int decimals);
CString IntToText(int32_t value);
CString UnderscoresToSpaces(const CString& text);
CString CapitaliseText(const CString& text);

// Document paths (backslash separators).
bool FileExists(const CString& path);
CString CombinePath(const CString& folder, const CString& file);
CString FileNameFromPath(const CString& path);
CString StripExtension(const CString& path);
CString GetFileExtension(const CString& path);
void SplitPath(const CString& path, CString& title, CString& folder, CString& extension);
// A native path ('/' separators) in document form, and back.
CString NativeToDocumentPath(const std::string& native);

// The archive form of a standard string: exactly a narrow CString's.
void CArchive_WriteStdString(CArchive& ar, const std::string& s);
std::string CArchive_ReadStdString(CArchive& ar);
