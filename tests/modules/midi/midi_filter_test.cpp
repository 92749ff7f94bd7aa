// "MIDI Filter" and "Controllers" in patches read from documents: which
// messages the filter passes (channel, note and velocity ranges, system
// messages, data bytes cut to 7 bits), and the controller outputs measured
// on rendered samples (14-bit pairs, bend, pressure, the 1/60 s glide).
#include "modules/midi/ug_midi_filter.h"
#include "tests/modules/midi/support/midi_doc_rig.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using midi_doc::Rig;

TEST(MidiFilter, PassesOnlyWhatLiesInsideItsRanges) {
    struct Case {
        std::vector<std::pair<int16_t, std::string>> settings;  // plug number, value text
        int32_t message;
        bool passes;
    };
    // Plugs: 2 Channel Lo, 3 Channel Hi, 4 Note Lo, 5 Note Hi, 6 Velocity Lo, 7 Velocity Hi.
    const std::vector<std::pair<int16_t, std::string>> channel2 = {{2, "2"}, {3, "2"}};
    const std::vector<std::pair<int16_t, std::string>> velocity1 = {{6, "1"}};
    const std::vector<std::pair<int16_t, std::string>> notes = {{4, "60"}, {5, "72"}};
    const std::vector<std::pair<int16_t, std::string>> crossed = {{4, "80"}, {5, "20"}, {6, "100"}, {7, "10"}};
    const Case cases[] = {
        {{}, 0x403C90, true},
        {channel2, 0x403C91, true},
        {channel2, 0x403C90, false},
        {channel2, 0x403C92, false},
        {channel2, 0x0000F8, true},  // system messages always pass
        {channel2, 0x0040B0, false},
        {velocity1, 0x003C90, false},  // a velocity-0 note-on is tested as a note-on
        {velocity1, 0x003C80, true},   // its note-off passes
        {notes, 0x403B90, false},
        {notes, 0x403C90, true},
        {notes, 0x404890, true},
        {notes, 0x404980, false},  // note-offs test the note range too
        {notes, 0x0049B0, true},   // controllers carry no note
        {crossed, 0x403C90, false},
        {crossed, 0x403C80, false},
        {crossed, 0x2000E0, true},  // other channel messages still pass
    };
    for (const Case& c : cases) {
        Rig rig({{"MIDI Filter", c.settings}}, {});
        rig.Build();
        midi_doc::midi_source* source = rig.SourceInto(0, "MIDI In");
        midi_doc::midi_sink* sink = rig.SinkAt(0, "MIDI Out");
        rig.Start();
        source->out.Send(37, c.message);
        rig.Run();
        if (c.passes) {
            ASSERT_EQ(sink->seen.size(), 1u) << std::hex << c.message << " " << c.settings.size();
            EXPECT_EQ(sink->seen[0], std::make_pair(37, c.message));
        } else {
            EXPECT_TRUE(sink->seen.empty()) << std::hex << c.message << " " << c.settings.size();
        }
    }
}

TEST(MidiFilter, DataBytesLeaveCutToSevenBits) {
    Rig rig({{"MIDI Filter", {{4, "60"}, {5, "60"}}}}, {});
    rig.Build();
    midi_doc::midi_source* source = rig.SourceInto(0, "MIDI In");
    midi_doc::midi_sink* sink = rig.SinkAt(0, "MIDI Out");
    rig.Start();
    source->out.Send(5, static_cast<int32_t>(0x81C0BC90u));  // note 0xBC is note 60 with a stray top bit
    rig.Run();
    ASSERT_EQ(sink->seen.size(), 1u);
    EXPECT_EQ(sink->seen[0].second, 0x403C90);
}

// Plugs of "Controllers".
constexpr int32_t kAftertouch = 6, kBender = 7, kController1 = 8, kController2 = 9;

struct ControllerRun {
    std::vector<std::pair<int16_t, std::string>> settings;
    std::vector<std::pair<int32_t, int32_t>> messages;  // time, word
    int32_t output;
    float rate;
};

