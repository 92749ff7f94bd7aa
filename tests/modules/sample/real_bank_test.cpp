// Debian's TimGM6mb.sf2 (package timgm6mb-soundfont) against FluidSynth
// (package fluidsynth): the presets the bank offers, and single notes of
// melodic and percussion presets rendered by both. Skipped when either is
// not installed.
#include "modules/sample/soundfont_bank.h"
#include "modules/sample/ug_soundfont_user.h"
#include "tests/modules/sample/support/peer_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

namespace {

using namespace peer_render;

std::shared_ptr<const soundfont_file> LoadTim() {
    CFile f;
    if (!f.Open(kTimGM6mb, CFile::modeRead | CFile::typeBinary)) return nullptr;
    return soundfont_file::LoadShared(kTimGM6mb, f);
}

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s;
}

using Entry = std::tuple<int, int, std::string>;

TEST(RealBank, PresetListEqualsFluidSynthsListing) {
    if (!FileExists(kTimGM6mb) || !HaveFluidSynth()) GTEST_SKIP() << "TimGM6mb.sf2 or fluidsynth not installed";
    const auto dir = std::filesystem::path(testing::TempDir());
    const std::string commands = (dir / "inst_commands.txt").string(), listing = (dir / "inst_listing.txt").string();
    std::ofstream(commands) << "inst 1\n";
    const std::string run = "fluidsynth -n -i -q -a file -o audio.file.name=/dev/null -f '" + commands + "' '" +
                            kTimGM6mb + "' < /dev/null > '" + listing + "' 2>/dev/null";
    ASSERT_EQ(std::system(run.c_str()), 0);
    std::set<Entry> theirs;
    std::ifstream in(listing);
    for (std::string line; std::getline(in, line);) {
        int bank = 0, program = 0;
        char name[64] = {};
        if (std::sscanf(line.c_str(), "%d-%d %63[^\n]", &bank, &program, name) >= 2)
            theirs.insert({bank, program, Trimmed(name)});
    }
    ASSERT_GT(theirs.size(), 100u);

    auto file = LoadTim();
    ASSERT_TRUE(file);
    SoundFontBank bank(file);
    std::set<Entry> ours;
    for (int32_t p = 0; p < file->PresetCount(); ++p) {
        uint16_t program, b, bag;
        ASSERT_TRUE(file->PresetAt(p, program, b, bag));
        if (bank.GetPresetStatus(b, program) != 0) continue;  // empty or ROM only
        ours.insert({b, program, Trimmed(bank.GetPresetName(b, program).GetString())});
    }
    std::set<Entry> theirs_playable;
    for (const Entry& e : theirs)
        if (bank.GetPresetStatus(std::get<0>(e), std::get<1>(e)) == 0) theirs_playable.insert(e);
    EXPECT_EQ(ours, theirs_playable);
    EXPECT_GE(ours.size() + 5, theirs.size());
}

struct Note {
    int channel, bank, program, key;
};

