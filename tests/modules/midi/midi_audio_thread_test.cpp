// The MIDI modules on the audio thread: a patch with every one of them
// passing MIDI, converting it and printing it allocates nothing while its
// blocks run.
#include "modules/midi/ug_cv_midi.h"
#include "modules/midi/ug_midi_keyboard.h"
#include "tests/engine/support/alloc_counter.h"
#include "tests/modules/midi/support/midi_doc_rig.h"

#include <gtest/gtest.h>

namespace {

using midi_doc::Rig;

TEST(MidiModulesOnTheAudioThread, AllocateNothingWhileBlocksRun) {
    // 0 and 1 merge into 2 (a filter), which feeds the controllers, the
    // monitor and Patch Select; the keyboard and Trigger to MIDI send too.
    Rig rig({{"MIDI Filter", {}},
             {"MIDI Filter", {}},
             {"MIDI Filter", {{4, "10"}}},
             {"Controllers", {}},
             {"MIDI Monitor", {}},
             {"Patch Select", {}},
             {"KeyBoard", {}},
             {"Trigger to MIDI", {}}},
            {{0, 1, 2, 0}, {1, 1, 2, 0}, {2, 1, 3, 0}, {2, 1, 4, 0}, {2, 1, 5, 1}});
    rig.Build();
    midi_doc::midi_source* a = rig.SourceInto(0, "MIDI In");
    midi_doc::midi_source* b = rig.SourceInto(1, "MIDI In");
    rig.RecordAt(3, "Bender", 0);
    midi_doc::midi_sink* keys = rig.SinkAt(6, "MIDI Out");
    rig.AudioInto(7, "Gate", [](int32_t t) { return (t / 300) % 2 == 1 ? 1.0f : 0.0f; });
    midi_doc::midi_sink* notes = rig.SinkAt(7, "MIDI Out");
    keys->seen.reserve(1024);
    notes->seen.reserve(1024);
    rig.Start();
    rig.patch.master.SetRunning(true);
    rig.patch.master.MarkAudioAlive();
    const auto traffic = [&](int32_t from) {
        for (int32_t k = 0; k < 8; ++k) {
            const int32_t t = from + 8 * k;
            a->out.Send(t, 0x403C90 + k * 256);
            b->out.Send(t, 0x7F01B0 | (k << 16));
            b->out.Send(t + 1, 0x2000E0 + k);
            a->out.Send(t + 2, 0x0000C0 | (k % 3) << 8);
            a->out.Send(t + 3, 0x0000F8);
        }
        rig.Dsp(6)->SendNotify(ug_midi_keyboard::kNotifyKeyDown, 60);
        rig.Dsp(6)->SendNotify(ug_midi_keyboard::kNotifyKeyUp, 60);
    };
    // A first round: one-time set-ups (the controller names) happen here.
    traffic(rig.patch.master.clock + 3);
    rig.Run(8);
    rig.patch.host.queue.SkipToCommitted();
    int64_t allocations = 0;
    for (int round = 0; round < 4; ++round) {
        traffic(rig.patch.master.clock + 3);
        alloc_counter::AllocationWindow window;
        rig.Run(8);
        allocations += window.Allocations();
        rig.patch.host.queue.SkipToCommitted();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_GE(keys->seen.size(), 8u);
    EXPECT_GE(notes->seen.size(), 4u);
}

}  // namespace
