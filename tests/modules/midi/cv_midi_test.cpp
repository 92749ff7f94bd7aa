// "Trigger to MIDI" and "Patch Select" in patches read from documents: note
// words at the exact sample of the gate's crossings, the note and velocity
// from the voltages, and program changes followed, sent and passed to the
// container's modules at the sample they arrive.
#include "engine/message_streams.h"
#include "engine/ug_container.h"
#include "engine/wq_audio_master.h"
#include "modules/midi/ug_cv_midi.h"
#include "tests/modules/midi/support/midi_doc_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using midi_doc::Rig;
using Seen = std::vector<std::pair<int32_t, int32_t>>;

// Plugs of "Trigger to MIDI".
constexpr int16_t kPitch = 1, kVelocity = 2, kChannel = 3, kFreqScale = 5;

// A gate that is high (1.0) from `on` up to `off`, 0 elsewhere.
std::function<float(int32_t)> GateBetween(int32_t on, int32_t off) {
    return [on, off](int32_t t) { return t >= on && t < off ? 1.0f : 0.0f; };
}

Seen RenderTrigger(const std::vector<std::pair<int16_t, std::string>>& settings, std::function<float(int32_t)> gate,
                   int32_t length, int32_t block) {
    Rig rig({{"Trigger to MIDI", settings}}, {}, block);
    rig.Build();
    rig.AudioInto(0, "Gate", std::move(gate));
    midi_doc::midi_sink* sink = rig.SinkAt(0, "MIDI Out");
    rig.Start();
    rig.RunTo(length);
    return sink->seen;
}

TEST(TriggerToMidi, NotesStartAndEndAtTheGatesCrossingSamples) {
    for (int32_t block : {64, 512}) {
        // Both crossings inside one sub-block, then a note across blocks.
        const Seen seen = RenderTrigger({}, [](int32_t t) {
            return (t >= 1000 && t < 1010) || (t >= 1500 && t < 2700) ? 0.7f : (t == 1200 ? -0.3f : 0.0f);
        }, 3000, block);
        const Seen expected = {{1000, 0x3F4590}, {1010, 0x404580}, {1500, 0x3F4590}, {2700, 0x404580}};
        EXPECT_EQ(seen, expected) << block;
    }
}

TEST(TriggerToMidi, NoteAndVelocityComeFromTheVoltages) {
    struct Case {
        std::vector<std::pair<int16_t, std::string>> settings;  // value texts in volts
        int32_t on;
    };
    const Case cases[] = {
        {{}, 0x3F4590},                                   // 5 V, 5 V: note 69, velocity 63
        {{{kPitch, "5.833"}}, 0x3F4F90},                  // note 79 (rounded)
        {{{kPitch, "5.04"}}, 0x3F4590},                   // under half a semitone above: still 69
        {{{kPitch, "4.96"}}, 0x3F4590},
        {{{kPitch, "-20"}}, 0x3F0090},                    // held at note 0
        {{{kPitch, "30"}}, 0x3F7F90},                     // held at note 127
        {{{kFreqScale, "1"}, {kPitch, "0.445"}}, 0x3F4590},  // 445 Hz: note 69 (truncated)
        {{{kFreqScale, "1"}, {kPitch, "0"}}, 0x3F0090},      // no frequency: note 0
        {{{kFreqScale, "1"}, {kPitch, "-1"}}, 0x3F0090},
        {{{kVelocity, "0"}}, 0x014590},                      // velocity at least 1
        {{{kVelocity, "20"}}, 0x7F4590},                     // at most 127
        {{{kVelocity, "10"}}, 0x7F4590},
        {{{kChannel, "9"}}, 0x3F4599},
        {{{kChannel, "-1"}}, 0x3F4590},                      // "All" sends on channel 1
    };
    for (const Case& c : cases) {
        const Seen seen = RenderTrigger(c.settings, GateBetween(300, 400), 600, 64);
        ASSERT_EQ(seen.size(), 2u) << std::hex << c.on;
        EXPECT_EQ(seen[0], std::make_pair(300, c.on));
        // The note-off names the same note, velocity 64.
        EXPECT_EQ(seen[1], std::make_pair(400, 0x400080 | (c.on & 0xFF0F)));
    }
}

TEST(TriggerToMidi, ValuesThatAreNoNumberStillGiveANote) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(ug_cv_midi::NoteOf(nan, ug_cv_midi::kVoltPerOctave), 0);
    EXPECT_EQ(ug_cv_midi::NoteOf(inf, ug_cv_midi::kVoltPerKHz), 127);
    EXPECT_EQ(ug_cv_midi::NoteOf(-inf, ug_cv_midi::kVoltPerOctave), 0);
    EXPECT_EQ(ug_cv_midi::VelocityOf(nan), 1);
    EXPECT_EQ(ug_cv_midi::VelocityOf(inf), 127);
}

