// "MIDI Player" and "MIDI Recorder" in patches read from documents: the
// plug values the document stores reach the modules (file name, tempo,
// loop and tempo settings, channel), and their plug lists are the ones
// documents number their values by.
#include "modules/midi/ug_midi_player.h"
#include "modules/midi/ug_midi_recorder.h"

#include "tests/modules/midi/support/midi_doc_rig.h"
#include "tests/modules/midi/support/midi_file_rig.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using midi_doc::Rig;
using midi_file_rig::Scratch;

TEST(MidiFileModules, PlugListsAreTheDocumentsNumbering) {
    const std::pair<const char*, std::vector<const char*>> modules[] = {
        {"MIDI Player", {"File Name", "Tempo", "MIDI Out", "Ignore MIDI tempo Changes", "Loop Mode"}},
        {"MIDI Recorder", {"File Name", "MIDI In", "Channel"}},
    };
    for (const auto& [type, names] : modules) {
        Rig rig({{type, {}}}, {});
        rig.Build();
        ug_base* dsp = rig.Dsp(0);
        ASSERT_NE(dsp, nullptr) << type;
        ASSERT_EQ(dsp->GetPlugCount(), int32_t(names.size())) << type;
        for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(dsp->GetPlug(int32_t(i))->name, CString(names[i])) << i;
    }
}

TEST(MidiFileModules, APlayerPlaysTheFileTempoAndLoopItsDocumentNames) {
    Scratch scratch;
    // Notes at ticks 0 and 96 at 60 bpm (ignored), the end at tick 192.
    midi_file_rig::Bytes body = midi_file_rig::Tempo(0, 1000000);
    midi_file_rig::Append(body, {0x00, 0x90, 0x3C, 0x64, 0x60, 0x90, 0x3E, 0x64, 0x60, 0x80, 0x3E, 0x00});
    scratch.Write("doc song.mid", midi_file_rig::File(0, 96, {midi_file_rig::TrackWithEnd(body)}));
    // 15 V: 150 bpm, 17640 samples a quarter; tempo events ignored; looping.
    Rig rig({{"MIDI Player", {{0, scratch.Path("doc song.mid")}, {1, "15"}, {3, "1"}, {4, "1"}}}}, {});
    rig.Build();
    midi_doc::midi_sink* sink = rig.SinkAt(0, "MIDI Out");
    rig.Start();
    auto* player = dynamic_cast<ug_midi_player*>(rig.Dsp(0));
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->IsLoaded());
    EXPECT_TRUE(player->ignore_tempo_changes);
    EXPECT_TRUE(player->loop_mode);
    rig.RunTo(4 * 17640 + 10);
    std::vector<int32_t> note_ons;
    for (const auto& [time, word] : sink->seen)
        if ((word & 0xF0) == 0x90) note_ons.push_back(time);
    EXPECT_EQ(note_ons, (std::vector<int32_t>{0, 17640, 35280, 52920, 70560}));
}

TEST(MidiFileModules, APlayerWithTheDefaultsLooksForPopcornAndTheEngineRunsOnWithout) {
    Rig rig({{"MIDI Player", {}}}, {});
    rig.Build();
    auto* player = dynamic_cast<ug_midi_player*>(rig.Dsp(0));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->file_name, CString("popcorn"));
    EXPECT_FALSE(player->loop_mode);
    EXPECT_FALSE(player->ignore_tempo_changes);
    // No such file here: said once, and the engine keeps running.
    rig.Start();
    rig.Run(4);
    EXPECT_FALSE(player->IsLoaded());
    EXPECT_FALSE(rig.patch.master.IsHaltRequested());
}

TEST(MidiFileModules, ARecorderTakesItsFileNameAndChannelFromTheDocument) {
    Rig rig({{"MIDI Recorder", {{0, "takes\\first"}, {2, "4"}}}}, {});
    rig.Build();
    auto* recorder = dynamic_cast<ug_midi_recorder*>(rig.Dsp(0));
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->file_name, CString("takes\\first"));
    EXPECT_EQ(recorder->midi_in.channel, 4);
    Rig defaults({{"MIDI Recorder", {}}}, {});
    defaults.Build();
    auto* other = dynamic_cast<ug_midi_recorder*>(defaults.Dsp(0));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->file_name, CString("wavequill"));
    EXPECT_EQ(other->midi_in.channel, -1);
}

}  // namespace
