// Helpers of the skin tests: a scratch skins folder on disk, PNG and BMP
// files written into it, and a surface to blend into.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cstring.h"

namespace skintest {

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The folder as a skins-folder prefix (ends with '/').
    CString Prefix() const;
    // Writes a file (creating its folders); relative to the folder.
    void Write(const std::string& relative, const std::string& bytes) const;
    void Write(const std::string& relative, const std::vector<uint8_t>& bytes) const;

private:
    std::filesystem::path path_;
};

// A PNG of 0xTTRRGGBB pixels (rows from the top).
std::vector<uint8_t> ColourPng(int width, int height, const std::vector<uint32_t>& pixels);
// A one-colour PNG.
std::vector<uint8_t> SolidPng(int width, int height, uint32_t pixel);
// A 24-bit BMP of 0x00RRGGBB pixels (rows from the top).
std::vector<uint8_t> Bmp24(int width, int height, const std::vector<uint32_t>& pixels);

// The folder of the repository's "default" skin.
CString RepositorySkinsFolder();

}  // namespace skintest
