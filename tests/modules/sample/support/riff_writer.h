// Builds RIFF files byte by byte for the tests: chunks, lists and forms
// with their sizes and pad bytes, and raw bytes to damage them with.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace riff_test {

using Bytes = std::vector<uint8_t>;

inline void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

inline void Le16(Bytes& to, uint32_t v) {
    to.push_back(uint8_t(v));
    to.push_back(uint8_t(v >> 8));
}

inline void Le32(Bytes& to, uint32_t v) {
    for (int s = 0; s < 32; s += 8) to.push_back(uint8_t(v >> s));
}

inline void Id(Bytes& to, const char* id) {
    for (int i = 0; i < 4; ++i) to.push_back(uint8_t(id[i]));
}

// A chunk with its size and, for an odd size, a pad byte. A size other
// than the body's length can be forced (damaged files).
inline Bytes Chunk(const char* id, const Bytes& body, int64_t forcedSize = -1) {
    Bytes b;
    Id(b, id);
    Le32(b, forcedSize >= 0 ? uint32_t(forcedSize) : uint32_t(body.size()));
    Append(b, body);
    if (body.size() & 1) b.push_back(0);
    return b;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) Append(b, p);
    return b;
}

// "LIST" or "RIFF" with a type and the given contents.
inline Bytes Container(const char* id, const char* type, const Bytes& contents, int64_t forcedSize = -1) {
    Bytes body;
    Id(body, type);
    Append(body, contents);
    return Chunk(id, body, forcedSize);
}

inline Bytes List(const char* type, const Bytes& contents) { return Container("LIST", type, contents); }
inline Bytes Riff(const char* form, const Bytes& contents, int64_t forcedSize = -1) {
    return Container("RIFF", form, contents, forcedSize);
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

} // namespace riff_test
