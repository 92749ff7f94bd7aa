// "MIDI Player" on real songs (Debian's openttd-openmsx), checked against an
// independent reader (python3-mido): every note-on and note-off lands on
// round(seconds x sample rate) +- 1 sample, across tempo changes, at two
// sample rates and two host block sizes.
#include "modules/midi/ug_midi_player.h"

#include "tests/modules/midi/support/midi_file_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace midi_file_rig;

const char* const kSongFolder = "/usr/share/games/openttd/baseset/openmsx/";

struct Reference {
    double seconds;
    int32_t message;
};

// Note-ons and note-offs with their times in seconds, as mido reads them
// (tracks merged in time order, tracks in file order at equal times).
// Empty when mido cannot be run.
std::vector<Reference> ReadWithMido(const std::string& path, const Scratch& scratch) {
    const std::string script = scratch.Path("read.py");
    const std::string out = scratch.Path("notes.txt");
    {
        std::ofstream py(script);
        py << "import sys, mido\n"
              "t = 0.0\n"
              "with open(sys.argv[2], 'w') as out:\n"
              "    for m in mido.MidiFile(sys.argv[1]):\n"
              "        t += m.time\n"
              "        if m.type in ('note_on', 'note_off'):\n"
              "            b = m.bytes()\n"
              "            out.write('%.12f %d %d %d\\n' % (t, b[0], b[1], b[2]))\n";
    }
    // Debian's interpreter, which has Debian's mido (another python3 may
    // come first on the path).
    const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const std::string command = python + " '" + script + "' '" + path + "' '" + out + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    std::vector<Reference> notes;
    std::ifstream in(out);
    double t;
    int status, d1, d2;
    while (in >> t >> status >> d1 >> d2) notes.push_back({t, status | d1 << 8 | d2 << 16});
    return notes;
}

TEST(MidiPlayerRealFiles, NotesLandOnTheIndependentReadersTimesToTheSample) {
    // Many tempo changes (400000 and 500000 us); tempos of 109 and 81 bpm;
    // 180 and 69.0000 bpm (869565 us) with division 192; 17 tracks.
    const char* const songs[] = {"midnight_snow_run.mid", "be_sharp_bw_redfarn.mid", "chuggachugga.mid",
                                 "busy_schedule.mid"};
    Scratch scratch;
    for (const char* song : songs) {
        const std::string path = std::string(kSongFolder) + song;
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "openttd-openmsx is not installed (tools/setup.sh)";
        const std::vector<Reference> reference = ReadWithMido(path, scratch);
        if (reference.empty()) GTEST_SKIP() << "python3-mido is not installed (tools/setup.sh)";
        for (float rate : {44100.0f, 48000.0f}) {
            for (int32_t block : {64, 512}) {
                PlayerSettings s;
                s.file = path;
                s.rate = rate;
                s.host_block = block;
                PlayerRig rig(scratch, s);
                ASSERT_TRUE(rig.player->IsLoaded()) << song;
                rig.RunTo(INT32_MAX - 4096);
                ASSERT_GE(rig.halted_at, 0) << song << ": the song did not end";
                std::vector<MidiSink::Word> notes;
                for (const MidiSink::Word& w : rig.Seen())
                    if ((w.message & 0xE0) == 0x80) notes.push_back(w);
                ASSERT_EQ(notes.size(), reference.size()) << song;
                int32_t misses = 0;
                for (size_t i = 0; i < notes.size() && misses < 10; ++i) {
                    const double expected = std::round(reference[i].seconds * rate);
                    const bool ok = notes[i].message == reference[i].message &&
                                    std::abs(double(notes[i].time) - expected) <= 1.0;
                    if (!ok) {
                        ++misses;
                        ADD_FAILURE() << song << " at " << rate << " Hz, blocks of " << block << ", note " << i
                                      << ": " << std::hex << notes[i].message << std::dec << " at "
                                      << notes[i].time << ", expected " << std::hex << reference[i].message
                                      << std::dec << " at " << expected;
                    }
                }
            }
        }
    }
}

}  // namespace
