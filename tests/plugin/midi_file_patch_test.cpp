// The MIDI file modules inside the plug-in as a host drives it: a patch
// plays the Standard MIDI File it embeds in time on its MIDI output, and a
// patch records the host's MIDI into a file beside the plug-in that reads
// back with the same events at the same times, never outside that folder.
#include "modules/midi/smf_reader.h"
#include "tests/plugin/host_test_util.h"
#include "tests/plugin/plugin_test_util.h"
#include "tests/support/midi_file_patches.h"
#include "tools/plugin_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Notes at ticks 0, 96 and 192 (division 96), 150 bpm from a tempo event,
// the end at tick 288.
std::vector<uint8_t> Song() {
    // Each event begins with its delta time, and 0x60 is 96 ticks, one quarter at this division.
    // Each note-off therefore shares its tick with the next note-on, which comes with a delta of
    // 0. The tempo bytes 06 1A 80 read as 0x061A80, which is 400000 microseconds per quarter.
    const uint8_t track[] = {0x00, 0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80,  // 400000 us: 150 bpm
                             0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x40, 0x00, 0x90, 0x3E, 0x64,
                             0x60, 0x80, 0x3E, 0x40, 0x00, 0x90, 0x40, 0x64, 0x60, 0x80, 0x40, 0x40,
                             0x00, 0xFF, 0x2F, 0x00};
    // The header states format 0, one track and division 96. The track length is a four-byte
    // big-endian number of which only the lowest byte is filled in, so the track must stay below
    // 256 bytes; it has 35 now.
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0,
                                 uint8_t(sizeof track)};
    for (uint8_t b : track) file.push_back(b);
    return file;
}

TEST(MidiFilePatch, APatchPlaysItsEmbeddedFileInTimeOnItsMidiOutput) {
    pluginpatches::PatchOptions options;
    // The file is embedded with a folder and an extension while the player asks for plain "song",
    // so the test also covers finding the entry from its bare name.
    options.embeddedFiles = {{"songs\\song.mid", Song()}};
    midifilepatches::PlayerValues values;
    values.fileName = "song";
    plugintest::ScratchFolder folder;
    const std::string path = plugintest::InstallPlugin(folder, WAVEQUILL_VST_PATH, "Player",
                                                       midifilepatches::MidiPlayerPatch(options, values));
    // 17640 is a multiple of neither block size, so the notes cannot all fall on a block start,
    // and their offsets inside a block are tested too.
    for (int32_t block : {64, 512}) {
        SCOPED_TRACE(block);
        HostSettings settings;
        settings.blockSize = block;
        auto host = plugintest::LoadHost(path, settings);
        ASSERT_NE(host, nullptr);
        host->Resume();
        const int64_t delay = host->Effect()->initialDelay;
        std::vector<std::vector<float>> out;
        // The last note-off is due at 52920 after the delay, so 60000 frames past it hold the
        // whole song.
        host->Render(60000 + delay, out);
        std::vector<std::pair<int64_t, std::vector<uint8_t>>> notes;
        // Masking with 0xE0 keeps status bytes 0x80 to 0x9F, the note-offs and note-ons of every
        // channel: 0x90 gives 0x80, while 0xB0 gives 0xA0 and is skipped. Subtracting the delay
        // puts the first note at 0.
        for (const HostEvent& e : host->MidiOutput())
            if (!e.bytes.empty() && (e.bytes[0] & 0xE0) == 0x80) notes.push_back({e.frame - delay, e.bytes});
        // A quarter at 150 bpm is 17640 samples.
        const std::vector<std::pair<int64_t, std::vector<uint8_t>>> expected = {
            {0, {0x90, 0x3C, 0x64}},     {17640, {0x80, 0x3C, 0x40}}, {17640, {0x90, 0x3E, 0x64}},
            {35280, {0x80, 0x3E, 0x40}}, {35280, {0x90, 0x40, 0x64}}, {52920, {0x80, 0x40, 0x40}},
        };
        ASSERT_EQ(notes.size(), expected.size());
        for (size_t i = 0; i < notes.size(); ++i) {
            EXPECT_EQ(notes[i].first, expected[i].first) << i;
            ASSERT_GE(notes[i].second.size(), 3u) << i;
            EXPECT_EQ(std::vector<uint8_t>(notes[i].second.begin(), notes[i].second.begin() + 3), expected[i].second)
                << i;
        }
        host->Suspend();
    }
}