TEST(TriggerToMidi, AGateThatStaysHighSendsOneNote) {
    const Seen seen = RenderTrigger({}, [](int32_t t) { return t >= 100 ? 0.2f + 0.1f * std::sin(t * 0.01f) : 0.0f; },
                                    3000, 64);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(100, 0x3F4590));
}

TEST(TriggerToMidi, AStillGateIsEvaluatedOnceAndTheModuleSleeps) {
    for (const char* gate : {"5", "0"}) {
        Rig rig({{"Trigger to MIDI", {{0, gate}, {kPitch, "6"}}}}, {});
        rig.Build();
        midi_doc::midi_sink* sink = rig.SinkAt(0, "MIDI Out");
        rig.Start();
        rig.RunTo(500);
        if (gate[0] == '5') {
            const Seen expected = {{0, 0x3F5190}};  // 6 V: note 81, at the first sample
            EXPECT_EQ(sink->seen, expected);
        } else {
            EXPECT_TRUE(sink->seen.empty());
        }
        EXPECT_FALSE(rig.Dsp(0)->IsInRunList()) << gate;
    }
}

// Records the program changes its container passes to it.
class program_probe : public ug_base {
public:
    program_probe() { SetRoutine(&ug_base::SleepRoutine); }
    ug_base* Create() override { return new program_probe; }
    void HandleEvent(ug_event* e) override {
        if (e->type == UET_PROG_CHANGE) programs.push_back({e->time, e->parm1});
    }
    Seen programs;
};

struct PatchSelectPatch {
    explicit PatchSelectPatch(const std::string& channel) : rig({{"Patch Select", {{0, channel}}}}, {}) {
        rig.Build();
        source = rig.SourceInto(0, "MIDI In");
        sink = rig.SinkAt(0, "MIDI Out");
        probe = new program_probe;
        probe->master = &rig.patch.master;
        rig.patch.twin->AdoptModule(probe);
        probe->program_container = rig.patch.twin;
        select = dynamic_cast<ug_patch_sel*>(rig.Dsp(0));
        rig.Start();
        rig.patch.master.SetRunning(true);
        rig.patch.master.MarkAudioAlive();
        Refreshes();
    }
    // "refr" messages to the module since the last call.
    int Refreshes() {
        int n = 0;
        dsp_to_ui_que& queue = rig.patch.host.queue;
        my_msg_que_input_stream stream(&queue);
        const int64_t budget = queue.BytesAvailable();
        while (stream.Consumed() < budget) {
            stream.ReadInt();
            const auto id = static_cast<uint32_t>(stream.ReadInt());
            if (id != kMsgRefresh) {
                queue.SkipToCommitted();
                break;
            }
            ++n;
        }
        return n;
    }
    Rig rig;
    midi_doc::midi_source* source = nullptr;
    midi_doc::midi_sink* sink = nullptr;
    program_probe* probe = nullptr;
    ug_patch_sel* select = nullptr;
};

TEST(PatchSelect, AProgramChangeIsFollowedOnceAtItsSample) {
    PatchSelectPatch patch("3");
    ASSERT_NE(patch.select, nullptr);
    patch.source->out.Send(20, 0x0005C3);
    patch.source->out.Send(30, 0x0005C3);  // the same program again: nothing
    patch.source->out.Send(40, 0x0006C2);  // another channel: not heard
    patch.rig.Run();
    const Seen sent = {{20, 0x05C3}};
    EXPECT_EQ(patch.sink->seen, sent);
    EXPECT_EQ(patch.select->current_program.load(), 5);
    // The container's modules hear of it from the next sub-block on.
    patch.rig.Run();
    ASSERT_EQ(patch.probe->programs.size(), 1u);
    EXPECT_EQ(patch.probe->programs[0].second, 5);
    EXPECT_EQ(patch.Refreshes(), 1);
    const int32_t t = patch.rig.patch.master.clock + 6;
    patch.source->out.Send(t, 0x0009C3);
    patch.rig.Run();
    ASSERT_EQ(patch.sink->seen.size(), 2u);
    EXPECT_EQ(patch.sink->seen[1], std::make_pair(t, 0x09C3));
}

TEST(PatchSelect, AProgramChosenOnThePanelIsSentWhenTheEngineHearsOfIt) {
    PatchSelectPatch patch("-1");
    ASSERT_NE(patch.select, nullptr);
    patch.rig.Run();
    patch.select->current_program.store(7);  // the panel writes, then notifies
    patch.select->SendNotify(ug_patch_sel::kNotifyProgramChosen, 0);
    patch.rig.Run();
    const Seen sent = {{64, 0x07C0}};  // "All" sends on channel 1
    EXPECT_EQ(patch.sink->seen, sent);
    patch.rig.Run();
    ASSERT_EQ(patch.probe->programs.size(), 1u);
    EXPECT_EQ(patch.probe->programs[0].second, 7);
    EXPECT_EQ(patch.Refreshes(), 0);  // the panel chose it: nothing to refresh
}

}  // namespace
