/*
 * Gives the tests temporary folders, a host that finds sound files, and whole-file reading and
 * writing. WaveHost tries the disk under its folder first and then the embedded map, so a file on
 * disk hides an embedded one. Messages pile up in the host's queue until TakeMessages empties it,
 * so a second call returns what came since the first.
 */
#include "tests/modules/sample/support/wave_rig.h"

#include <atomic>
#include <random>
#include <fstream>
#include <iterator>

namespace wave_rig {

TempFolder::TempFolder(const std::string& name) {
    // Unique across the test processes that run at once, and within one.
    static std::atomic<int> serial{0};
    // Drawn once per process, this tells processes apart, while the atomic serial tells apart the
    // folders of one process.
    static const unsigned process = std::random_device{}();
    path_ = std::filesystem::temp_directory_path() /
            ("wq_" + name + "_" + std::to_string(process) + "_" + std::to_string(serial++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

CString WaveHost::ExpandFilePath(const CString& name, const CString& file_type) {
    std::string n = name.GetString();
    if (std::filesystem::path(n).extension().empty()) n += "." + std::string(file_type.GetString());
    return CString((folder_ + "/" + n).c_str());
}

std::unique_ptr<CFile> WaveHost::OpenDataFile(const CString& name, const CString& file_type, unsigned open_flags) {
    auto disk = std::make_unique<CFile>();
    if (disk->Open(ExpandFilePath(name, file_type).GetString(), open_flags)) return disk;
    auto it = embedded.find(name.GetString());
    if (it == embedded.end()) return nullptr;
    return std::make_unique<CMemFile>(static_cast<const uint8_t*>(it->second.data()),
                                      static_cast<unsigned>(it->second.size()));
}

std::vector<std::string> WaveHost::TakeMessages() {
    std::vector<std::string> texts;
    my_msg_que_input_stream in(&queue);
    while (queue.BytesAvailable() > 0) {
        in.ReadInt();  // handle
        const uint32_t id = static_cast<uint32_t>(in.ReadInt());
        // Just the message box layout is known here, so another kind of message ends the reading.
        if (id != kMsgMessageBox) break;
        std::string text;
        in.ReadString(text);
        in.ReadInt();  // box type
        texts.push_back(text);
    }
    return texts;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace wave_rig
