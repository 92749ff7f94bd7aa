// "GenProg" and "GenProg Trigger" on a small fixture: the test note on the
// trigger's outputs, where each bin's power goes among the 256 bands and at
// what level, the measurement cycle of both modes, and the refusal without
// a trigger unit.
#include "modules/dsp/ug_genprog.h"
#include "tests/modules/dsp/measure_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

using measure_rig::Rig;

constexpr double kPi = 3.14159265358979323846;

// A MIDI input that keeps every message with its time.
class midi_probe : public ug_base {
public:
    midi_probe() { SetRoutine(&ug_base::SleepRoutine); }
    ug_base* Create() override { return new midi_probe; }
    void DescribePlugs(InterfaceObjectArray& plugs) override {
        plugs.Add(InterfaceObject(nullptr, PlugMemberType::MidiInput, "In", DR_IN, DT_MIDI, "", "", 0, "", nullptr));
    }
    void QueueMidiEvent(int32_t time, int32_t message, UPlug*) override { seen.push_back({time, message}); }
    std::vector<std::pair<int32_t, int32_t>> seen;
};

// GenProg fed by the source ("Original", "Clone"), its trigger unit with a
// probe on each output.
struct GenProgRig : Rig<ug_genprog> {
    explicit GenProgRig(int16_t mode, int32_t block = 64) : Rig(block) {
        module.mode = mode;
        original = AddInput(DT_AUDIO, ug_genprog::PN_ORIGINAL, 0.0f);
        clone = AddInput(DT_AUDIO, ug_genprog::PN_CLONE, 0.0f);
        for (ug_base* m : std::initializer_list<ug_base*>{&trigger, &to_original, &to_clone}) {
            m->master = &master;
            m->sort_order = 9;
            m->CreateDescribedPlugs();
            m->AllocatePlugStorage();
        }
        ug_base::ConnectPlugs(trigger.GetPlug(ug_genprog_trigger::PN_MIDI_OUT_ORIGINAL), to_original.GetPlug(0));
        ug_base::ConnectPlugs(trigger.GetPlug(ug_genprog_trigger::PN_MIDI_OUT_CLONE), to_clone.GetPlug(0));
        module.trigger = &trigger;
    }
    void Begin() {
        if (started) return;
        Start();  // attaches the engine: the trigger unit opens after
        trigger.Open();
    }
    void RunTo(int32_t t) {
        Begin();
        if (t > rendered) Run(t - rendered);
    }

    ug_genprog_trigger trigger;
    midi_probe to_original, to_clone;
    int original = 0, clone = 0;
};

constexpr int32_t kMeasurement = ug_genprog::kFrames * 512;  // the last frame ends here after the note-on

TEST(GenProg, PlaysTheTestNoteOnTheOriginalThenOnTheClone) {
    GenProgRig rig(ug_genprog::MODE_COMPARE, 1);
    rig.RunTo(kMeasurement + 10002);
    using Words = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(rig.to_original.seen, (Words{{0, 0x642690}, {10000, 0x412680}}));
    // The clone's note starts where the original's measurement ended, at
    // the trigger unit's time (it runs ahead of GenProg, by one sub-block
    // at most).
    ASSERT_EQ(rig.to_clone.seen.size(), 2u);
    const int32_t on = rig.to_clone.seen[0].first;
    EXPECT_GE(on, kMeasurement);
    EXPECT_LE(on, kMeasurement + 1);
    EXPECT_EQ(rig.to_clone.seen, (Words{{on, 0x642690}, {on + 10000, 0x412680}}));
}

TEST(GenProg, CompareModeMeasuresOriginalAndCloneOnceThenHalts) {
    GenProgRig rig(ug_genprog::MODE_COMPARE);
    rig.RunTo(kMeasurement - 64);
    EXPECT_EQ(rig.Module().MeasurementsDone(), 0);
    rig.RunTo(kMeasurement + 64);
    EXPECT_EQ(rig.Module().MeasurementsDone(), 1);
    EXPECT_TRUE(rig.Module().CopyOriginal(nullptr));
    EXPECT_FALSE(rig.master.IsHaltRequested());
    rig.RunTo(2 * kMeasurement + 256);
    EXPECT_EQ(rig.Module().MeasurementsDone(), 2);
    EXPECT_TRUE(rig.master.IsHaltRequested());
    rig.RunTo(4 * kMeasurement);
    EXPECT_EQ(rig.Module().MeasurementsDone(), 2);
}