std::vector<float> RenderControllers(const ControllerRun& run, size_t length) {
    Rig rig({{"Controllers", run.settings}}, {}, 64, run.rate);
    rig.Build();
    midi_doc::midi_source* source = rig.SourceInto(0, "MIDI In");
    midi_doc::audio_recorder* out = rig.RecordAt(0, run.output, length);
    rig.Start();
    for (auto [time, word] : run.messages) source->out.Send(time, word);
    rig.RunTo(static_cast<int32_t>(length));
    return out->samples;
}

TEST(Controllers, OutputsGlideLinearlyToTheirValueInASixtiethOfASecond) {
    struct Case {
        ControllerRun run;
        float expected;
        int32_t ramp;  // samples from the message to the value
    };
    const Case cases[] = {
        // CC1 then its LSB CC33: 16383 / 16256, slightly above 1.0.
        {{{}, {{100, 0x7F01B0}, {100, 0x7F21B0}}, kController1, 44100.0f}, 16383.0f / 16256.0f, 735},
        {{{}, {{100, 0x7F02B0}}, kController2, 48000.0f}, 127.0f * 128.0f / 16256.0f, 800},
        {{{{2, "74"}}, {{100, 0x404AB0}}, kController1, 44100.0f}, 64.0f / 127.0f, 735},  // 7-bit controller
        {{{{2, "-1"}}, {{100, 0x7F1FB0}}, kController1, 44100.0f}, 127.0f / 16256.0f, 735},  // "<none>": CC31 is its LSB
        {{{}, {{100, 0x7F7FE0}}, kBender, 44100.0f}, 8191.0f / 8192.0f, 735},
        {{{}, {{100, 0x0000E0}}, kBender, 44100.0f}, -1.0f, 735},
        {{{}, {{100, 0x007FD0}}, kAftertouch, 44100.0f}, 1.0f, 735},
        {{{{1, "2"}}, {{100, 0x7F01B2}}, kController1, 44100.0f}, 1.0f, 735},  // channel 3 selected
    };
    for (const Case& c : cases) {
        const std::vector<float> s = RenderControllers(c.run, 2000);
        const int32_t t = c.run.messages.back().first;
        EXPECT_FLOAT_EQ(s[static_cast<size_t>(t - 1)], 0.0f) << c.expected;
        // Linear from the message's sample: sample t + k holds (k + 1) / ramp
        // of the value, the last one exactly the value.
        for (int32_t k : {0, c.ramp / 2, c.ramp - 2})
            EXPECT_NEAR(s[static_cast<size_t>(t + k)], c.expected * static_cast<float>(k + 1) / static_cast<float>(c.ramp),
                        2e-5f)
                << c.expected << " " << k;
        EXPECT_NE(s[static_cast<size_t>(t + c.ramp - 2)], c.expected);
        EXPECT_FLOAT_EQ(s[static_cast<size_t>(t + c.ramp - 1)], c.expected) << c.expected;
        EXPECT_FLOAT_EQ(s[1999], c.expected) << c.expected;
    }
}

TEST(Controllers, IgnoresOtherChannelsAndCentreBendIsZero) {
    const std::vector<float> other = RenderControllers({{{1, "2"}}, {{100, 0x7F01B0}}, kController1, 44100.0f}, 1500);
    EXPECT_FLOAT_EQ(other[1499], 0.0f);
    const std::vector<float> centre =
        RenderControllers({{}, {{100, 0x7F7FE0}, {1000, 0x4000E0}}, kBender, 44100.0f}, 2000);
    EXPECT_FLOAT_EQ(centre[999], 8191.0f / 8192.0f);
    EXPECT_FLOAT_EQ(centre[1999], 0.0f);
}

TEST(Controllers, SleepsOnceEveryOutputIsStill) {
    Rig rig({{"Controllers", {}}}, {});
    rig.Build();
    midi_doc::midi_source* source = rig.SourceInto(0, "MIDI In");
    rig.RecordAt(0, kController1, 4000);
    rig.Start();
    source->out.Send(10, 0x7F01B0);
    rig.RunTo(300);
    EXPECT_TRUE(rig.Dsp(0)->IsInRunList());
    rig.RunTo(2000);
    EXPECT_FALSE(rig.Dsp(0)->IsInRunList());
}

}  // namespace
