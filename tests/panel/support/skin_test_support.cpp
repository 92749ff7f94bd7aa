/*
 * Creates throwaway skin folders and encodes small images for them in memory. The encoders return
 * plain bytes, which a test passes to ScratchFolder::Write; the folder and its contents go when
 * the object does.
 */
#include "support/skin_test_support.h"

#include <atomic>
#include <fstream>
#include <random>

#include "platform/file.h"
#include "platform/gfx/png_image.h"
#include "tests/platform/gfx/support/bmp_fixtures.h"

namespace skintest {

ScratchFolder::ScratchFolder() {
    static std::atomic<int> counter{0};
    std::random_device rd;
    // The random part separates test processes running at once, the counter separates folders
    // within one process.
    path_ = std::filesystem::temp_directory_path() /
            ("wq_skins_" + std::to_string(rd()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    // With an error code the removal reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

CString ScratchFolder::Prefix() const { return CString(path_.string() + "/"); }

void ScratchFolder::Write(const std::string& relative, const std::string& bytes) const {
    const std::filesystem::path p = path_ / relative;
    std::filesystem::create_directories(p.parent_path());
    // Binary mode keeps line endings and image bytes exactly as given on every platform.
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

void ScratchFolder::Write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    Write(relative, std::string(bytes.begin(), bytes.end()));
}

std::vector<uint8_t> ColourPng(int width, int height, const std::vector<uint32_t>& pixels) {
    CMemFile mem;
    WritePngToStream(&mem, &width, &height, pixels.data(), false);
    std::vector<uint8_t> out(size_t(mem.GetLength()));
    // Writing left the position at the end, so reading without this would return nothing.
    mem.SeekToBegin();
    if (!out.empty()) mem.Read(out.data(), unsigned(out.size()));
    return out;
}

std::vector<uint8_t> SolidPng(int width, int height, uint32_t pixel) {
    return ColourPng(width, height, std::vector<uint32_t>(size_t(width) * size_t(height), pixel));
}

std::vector<uint8_t> Bmp24(int width, int height, const std::vector<uint32_t>& pixels) {
    bmpfixture::Layout l;
    l.width = width;
    l.height = height;
    l.bitsPerPixel = 24;
    l.values = pixels;
    return bmpfixture::Encode(l);
}

CString RepositorySkinsFolder() { return CString(std::string(WQ_REPO_SKINS_DIR) + "/"); }

}  // namespace skintest
