// Helpers of the host's tests: a scratch folder, running the wqhost
// executable, small MIDI files and the test synthesizer's counts.
#pragma once

#include "tests/tools/plugin/test_synth_probe.h"
#include "tools/file_bytes.h"
#include "tools/plugin_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

// A folder of its own for one test, removed with its contents afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("wqhost_test_" + std::to_string(random()) + "_" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline std::string ShellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct CommandResult {
    int exitCode = -1;
    std::string out, err;
};

#if defined(_WIN32)
// Windows: through cmd, whose exit code is the program's; the prefix is a
// cmd command (InFolderPrefix). A build folder's path written the Unix way
// (the Windows build runs under wine) is given as the drive wine maps the
// root to.
inline std::string CmdQuoted(const std::string& s) { return "\"" + s + "\""; }
inline std::string InFolderPrefix(const ScratchFolder& folder) { return "cd /d " + CmdQuoted(folder.File("")) + " &&"; }
inline CommandResult RunWqHost(const ScratchFolder& folder, const std::vector<std::string>& args,
                               const std::string& environment = "") {
    const std::string out = folder.File("stdout.txt"), err = folder.File("stderr.txt");
    std::string program = WQHOST_PATH;
    if (!program.empty() && program[0] == '/') {
        for (char& c : program)
            if (c == '/') c = '\\';
        program = "Z:" + program;
    }
    std::string command = environment + (environment.empty() ? "" : " ") + CmdQuoted(program);
    for (const std::string& a : args) command += " " + CmdQuoted(a);
    command += " >" + CmdQuoted(out) + " 2>" + CmdQuoted(err);
    CommandResult result;
    // cmd takes the first and the last quote of its line away.
    result.exitCode = std::system(CmdQuoted(command).c_str());
    std::vector<uint8_t> bytes;
    std::string error;
    if (ReadFileBytes(out, bytes, error)) result.out.assign(bytes.begin(), bytes.end());
    if (ReadFileBytes(err, bytes, error)) result.err.assign(bytes.begin(), bytes.end());
    return result;
}
#else
// Runs wqhost with the arguments (through the shell, which reports the exit
// code); environment is an optional "NAME=value" prefix.
inline std::string InFolderPrefix(const ScratchFolder& folder) { return "cd " + ShellQuoted(folder.File("")) + " &&"; }
inline CommandResult RunWqHost(const ScratchFolder& folder, const std::vector<std::string>& args,
                               const std::string& environment = "") {
    const std::string out = folder.File("stdout.txt"), err = folder.File("stderr.txt"), rc = folder.File("rc.txt");
    std::string command = environment + (environment.empty() ? "" : " ") + ShellQuoted(WQHOST_PATH);
    for (const std::string& a : args) command += " " + ShellQuoted(a);
    command += " >" + ShellQuoted(out) + " 2>" + ShellQuoted(err) + "; echo $? >" + ShellQuoted(rc);
    CommandResult result;
    if (std::system(command.c_str()) == -1) return result;
    std::vector<uint8_t> bytes;
    std::string error;
    if (ReadFileBytes(rc, bytes, error)) result.exitCode = std::atoi(std::string(bytes.begin(), bytes.end()).c_str());
    if (ReadFileBytes(out, bytes, error)) result.out.assign(bytes.begin(), bytes.end());
    if (ReadFileBytes(err, bytes, error)) result.err.assign(bytes.begin(), bytes.end());
    return result;
}
#endif

// A format 1 Standard MIDI File of a tempo track and a track of channel
// messages {delta ticks (below 128), status, data1, data2 (-1: none)},
// followed by raw event bytes (delta times included) before its end.
struct SmfMessage {
    uint8_t delta, status, data1;
    int data2;
};

inline std::vector<uint8_t> BuildSmf(uint16_t division, uint32_t usPerQuarter, const std::vector<SmfMessage>& messages,
                                     const std::vector<uint8_t>& raw = {}) {
    auto be32 = [](std::vector<uint8_t>& b, uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
    };
    std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, uint8_t(division >> 8), uint8_t(division)};
    const std::vector<uint8_t> tempo = {0x00, 0xFF, 0x51, 0x03, uint8_t(usPerQuarter >> 16), uint8_t(usPerQuarter >> 8),
                                        uint8_t(usPerQuarter), 0x00, 0xFF, 0x2F, 0x00};
    std::vector<uint8_t> notes;
    for (const SmfMessage& m : messages) {
        notes.insert(notes.end(), {m.delta, m.status, m.data1});
        if (m.data2 >= 0) notes.push_back(uint8_t(m.data2));
    }
    notes.insert(notes.end(), raw.begin(), raw.end());
    notes.insert(notes.end(), {0x00, 0xFF, 0x2F, 0x00});
    for (const std::vector<uint8_t>* track : {&tempo, static_cast<const std::vector<uint8_t>*>(&notes)}) {
        f.insert(f.end(), {'M', 'T', 'r', 'k'});
        be32(f, uint32_t(track->size()));
        f.insert(f.end(), track->begin(), track->end());
    }
    return f;
}

inline intptr_t SynthProbe(PluginHost& host, TestSynthProbe which) {
    return host.Dispatch(effVendorSpecific, kTestSynthProbe, which);
}

// The synthesizer's breaches of the calling sequence, with the first one.
inline std::string SynthErrors(PluginHost& host) {
    char first[512] = {};
    const intptr_t count = host.Dispatch(effVendorSpecific, kTestSynthProbe, kProbeErrors, first);
    return count == 0 ? std::string() : std::to_string(count) + " errors, first: " + first;
}