// Melodic programs (bank 0, key 60) and percussion keys (channel 10, bank
// 128) whose sound is one zone played as it is stored. Presets that layer
// several zones, or that FluidSynth shapes with what the player does not
// apply (vibrato, filters, scale tuning, preset-level tuning), are left out.
TEST(RealBank, NotesAgreeWithFluidSynthOnOnsetSampleAndPitch) {
    if (!FileExists(kTimGM6mb) || !HaveFluidSynth()) GTEST_SKIP() << "TimGM6mb.sf2 or fluidsynth not installed";
    auto file = LoadTim();
    ASSERT_TRUE(file);
    std::vector<Note> notes;
    for (int program : {0, 1, 5, 8, 9, 11, 12, 14, 16, 17, 22, 24, 25, 26, 30, 32, 33, 40, 42, 56, 57, 61, 65, 68, 70,
                        72, 74, 104})
        notes.push_back({0, 0, program, 60});
    for (int key : {35, 36, 37, 38, 39, 40, 46, 49, 52, 53, 56, 57, 60, 62, 64}) notes.push_back({9, 128, 0, key});
    const int rate = 44100, frames = 48000;
    const double seconds = 0.8;
    for (const Note& n : notes) {
        SCOPED_TRACE("channel " + std::to_string(n.channel + 1) + " program " + std::to_string(n.program) + " key " +
                     std::to_string(n.key));
        auto peer = FluidRender(kTimGM6mb, OneNoteMidi(n.channel, n.bank, n.program, n.key, 127, seconds), rate);
        ASSERT_GE(peer.size(), size_t(frames) * 2);
        peer.resize(size_t(frames) * 2);
        // FluidSynth starts the events of a file one block late.
        const auto ours = OurRender(file, n.channel, n.bank, n.program, n.key, 127, kFluidLatency, frames, seconds);
        const Comparison c = Compare(ours, peer);
        // The note starts at its sample; FluidSynth's first sample of a
        // voice is at envelope level 0, so its first sound is one later.
        EXPECT_EQ(c.our_start, kFluidLatency);
        EXPECT_EQ(c.peer_start, kFluidLatency + 1);
        // The same sample, aligned within a few samples of the start.
        EXPECT_GE(c.correlation, 0.95);
        EXPECT_LE(std::abs(c.lag), 4);
        // The same rate, within a cent.
        EXPECT_TRUE(c.pitched);
        EXPECT_LT(std::fabs(c.cents), 1.0);
    }
}

} // namespace

namespace {

// FluidR3_GM.sf2 (package fluid-soundfont-gm, the system's default General
// MIDI bank) stores link 0 in most of its left/right pairs: those zones must
// play their own sample, never sample header 0.
TEST(RealBank, PairsWhoseLinksDoNotLinkBackPlayTheirOwnSample) {
    const char* path = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    if (!FileExists(path)) GTEST_SKIP() << "FluidR3_GM.sf2 not installed";
    CFile f;
    ASSERT_TRUE(f.Open(path, CFile::modeRead | CFile::typeBinary));
    auto file = soundfont_file::LoadShared(path, f);
    ASSERT_TRUE(file);
    auto* bank = new SoundFontBank(file);
    ug_soundfont_user user;
    user.AttachBank(bank);
    const sf_sample_header* first = bank->GetSampleHeader(0);
    int zones = 0, pairs = 0, mono_sides = 0;
    for (int32_t p = 0; p < file->PresetCount(); ++p) {
        uint16_t program, b, bag;
        file->PresetAt(p, program, b, bag);
        bank->SetBank(0, b);
        bank->SetProgram(0, program);
        for (int key = 0; key < 128; key += 3) {
            user.SelectZone(0, key, 100);
            if (!user.zone || user.main->IsRom()) continue;
            ++zones;
            const int32_t named = uint16_t(user.zone->Get(SFG_SAMPLE_ID));
            const sf_sample_header* own = bank->GetSampleHeader(named);
            if (named != 0) {
                EXPECT_NE(user.main, first);
                EXPECT_NE(user.linked, first);
            }
            if (user.linked) {
                ++pairs;
                EXPECT_TRUE(user.main == own || user.linked == own);
                EXPECT_EQ(bank->GetSampleHeader(user.main->link), user.linked);
                EXPECT_EQ(bank->GetSampleHeader(user.linked->link), user.main);
            } else {
                EXPECT_EQ(user.main, own);
                mono_sides += (own->type & (sf_sample_header::kLeft | sf_sample_header::kRight)) != 0;
            }
        }
    }
    EXPECT_GT(zones, 1000);
    EXPECT_GT(mono_sides, 100);  // the unlinked pairs
    user.AttachBank(nullptr);
    SoundFontBank::DeleteReleased();
    std::printf("zones %d, linked pairs %d, unlinked sides played mono %d\n", zones, pairs, mono_sides);
}

} // namespace
