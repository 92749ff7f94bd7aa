// Whole-file reading and writing for the command-line tools (C stdio; the
// paths are native paths as given on the command line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the whole file; false with a message in error when it cannot.
// Files larger than maxBytes are refused.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
                   size_t maxBytes = size_t(1) << 31);
// Creates or replaces the file; false with a message in error when it cannot.
bool WriteFileBytes(const std::string& path, const uint8_t* data, size_t size, std::string& error);
inline bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    return WriteFileBytes(path, bytes.data(), bytes.size(), error);
}