TEST(MidiFilePatch, APatchRecordsTheHostsMidiBesideThePluginAndNowhereElse) {
    plugintest::ScratchFolder folder;
    // The plug-in sits one level below the scratch folder, so a name that climbs out of its place
    // would still land where the test can look for it.
    const std::filesystem::path inside = folder.path() / "plugin";
    std::filesystem::create_directories(inside);
    struct Case {
        const char* name;
        const char* written;  // where the file lands (empty: nowhere)
    };
    const Case cases[] = {
        {"take", "plugin/Recorder/take.mid"},
        {"takes\\first", "plugin/Recorder/takes/first.mid"},
        {"..\\take", ""},
        {"../take", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = inside.string() + "/Recorder.so";
        // The cases share one plug-in path, so each overwrites the copy and the patch of the case
        // before, and does so before the host loads them.
        std::filesystem::copy_file(WAVEQUILL_VST_PATH, path, std::filesystem::copy_options::overwrite_existing);
        plugintest::WriteBytes(inside.string() + "/Recorder.dat",
                               midifilepatches::MidiRecorderPatch(pluginpatches::PatchOptions{}, c.name));
        {
            auto host = plugintest::LoadHost(path, HostSettings{});
            ASSERT_NE(host, nullptr);
            ::testing::internal::CaptureStderr();
            host->Resume();
            // At 44100 Hz these frames are 10, 510 and 1000 ms: 22491 / 44100 = 0.51 s. The
            // program change goes in as 0xC2 and is expected back as 0xC0, on the first channel.
            host->QueueEvents({HostEvent{441, {0x90, 60, 100}}, HostEvent{22491, {0x80, 60, 64}},
                               HostEvent{44100, {0xC2, 9, 0}}});
            std::vector<std::vector<float>> out;
            host->Render(50000, out);
            host->Suspend();
            // This also ends the capture, which has to happen before the next case starts one, as
            // GoogleTest allows a single stderr capture at a time.
            const std::string messages = ::testing::internal::GetCapturedStderr();
            if (*c.written == 0) {
                EXPECT_NE(messages.find("File open error : "), std::string::npos) << messages;
            }
        }
        // These two checks run for the accepted names as well, and cover both folders above the
        // recorder's own.
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "take.mid"));
        EXPECT_FALSE(std::filesystem::exists(inside / "take.mid"));
        if (*c.written == 0) continue;
        const std::vector<uint8_t> bytes = plugintest::ReadBytes((folder.path() / c.written).string());
        SmfFile file;
        ASSERT_TRUE(file.Parse(bytes)) << file.Error();
        // With 1000 time code ticks per second one tick is a millisecond, so the ticks below
        // compare directly with times in ms.
        EXPECT_TRUE(file.IsTimeCode());
        EXPECT_DOUBLE_EQ(file.TimeCodeTicksPerSecond(), 1000.0);
        std::vector<std::pair<uint64_t, std::vector<uint8_t>>> events;
        for (const SmfEvent& e : file.Events())
            if (e.kind == SmfEventKind::Channel) events.push_back({e.tick, {e.status, e.data1, e.data2}});
        // Milliseconds since the engine started: the host's frames.
        const std::vector<std::pair<uint64_t, std::vector<uint8_t>>> expected = {
            {10, {0x90, 60, 100}}, {510, {0x80, 60, 64}}, {1000, {0xC0, 9, 0}}};
        EXPECT_EQ(events, expected);
    }
}

}  // namespace
