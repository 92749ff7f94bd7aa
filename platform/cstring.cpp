/*
 * Implements byte-string editing and searching over a std::string, and printf-style formatting
 * shared by CString and free callers. Searches turn std::string::npos into -1, and the editing
 * methods clamp negative or overlong indexes instead of failing. The formatting methods all end in
 * FormatCV, which runs under a CLocaleScope and builds its result apart from the target string.
 * Letter case and white space are decided by fixed ASCII tests, so the process locale has no say
 * in them.
 */
#include "platform/cstring.h"

#include "platform/c_locale.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Bytes outside A to Z, accented Windows-1252 letters included, come back unchanged.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

// Tries a stack buffer first and allocates an exact one only for longer results. A null format or
// a formatting error gives an empty string.
std::string FormatCV(const char* format, va_list args) {
    if (!format) return {};
    CLocaleScope c_locale;
    va_list copy;
    // The first vsnprintf uses up its argument list, so it gets a copy and args stays fresh for a
    // second pass.
    va_copy(copy, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return {};
    // n excludes the terminator: 255 characters still fit in the 256 bytes, while 256 need the
    // second pass with a buffer of 257.
    if (size_t(n) < sizeof small) return std::string(small, size_t(n));
    std::string out(size_t(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(size_t(n));
    return out;
}

std::string FormatC(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = FormatCV(format, args);
    va_end(args);
    return s;
}

// Growth appends zero bytes, and a smaller minLength does not shorten the text. The pointer lasts
// until the string next reallocates, and GetLength counts the padding until ReleaseBuffer cuts it.
char* CString::GetBuffer(int minLength) {
    if (minLength > GetLength()) s_.resize(size_t(minLength));
    return s_.data();
}

void CString::ReleaseBuffer(int newLength) {
    if (newLength < 0) {
        s_.resize(std::strlen(s_.c_str()));
    } else {
        // The length can only shrink here; a larger newLength leaves the text as it is.
        s_.resize(std::min(size_t(newLength), s_.size()));
    }
}

int CString::Compare(const char* s) const {
    int r = s_.compare(s ? s : "");
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CString::CompareNoCase(const char* s) const {
    if (!s) s = "";
    size_t n = std::strlen(s);
    size_t m = std::min(n, s_.size());
    for (size_t i = 0; i < m; ++i) {
        // Comparing as unsigned char puts bytes from 0x80 up after ASCII whether or not plain char
        // is signed.
        unsigned char a = (unsigned char)AsciiLower(s_[i]);
        unsigned char b = (unsigned char)AsciiLower(s[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    // The common part is equal, so the shorter string sorts first: "ab" comes before "ABC".
    if (s_.size() == n) return 0;
    return s_.size() < n ? -1 : 1;
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

// A negative first moves to 0 without shortening count: Mid(-2, 3) of "hello" is "hel". substr
// cuts a count that runs past the end.
CString CString::Mid(int first, int count) const {
    if (first < 0) first = 0;
    if (count < 0) count = 0;
    // Keeps substr from throwing, which it does for a start beyond the end.
    if (first >= GetLength()) return CString();
    return CString(s_.substr(size_t(first), size_t(count)));
}

CString CString::Left(int count) const {
    if (count <= 0) return CString();
    return CString(s_.substr(0, size_t(count)));
}

CString CString::Right(int count) const {
    if (count <= 0) return CString();
    if (count >= GetLength()) return *this;
    return CString(s_.substr(s_.size() - size_t(count)));
}

int CString::Find(char ch, int start) const {
    if (start < 0) start = 0;
    if (start >= GetLength()) return -1;
    size_t p = s_.find(ch, size_t(start));
    return p == std::string::npos ? -1 : int(p);
}

int CString::Find(const char* sub, int start) const {
    if (!sub) return -1;
    if (start < 0) start = 0;
    // A start equal to the length is let through, unlike in the single-character form, because an
    // empty substring can match at the very end.
    if (start > GetLength()) return -1;
    size_t p = s_.find(sub, size_t(start));
    return p == std::string::npos ? -1 : int(p);
}

int CString::ReverseFind(char ch) const {
    size_t p = s_.rfind(ch);
    return p == std::string::npos ? -1 : int(p);
}

int CString::FindOneOf(const char* chars) const {
    if (!chars) return -1;
    size_t p = s_.find_first_of(chars);
    return p == std::string::npos ? -1 : int(p);
}

CString& CString::MakeUpper() {
    for (char& c : s_) c = AsciiUpper(c);
    return *this;
}

CString& CString::MakeLower() {
    for (char& c : s_) c = AsciiLower(c);
    return *this;
}

CString& CString::MakeReverse() {
    std::reverse(s_.begin(), s_.end());
    return *this;
}

int CString::Replace(char from, char to) {
    int n = 0;
    for (char& c : s_)
        if (c == from) { c = to; ++n; }
    return n;
}

int CString::Replace(const char* from, const char* to) {
    if (!from || !*from) return 0;
    std::string f(from), t(to ? to : "");
    int n = 0;
    size_t pos = 0;
    while ((pos = s_.find(f, pos)) != std::string::npos) {
        s_.replace(pos, f.size(), t);
        // Steps over the inserted text so that it is not searched again; replacing "a" by "aa"
        // would otherwise never end. "aba" becomes "aabaa" and the result is 2.
        pos += t.size();
        ++n;
    }
    return n;
}

int CString::Remove(char ch) {
    size_t before = s_.size();
    // std::remove only moves the kept characters forward; erase then drops the leftover tail.
    s_.erase(std::remove(s_.begin(), s_.end(), ch), s_.end());
    return int(before - s_.size());
}

int CString::Insert(int index, const char* s) {
    if (index < 0) index = 0;
    if (index > GetLength()) index = GetLength();
    s_.insert(size_t(index), s ? s : "");
    return GetLength();
}

int CString::Insert(int index, char ch) {
    if (index < 0) index = 0;
    if (index > GetLength()) index = GetLength();
    s_.insert(s_.begin() + index, ch);
    return GetLength();
}

int CString::Delete(int index, int count) {
    if (index < 0) index = 0;
    // erase limits count to what is left, so an overlong count deletes through to the end.
    if (count > 0 && index < GetLength()) s_.erase(size_t(index), size_t(count));
    return GetLength();
}

CString& CString::Trim() { return TrimRight().TrimLeft(); }

CString& CString::TrimLeft() {
    size_t i = 0;
    while (i < s_.size() && IsSpace(s_[i])) ++i;
    s_.erase(0, i);
    return *this;
}

CString& CString::TrimRight() {
    size_t n = s_.size();
    while (n > 0 && IsSpace(s_[n - 1])) --n;
    s_.resize(n);
    return *this;
}

CString& CString::TrimLeft(char ch) {
    size_t i = 0;
    while (i < s_.size() && s_[i] == ch) ++i;
    s_.erase(0, i);
    return *this;
}

CString& CString::TrimRight(char ch) {
    size_t n = s_.size();
    while (n > 0 && s_[n - 1] == ch) --n;
    s_.resize(n);
    return *this;
}

CString& CString::TrimLeft(const char* chars) {
    if (!chars) return *this;
    size_t i = s_.find_first_not_of(chars);
    // npos means that every character is in the set, so the whole text goes.
    s_.erase(0, i == std::string::npos ? s_.size() : i);
    return *this;
}

CString& CString::TrimRight(const char* chars) {
    if (!chars) return *this;
    size_t i = s_.find_last_not_of(chars);
    s_.resize(i == std::string::npos ? 0 : i + 1);
    return *this;
}

void CString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The text is complete before s_ changes, so an argument may point into this same string.
    s_ = FormatCV(format, args);
    va_end(args);
}

void CString::AppendFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    s_ += FormatCV(format, args);
    va_end(args);
}

void CString::FormatV(const char* format, va_list args) { s_ = FormatCV(format, args); }
