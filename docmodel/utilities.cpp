#include "docmodel/utilities.h"

#include "platform/archive.h"
#include "platform/c_locale.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/text_encoding.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

int32_t ClampToInt32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

uint32_t ByteSwap(uint32_t w) {
    return (w >> 24) | ((w >> 8) & 0x0000FF00u) | ((w << 8) & 0x00FF0000u) | (w << 24);
}

// Position of the last dot that starts an extension: after the last
// separator of either kind and not the first character. -1 when none.
int ExtensionDot(const CString& path) {
    int dot = path.ReverseFind('.');
    int sep = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
    return (dot > 0 && dot > sep) ? dot : -1;
}

struct GammaTables {
    int32_t level[256];
    int32_t midpoint[256];

    GammaTables() {
        // The constants are single precision on purpose: the table must be
        // the same one the panel's bitmaps were tuned against.
        const float r = 0.003921569f;
        const float g = 2.2000000477f;
        for (int i = 0; i < 256; ++i) {
            double x = double(float(i) * r);
            level[i] = int32_t(std::pow(x, double(g)) * 16384.0 + 0.5);
        }
        midpoint[0] = 0;
        for (int i = 1; i < 256; ++i) midpoint[i] = (level[i - 1] + level[i]) / 2;
    }
};

const GammaTables& Gamma() {
    static const GammaTables tables;  // built once; thread-safe initialisation
    return tables;
}

}  // namespace

// ---------------------------------------------------------------------------
// Four-character codes, flags and integers

uint32_t MakeFourCC(const char* text) {
    // Stops at the terminator, so a short text packs zero bytes instead of
    // reading past its end.
    uint32_t code = 0;
    bool ended = text == nullptr;
    for (int i = 0; i < 4; ++i) {
        unsigned char c = ended ? 0 : static_cast<unsigned char>(text[i]);
        if (c == 0) ended = true;
        code = code * 256u + c;
    }
    return code;
}

uint32_t TextToFourCC(const char* text) {
    std::string padded = text ? text : "";
    padded += "    ";
    return MakeFourCC(padded.c_str());
}

CString FourCCToText(uint32_t code) {
    char buf[5];
    for (int i = 0; i < 4; ++i) buf[i] = char((code >> (24 - 8 * i)) & 0xFF);
    buf[4] = 0;
    return CString(buf);
}

bool SetFlagBits(uint32_t* flags, uint32_t mask, bool on) {
    uint32_t before = *flags;
    if (on)
        *flags |= mask;
    else
        *flags &= ~mask;
    return before == *flags;
}

bool DatatypesMatch(int32_t a, int32_t b) { return a == b; }

int32_t PerMilleRounded(int32_t a, int32_t b) {
    // A zero divisor has no per-mille value; 0 keeps callers (progress and
    // ratio displays) going.
    if (b == 0) return 0;
    // The rounding formula splits a x 1000 into whole and remainder parts;
    // 64-bit intermediates keep it exact for every 32-bit input.
    int64_t A = a, B = b;
    return ClampToInt32((A / B) * 1000 + ((A % B) * 1000 + B / 2) / B);
}

int32_t MillisecondsToSamples(int32_t ms, int32_t sampleRate) {
    int64_t rate = sampleRate;
    return ClampToInt32(rate * (ms / 1000) + rate * (ms % 1000) / 1000);
}

bool IsDenormalFloat(float value) {
    uint32_t bits = std::bit_cast<uint32_t>(value);
    return (bits & 0x7F800000u) == 0 && (bits & 0x007FFFFFu) != 0;
}

// ---------------------------------------------------------------------------
// Gamma

void BuildGammaTables() { (void)Gamma(); }

const int32_t* GammaTable() { return Gamma().level; }

const int32_t* GammaMidpoints() { return Gamma().midpoint; }

int32_t LinearToGammaByte(int32_t linear) {
    const int32_t* m = Gamma().midpoint;
    int i = linear > m[128] ? 128 : 0;
    for (int step = 64; step > 0; step /= 2)
        if (linear > m[i + step]) i += step;
    return i;
}

// ---------------------------------------------------------------------------
// Enumerator names

const char* GetEventTypeName(int32_t type) {
    switch (type) {
        case 0: return "UET_STAT_CHANGE";
        case 1: return "UET_SUSPEND";
        case 2: return "UET_MIDI";
        case 3: return "UET_RUN_FUNCTION";
        case 4: return "UET_IO_FUNC";
        case 5: return "UET_UI_NOTIFY";
        case 6: return "UET_PROG_CHANGE";
        default: return "UnKnowen";
    }
}

const char* GetStatString(int32_t state) {
    switch (state) {
        case 0: return "ST_STOP";
        case 1: return "ST_STATIC";
        case 2: return "ST_RUN";
        default: return "GetStatString ERROR";
    }
}

// ---------------------------------------------------------------------------
// Byte order

