// Shared pieces of the plug-in shell tests: a scratch folder, a fake
// plug-in file (a 64-bit ELF image with an optional resource section), and
// an application that records what the document hands it.
#pragma once

#include "plugin/document_application.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace plugintest {

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() / ("wq_plugin_test_" + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A copy of the plug-in shared object `plugin` in the folder as name.so,
// with the patch beside it as name.dat; the copy's path.
inline std::string InstallPlugin(const ScratchFolder& folder, const std::string& plugin, const std::string& name,
                                 const std::vector<uint8_t>& patch) {
    const std::string path = folder.File(name + ".so");
    std::filesystem::copy_file(plugin, path, std::filesystem::copy_options::overwrite_existing);
    WriteBytes(folder.File(name + ".dat"), patch);
    return path;
}

// The frequency of a periodic signal sampled at sampleRate, from its rising
// zero crossings (each placed between its two samples) over the whole
// signal; 0 with fewer than two crossings.
inline double MeasuredHz(const std::vector<float>& signal, double sampleRate) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < signal.size(); ++i) {
        if (signal[i - 1] < 0.0f && signal[i] >= 0.0f) {
            const double at = double(i - 1) + double(-signal[i - 1]) / double(signal[i] - signal[i - 1]);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings < 2 ? 0.0 : (crossings - 1) * sampleRate / (last - first);
}

// A minimal ELF64 little-endian file with the sections null, `section`
// holding `payload`, and ".shstrtab".
inline std::vector<uint8_t> ElfWithSection(const std::string& section, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out(64, 0);
    auto put = [&out](size_t at, uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out[at + size_t(i)] = uint8_t(value >> (8 * i));
    };
    const uint8_t ident[] = {0x7f, 'E', 'L', 'F', 2, 1, 1};
    std::copy(std::begin(ident), std::end(ident), out.begin());
    put(0x10, 3, 2);   // shared object
    put(0x12, 62, 2);  // x86-64
    put(0x14, 1, 4);
    put(0x34, 64, 2);
    const size_t payloadAt = out.size();
    out.resize(payloadAt + payload.size());
    std::copy(payload.begin(), payload.end(), out.begin() + std::ptrdiff_t(payloadAt));
    std::string names;
    names += '\0';
    const size_t sectionName = names.size();
    names += section;
    names += '\0';
    const size_t tableName = names.size();
    names += ".shstrtab";
    names += '\0';
    const size_t namesAt = out.size();
    out.insert(out.end(), names.begin(), names.end());
    while (out.size() % 8) out.push_back(0);
    const size_t headersAt = out.size();
    out.resize(headersAt + 3 * 64, 0);
    auto header = [&](int index, size_t name, uint32_t type, size_t offset, size_t size) {
        const size_t h = headersAt + size_t(index) * 64;
        put(h + 0, name, 4);
        put(h + 4, type, 4);
        put(h + 24, offset, 8);
        put(h + 32, size, 8);
    };
    header(1, sectionName, 1, payloadAt, payload.size());
    header(2, tableName, 3, namesAt, names.size());
    put(0x28, headersAt, 8);
    put(0x3A, 64, 2);
    put(0x3C, 3, 2);
    put(0x3E, 2, 2);
    return out;
}

// Records what the document hands to the application.
class RecordingApplication : public DocumentApplication {
public:
    void ExtractEmbeddedFiles(EmbeddedFileList files) override {
        for (const auto& f : files) fileNames.push_back(f->GetFileName().GetString());
    }
    void StopSound() override { ++stopCount; }

    std::vector<std::string> fileNames;
    int stopCount = 0;
};

}  // namespace plugintest
