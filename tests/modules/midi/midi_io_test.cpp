// "MIDI In", "MIDI Out" and the MIDI merger in patches read from documents:
// the ring's timing, active sensing dropped, and two wires into one MIDI
// input merged at their own samples.
#include "modules/midi/ug_midi_io.h"
#include "tests/modules/midi/support/midi_doc_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using midi_doc::Rig;

constexpr int32_t kBlock = 64;

TEST(MidiIn, RingRecordsLeaveInTheirBlockAndLateOnesAtItsFirstSample) {
    Rig rig({{"MIDI In", {}}}, {});
    rig.Build();
    midi_doc::midi_sink* sink = rig.SinkAt(0, "MIDI Data");
    auto* in = dynamic_cast<ug_midi_in*>(rig.Dsp(0));
    ASSERT_NE(in, nullptr);
    rig.Start();
    rig.Run(2);  // the clock stands at 128
    const std::pair<int32_t, int32_t> pushed[] = {
        {100, 0x403C90},  // stamped before this block: leaves at 128
        {150, 0x0000FE},  // active sensing: never
        {170, 0x403C80},
        {192, 0x404090},  // the next block's first sample
    };
    for (auto [time, message] : pushed) {
        midi_message_rec rec;
        rec.time = time;
        rec.message = message;
        in->Push(rec);
    }
    rig.Run();
    const std::vector<std::pair<int32_t, int32_t>> first = {{128, 0x403C90}, {170, 0x403C80}};
    EXPECT_EQ(sink->seen, first);
    rig.Run();
    ASSERT_EQ(sink->seen.size(), 3u);
    EXPECT_EQ(sink->seen[2], std::make_pair(192, 0x404090));
}

TEST(MidiOut, TakesWhatItIsSentAndStaysInTheRunList) {
    Rig rig({{"MIDI Out", {}}}, {});
    rig.Build();
    midi_doc::midi_source* source = rig.SourceInto(0, "MIDI In");
    rig.Start();
    source->out.Send(10, 0x403C90);
    rig.Run(3);
    EXPECT_TRUE(rig.Dsp(0)->IsInRunList());
    EXPECT_FALSE(rig.Dsp(0)->HasPendingEvents());
}

TEST(MidiMerge, TwoWiresIntoOneInputMergeInTimeOrderAtTheirOwnSamples) {
    // Two pass-through filters both feed a third one's "MIDI In".
    Rig rig({{"MIDI Filter", {}}, {"MIDI Filter", {}}, {"MIDI Filter", {}}}, {{0, 1, 2, 0}, {1, 1, 2, 0}}, kBlock);
    rig.Build();
    UPlug* merged = rig.Dsp(2)->GetPlug(0);
    ASSERT_NE(merged->linked, nullptr);
    auto* adder = dynamic_cast<ug_adder_midi*>(merged->linked->owner);
    ASSERT_NE(adder, nullptr);
    EXPECT_EQ(merged->linked, adder->GetPlug(ug_adder_midi::PN_IN));
    midi_doc::midi_source* a = rig.SourceInto(0, "MIDI In");
    midi_doc::midi_source* b = rig.SourceInto(1, "MIDI In");
    midi_doc::midi_sink* sink = rig.SinkAt(2, "MIDI Out");
    rig.Start();
    a->out.Send(70, 0x403C91);
    a->out.Send(100, 0x403C81);
    b->out.Send(70, 0x504092);  // the same sample as a's first
    b->out.Send(85, 0x504082);
    b->out.Send(130, 0x0000F8);
    rig.RunTo(192);
    ASSERT_EQ(sink->seen.size(), 5u);
    for (size_t i = 1; i < sink->seen.size(); ++i) EXPECT_LE(sink->seen[i - 1].first, sink->seen[i].first);
    std::vector<std::pair<int32_t, int32_t>> sorted = sink->seen;
    std::sort(sorted.begin(), sorted.end());
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {70, 0x403C91}, {70, 0x504092}, {85, 0x504082}, {100, 0x403C81}, {130, 0x0000F8}};
    EXPECT_EQ(sorted, expected);
    // At one sample the words keep the order of the modules that sent them.
    const bool a_first = rig.Dsp(0)->sort_order >= rig.Dsp(1)->sort_order;
    EXPECT_EQ(sink->seen[0].second, a_first ? 0x403C91 : 0x504092);
}

}  // namespace
