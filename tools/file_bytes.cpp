/*
 * Moves whole files between disk and memory through C stdio, turning each failure into a message
 * that names the path.
 */
#include "tools/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error, size_t maxBytes) {
    bytes.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    uint8_t buffer[65536];
    bool ok = true;
    for (;;) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, f);
        if (n > 0) {
            // Tested before the append, so bytes stays within the limit; a file of exactly
            // maxBytes still passes.
            if (bytes.size() + n > maxBytes) {
                error = "'" + path + "' is too large";
                ok = false;
                break;
            }
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        // A short read means end of file or an error, and ferror tells which. A file of exactly
        // 65536 bytes needs a second read, which returns 0.
        if (n < sizeof buffer) {
            if (std::ferror(f)) {
                error = "cannot read '" + path + "'";
                ok = false;
            }
            break;
        }
    }
    std::fclose(f);
    // A failed read leaves no partial content behind.
    if (!ok) bytes.clear();
    return ok;
}

bool WriteFileBytes(const std::string& path, const uint8_t* data, size_t size, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot create '" + path + "': " + std::strerror(errno);
        return false;
    }
    // With size 0, data may be null and fwrite is skipped.
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    // fclose flushes the buffered rest, so a full disk may show up only here.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}