void SwapBytes32(void* words, int count) {
    unsigned char* p = static_cast<unsigned char*>(words);
    for (int i = 0; i < count; ++i, p += 4) {
        uint32_t w;
        std::memcpy(&w, p, 4);
        w = ByteSwap(w);
        std::memcpy(p, &w, 4);
    }
}

void SwapEndian32(uint32_t* word) { *word = ByteSwap(*word); }

void SwapEndianPair(uint32_t* pair) {
    pair[0] = ByteSwap(pair[0]);
    pair[1] = ByteSwap(pair[1]);
}

void SwapEndianPairInPlace(uint32_t* pair) { SwapEndianPair(pair); }

// ---------------------------------------------------------------------------
// Text and numbers

double StringToDouble(const char* text) { return CStrToDouble(text, nullptr); }

int32_t StringToLong(const char* text, int base) {
    long long v = CStrToLong(text, nullptr, base);
    return ClampToInt32(int64_t(v));
}

void StringToWide(const char* text, char16_t* out, int capacity) {
    if (!out || capacity <= 0) return;
    // Fills at most capacity units and always terminates: a text that does
    // not fit is cut rather than left without its zero.
    int n = 0;
    if (text) {
        for (; text[n] && n < capacity - 1; ++n) out[n] = Cp1252ToUtf16(static_cast<unsigned char>(text[n]));
    }
    out[n] = 0;
}

void CopyStringToBuffer(const char* text, char* out, int size) {
    if (!out || size <= 0) return;
    size_t len = text ? std::strlen(text) : 0;
    size_t n = std::min(len, size_t(size - 1));
    if (n) std::memcpy(out, text, n);
    out[n] = 0;
}

std::string ToStdString(const CString& s) {
    const std::string& t = s.str();
    return t.size() > 499 ? t.substr(0, 499) : t;
}

CString ToCString(const std::string& s) { return CString(s); }

CString FloatToText(double value) {
    CString t;
    t.Format("%f", value);
    // Trailing zeros go only from a fractional part.
    if (t.Find('.') >= 0) {
        t.TrimRight('0');
        t.TrimRight('.');
    }
    return t;
}

CString FloatToTextAutoDecimals(float value, int decimals) {
    int n = decimals;
    if (n < 0) {
        float magnitude = std::fabs(value);
        n = 2;  // also for a NaN, which compares false below
        if (magnitude < 0.1f)
            n = 4;
        else if (magnitude > 10.0f)
            n = 1;
    }
    CString format;
    format.Format("%%.%df", n);
    CString t;
    t.Format(format.GetString(), double(value));
    return t;
}

CString IntToText(int32_t value) {
    CString t;
    t.Format("%d", int(value));
    return t;
}

CString UnderscoresToSpaces(const CString& text) {
    CString t = text;
    t.Replace('_', ' ');
    return t;
}

CString CapitaliseText(const CString& text) {
    if (text.IsEmpty()) return text;
    CString first = text.Left(1);
    CString rest = text.Mid(1);
    first.MakeUpper();
    rest.MakeLower();
    return first + rest;
}

// ---------------------------------------------------------------------------
// Paths

bool FileExists(const CString& path) {
    if (path.IsEmpty()) return false;
    // Opening a folder for reading succeeds here but not on the documents'
    // home system; a folder is not a file.
    if (NativeIsDirectory(ResolveDocumentPath(path.str()))) return false;
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary)) return false;
    file.Close();
    return true;
}

CString CombinePath(const CString& folder, const CString& file) {
    CString result = folder;
    if (result.IsEmpty() || result[result.GetLength() - 1] != '\\') result += '\\';
    if (!file.IsEmpty() && file[0] == '\\')
        result += file.Mid(1);
    else
        result += file;
    return result;
}

CString FileNameFromPath(const CString& path) {
    int sep = path.ReverseFind('\\');
    return sep < 0 ? path : path.Mid(sep + 1);
}

CString StripExtension(const CString& path) {
    int dot = ExtensionDot(path);
    return dot < 0 ? path : path.Left(dot);
}

CString GetFileExtension(const CString& path) {
    int dot = ExtensionDot(path);
    if (dot < 0) return CString();
    CString ext = path.Mid(dot + 1);
    ext.MakeLower();
    return ext;
}

void SplitPath(const CString& path, CString& title, CString& folder, CString& extension) {
    extension = GetFileExtension(path);
    CString stem = StripExtension(path);
    title = FileNameFromPath(stem);
    folder = stem.Left(stem.ReverseFind('\\') + 1);
}

CString NativeToDocumentPath(const std::string& native) {
    std::string p = native;
    std::replace(p.begin(), p.end(), '/', '\\');
    return CString(p);
}

// ---------------------------------------------------------------------------
// Archive form of a standard string

void CArchive_WriteStdString(CArchive& ar, const std::string& s) { ar.WriteString(CString(s)); }

std::string CArchive_ReadStdString(CArchive& ar) {
    CString s;
    ar.ReadString(s);
    return ToStdString(s);
}
