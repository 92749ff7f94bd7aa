/*
 * Runs the sox program through the shell and turns what it leaves into C++ values. Run sends
 * standard error to a temporary log, reads it back if asked and deletes it. ToFloat builds on Run:
 * it has sox write raw floats beside the input, loads them and removes that file.
 */
#include "tests/modules/sample/support/sox.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace sox {

bool Available() {
    // The function static makes the shell run once per process; later calls reuse the answer.
    static const bool found = std::system("sox --version > /dev/null 2>&1") == 0;
    return found;
}

std::string Quote(const std::string& path) {
    std::string q = "'";
    for (char c : path) {
        // A single quote cannot be escaped inside single quotes, so it closes the string, adds an
        // escaped quote and reopens: it's becomes 'it'\''s'.
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

int Run(const std::string& command, std::string* errors) {
    const std::filesystem::path log =
        std::filesystem::temp_directory_path() / ("wq_sox_" + std::to_string(std::hash<std::string>{}(command)) + ".err");
    const int status = std::system((command + " 2> " + Quote(log.string())).c_str());
    if (errors != nullptr) {
        std::ifstream in(log);
        *errors = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code ignored;
    std::filesystem::remove(log, ignored);
    return status;
}

std::vector<float> ToFloat(const std::string& path) {
    const std::string raw = path + ".f32";
    std::vector<float> out;
    if (Run("sox -D " + Quote(path) + " -t raw -e floating-point -b 32 -L " + Quote(raw)) != 0) return out;
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    out.resize(bytes.size() / 4);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
    std::error_code ignored;
    std::filesystem::remove(raw, ignored);
    return out;
}

}  // namespace sox
