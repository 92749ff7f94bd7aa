// CString: the 8-bit string class the document model is written against.
//
// Text is kept as bytes (the documents' Windows-1252 text); conversion to
// UTF-8 happens only where text leaves for a Linux API or a display
// (text_encoding.h). Comparisons are byte-wise; the case-insensitive forms
// fold ASCII letters only. Format() follows printf but never depends on the
// process locale: numbers always use a decimal point.
#pragma once

// The C99 printf the formatting functions follow (the Windows build uses
// mingw's own, which knows %zu and %lld, in place of the system's).
#if defined(__MINGW32__)
#define WQ_PRINTF_LIKE(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define WQ_PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))
#endif

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

class CString {
public:
    CString() = default;
    CString(const char* s) : s_(s ? s : "") {}
    CString(const char* s, int length) : s_(s ? std::string(s, length > 0 ? size_t(length) : 0) : std::string()) {}
    CString(char ch, int repeat = 1) : s_(repeat > 0 ? size_t(repeat) : 0, ch) {}
    CString(std::string s) : s_(std::move(s)) {}
    CString(std::string_view s) : s_(s) {}

    int GetLength() const { return int(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }
    char GetAt(int i) const { return s_.at(size_t(i)); }
    void SetAt(int i, char ch) { s_.at(size_t(i)) = ch; }
    char operator[](int i) const { return GetAt(i); }

    const char* GetString() const { return s_.c_str(); }
    operator const char*() const { return s_.c_str(); }
    const std::string& str() const { return s_; }
    std::string& str() { return s_; }

    // A writable buffer of at least minLength characters; ReleaseBuffer(-1)
    // cuts the text at its first zero byte.
    char* GetBuffer(int minLength = 0);
    void ReleaseBuffer(int newLength = -1);

    CString& operator=(const char* s) { s_ = s ? s : ""; return *this; }
    CString& operator=(char ch) { s_.assign(1, ch); return *this; }
    CString& operator+=(const CString& o) { s_ += o.s_; return *this; }
    CString& operator+=(const char* s) { if (s) s_ += s; return *this; }
    CString& operator+=(char ch) { s_ += ch; return *this; }

    // Byte-wise comparison: <0, 0, >0 like strcmp.
    int Compare(const char* s) const;
    // ASCII case-insensitive comparison.
    int CompareNoCase(const char* s) const;

    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;

    // Positions are 0-based; -1 when not found.
    int Find(char ch, int start = 0) const;
    int Find(const char* sub, int start = 0) const;
    int ReverseFind(char ch) const;
    int FindOneOf(const char* chars) const;

    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();
    int Replace(char from, char to);
    int Replace(const char* from, const char* to);
    int Remove(char ch);
    int Insert(int index, const char* s);
    int Insert(int index, char ch);
    int Delete(int index, int count = 1);

    CString& Trim();
    CString& TrimLeft();
    CString& TrimRight();
    CString& TrimLeft(char ch);
    CString& TrimRight(char ch);
    CString& TrimLeft(const char* chars);
    CString& TrimRight(const char* chars);

    void Format(const char* format, ...) WQ_PRINTF_LIKE(2, 3);
    void AppendFormat(const char* format, ...) WQ_PRINTF_LIKE(2, 3);
    void FormatV(const char* format, va_list args);

    friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
    friend bool operator==(const CString& a, const char* b) { return a.s_ == (b ? b : ""); }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
    friend bool operator<(const CString& a, const CString& b) { return a.s_ < b.s_; }
    friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
    friend CString operator+(const CString& a, const char* b) { return CString(a.s_ + (b ? b : "")); }
    friend CString operator+(const char* a, const CString& b) { return CString((a ? a : "") + b.s_); }
    friend CString operator+(const CString& a, char b) { return CString(a.s_ + b); }

private:
    std::string s_;
};

// printf into a std::string with the "C" locale, whatever the process locale.
std::string FormatC(const char* format, ...) WQ_PRINTF_LIKE(1, 2);
std::string FormatCV(const char* format, va_list args);