TEST(GenProg, ProgramModeMeasuresTheNextCloneAfterThePanelAndAHundredSilentSamples) {
    struct Case {
        const char* name;
        bool clone_sounds;
        int measurements;
    };
    for (const Case c : {Case{"silent clone", false, 3}, Case{"sounding clone", true, 2}}) {
        SCOPED_TRACE(c.name);
        GenProgRig rig(ug_genprog::MODE_PROGRAM);
        if (c.clone_sounds) rig.SetRunning(rig.clone, [](int32_t t) { return 0.1f * std::sin(0.01f * t); });
        rig.RunTo(2 * kMeasurement + 256);
        ASSERT_EQ(rig.Module().MeasurementsDone(), 2);
        // The panel takes the result and sets up the next clone.
        std::vector<float> result(ug_genprog::kResultSize);
        EXPECT_TRUE(rig.Module().TakeMeasurement(result.data()));
        rig.Module().OnNotify(ug_genprog::kNotifyNextClone, 0);
        // (Stops at the third measurement: while it waits for the panel the
        // module yields the thread for up to 100 ms a block.)
        while (rig.rendered < 3 * kMeasurement + 2000 && rig.Module().MeasurementsDone() < 3) rig.Run(64);
        EXPECT_EQ(rig.Module().MeasurementsDone(), c.measurements);
        EXPECT_FALSE(rig.master.IsHaltRequested());
    }
}

TEST(GenProg, BandsAreSpacedLogarithmicallyFromFortyHertzAndEachBinsPowerLandsInIts) {
    GenProgRig rig(ug_genprog::MODE_COMPARE);
    // A 2.5 V sine at the centre of bin 40 (1722.7 Hz) is 0 dB, level 1, in
    // its band; at bin 1 (43.07 Hz, band trunc(2.995) = 2) its power is
    // shared by bands 0 to 2.
    const double bin_hz = 44100.0 / 1024.0;
    rig.SetRunning(rig.original, [&](int32_t t) {
        return static_cast<float>(0.25 * std::sin(2.0 * kPi * 40.0 * bin_hz * t / 44100.0) +
                                  0.25 * std::sin(2.0 * kPi * 1.0 * bin_hz * t / 44100.0));
    });
    rig.RunTo(kMeasurement + 64);
    const int32_t* map = rig.Module().BinToBand();
    struct Bin {
        int k, band;
    };
    for (const Bin b : {Bin{0, -1}, Bin{1, 2}, Bin{2, 31}, Bin{39, 151}, Bin{40, 152}, Bin{41, 153}, Bin{511, 255}})
        EXPECT_EQ(map[b.k], b.band) << b.k;
    for (int k = 2; k < 512; ++k) EXPECT_GE(map[k], map[k - 1]) << k;

    std::vector<float> original(ug_genprog::kResultSize);
    ASSERT_TRUE(rig.Module().CopyOriginal(original.data()));
    const float* row = original.data() + 50 * ug_genprog::kBands;
    EXPECT_NEAR(row[152], 1.0f, 0.002f);
    EXPECT_EQ(row[0], row[1]);
    EXPECT_EQ(row[1], row[2]);
    EXPECT_GT(row[2], 0.5f);
    for (int b = 0; b < ug_genprog::kBands; ++b) {
        EXPECT_GE(row[b], 0.0f);
        EXPECT_LE(row[b], 1.01f);
    }
}

TEST(GenProg, WithoutATriggerUnitItSaysSoAndHaltsTheEngine) {
    Rig<ug_genprog> rig(64);
    rig.Run(128);
    const auto messages = rig.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, kMsgMessageBox);
    EXPECT_EQ(messages[0].text, "ug_genprog : You need a 'GenProg Trigger unit' to trigger the two synths");
    EXPECT_TRUE(rig.master.IsHaltRequested());
    EXPECT_EQ(rig.Module().MeasurementsDone(), 0);
}

}  // namespace
