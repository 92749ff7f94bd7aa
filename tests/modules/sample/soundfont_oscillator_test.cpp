// The "Soundfont Oscillator" on a bare engine: a scripted source drives
// "Gate", "Pitch" and "Velocity" sample by sample, a probe records both
// outputs. Key and velocity choice, gate edges to the sample, the pitch
// input's rate, retriggering on a new patch, mode-3 loops and silence
// without a bank.
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "engine/wq_audio_master.h"
#include "modules/sample/ug_osc_sf.h"
#include "tests/engine/support/test_graph.h"
#include "tests/modules/sample/support/player_rig.h"
#include "tests/modules/sample/support/sf2_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

namespace {

using namespace sf2_test;

// Samples kept per output. It must exceed the latest time a test reads, since the recorder drops
// later ones; the longest run here goes to 12000.
constexpr size_t kLength = 20000;

// Writes gate, pitch and velocity from functions of the sample time, and
// the "Patch" choice.
class Driver : public ug_base {
public:
    Driver() { SetRoutine(&Driver::Write); }
    ug_base* Create() override { return new Driver; }
    // The order matters: OscRig wires and announces these plugs by index, 0 gate, 1 pitch, 2
    // velocity and 3 patch.
    void DescribePlugs(InterfaceObjectArray& d) override {
        using M = PlugMemberType;
        d.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Gate", DR_OUT, DT_AUDIO, "0", "", 0, "", &out[0]));
        d.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Pitch", DR_OUT, DT_AUDIO, "0", "", 0, "", &out[1]));
        d.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Velocity", DR_OUT, DT_AUDIO, "0", "", 0, "", &out[2]));
        d.Add(InterfaceObject(&patch, PlugMemberType::Short, "Patch", DR_OUT, DT_ENUM, "0", "", 0, "", nullptr));
    }
    void Write(int start, int count) {
        for (int k = 0; k < count; ++k) {
            // Sample time counts from clock, while the buffer position counts from start, so the
            // two must not be mixed. The unsigned sum keeps an overflow of the clock defined.
            const int32_t t = int32_t(uint32_t(clock) + uint32_t(k));
            out[0][start + k] = gate(t);
            out[1][start + k] = pitch(t);
            out[2][start + k] = velocity(t);
        }
    }
    float* out[3] = {};
    int16_t patch = 0;
    // The defaults are a closed gate, key 69 and MIDI velocity 101, which is just inside the loud
    // zone of Layout.
    std::function<float(int32_t)> gate = [](int32_t) { return 0.0f; };
    std::function<float(int32_t)> pitch = [](int32_t) { return 0.5f; };
    std::function<float(int32_t)> velocity = [](int32_t) { return 0.8f; };
};

class Recorder : public ug_base {
public:
    Recorder() {
        SetRoutine(&Recorder::Record);
        for (auto& r : recorded) r.assign(kLength, 0.0f);
    }
    ug_base* Create() override { return new Recorder; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        using M = PlugMemberType;
        d.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Left", DR_IN, DT_AUDIO, "0", "", 0, "", &in[0]));
        d.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Right", DR_IN, DT_AUDIO, "0", "", 0, "", &in[1]));
    }
    void Record(int start, int count) {
        for (int k = 0; k < count; ++k) {
            // A negative time would turn into a huge index here and be dropped by the length check
            // below.
            const auto t = size_t(uint32_t(clock) + uint32_t(k));
            for (int i = 0; i < 2; ++i)
                if (t < kLength && in[i]) recorded[i][t] = in[i][start + k];
        }
    }
    float* in[2] = {};
    std::vector<float> recorded[2];
};

class OscRig : public TestGraph {
public:
    // pitch_runs: the pitch output streams (else it is static).
    OscRig(const Bank& b, bool pitch_runs, bool with_bank = true) : TestGraph(64, 44100.0f) {
        if (with_bank) {
            source.bank = new SoundFontBank(player_rig::Rig::Load(b));
            // The rig's own reference, given back in the destructor.
            source.bank->AddRef();
            source.bank->SetBank(0, 0);
            source.bank->SetProgram(0, 0);
        }
        driver = Add(new Driver);
        // Without this the engine could put the driver to sleep, and gate edges written by the
        // function would be missed.
        driver->flags |= UGF_NEVER_SLEEPS;
        osc = Add(new ug_osc_sf);
        osc->bank_source = &source;
        recorder = Add(new Recorder);
        recorder->flags |= UGF_NEVER_SLEEPS;
        Wire(driver, 0, osc, ug_osc_sf::PN_GATE);
        Wire(driver, 1, osc, ug_osc_sf::PN_PITCH);
        Wire(driver, 2, osc, ug_osc_sf::PN_VELOCITY);
        Wire(driver, 3, osc, ug_osc_sf::PN_PATCH);
        Wire(osc, ug_osc_sf::PN_LEFT, recorder, 0);
        Wire(osc, ug_osc_sf::PN_RIGHT, recorder, 1);
        Build();
        master.Attach(root.get());
        master.SetRunning(true);
        // The gate streams in every test because its edges fall in the middle of blocks. Velocity
        // is announced as static, so a test's velocity function has to return a constant, and so
        // does its pitch function unless pitch_runs is set.
        driver->GetPlug(0)->SetState(0, ST_RUN);
        driver->GetPlug(1)->SetState(0, pitch_runs ? ST_RUN : ST_STATIC);
        driver->GetPlug(2)->SetState(0, ST_STATIC);
    }
    ~OscRig() {
        // The graph goes first because the oscillator points to source. The rig's reference
        // follows, and as a last release merely queues the bank, DeleteReleased must come after
        // it.
        root.reset();
        if (source.bank) source.bank->Release();
        SoundFontBank::DeleteReleased();
    }
    // Runs whole blocks, so it goes past the given time: RunTo(400) stops with the clock at 448. A
    // later event must be set beyond that point.
    void RunTo(int32_t time) {
        while (master.clock <= time) master.ProcessBlock(64);
    }
    void SetPatch(int32_t time, int16_t patch) {
        // The value is stored before the change is announced, so that a reader woken by the
        // announcement finds the new patch.
        driver->patch = patch;
        driver->GetPlug(3)->SetState(time, ST_STATIC);
    }
    float Left(size_t t) const { return recorder->recorded[0][t]; }
    float Right(size_t t) const { return recorder->recorded[1][t]; }

    player_rig::BankSource source;
    Driver* driver = nullptr;
    ug_osc_sf* osc = nullptr;
    Recorder* recorder = nullptr;
};

// A quarter of 1 / 32768: a stored 16384 comes out as 0.125 and the 5000 of Layout as about 0.038.
constexpr float kScale = 1.0f / 131072.0f;

// Program 0: keys 0-68 a ramp (sample k = 10 (k + 1)), keys 69-127
// a constant 3000; velocities above 100 a constant 5000. Program 1: a
// constant 7000. Root key 69, 44100 Hz, no loops.
Bank Layout() {
    Bank b;
    std::vector<int16_t> ramp(2000);
    // The last value is 10 * 2000 = 20000, which still fits 16 bits.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = int16_t(10 * (i + 1));
    Sample h{"s"};
    h.key = 69;
    b.AddSample(ramp, h);
    b.AddSample(std::vector<int16_t>(2000, 3000), h);
    b.AddSample(std::vector<int16_t>(2000, 5000), h);
    b.AddSample(std::vector<int16_t>(2000, 7000), h);
    b.instruments = {{"split",
                      {SampleBag(0, {{43, Range(0, 68)}}), SampleBag(1, {{43, Range(69, 127)}, {44, Range(0, 100)}}),
                       SampleBag(2, {{43, Range(69, 127)}, {44, Range(101, 127)}})}},
                     {"seven", {SampleBag(3)}}};
    b.presets = {{"p0", 0, 0, {InstrumentBag(0)}}, {"p1", 1, 0, {InstrumentBag(1)}}};
    return b;
}

TEST(SoundFontOscillator, PitchAndVelocityChooseKeyAndVelocity) {
    EXPECT_EQ(ug_osc_sf::PitchToKey(0.5f), 69);
    // A step of 1/120 is one semitone, so 0.1 is an octave and 0.5 is key 69. Values beyond the
    // MIDI range are clamped to 0 and 127.
    EXPECT_EQ(ug_osc_sf::PitchToKey(0.5f + 1.0f / 120.0f), 70);
    EXPECT_EQ(ug_osc_sf::PitchToKey(0.5f - 1.0f / 120.0f), 68);
    EXPECT_EQ(ug_osc_sf::PitchToKey(-100.0f), 0);
    EXPECT_EQ(ug_osc_sf::PitchToKey(100.0f), 127);
    // NaN needs its own rule, since converting it to an integer is undefined in C++.
    EXPECT_EQ(ug_osc_sf::PitchToKey(std::nanf("")), 0);
    // 0.8 * 127 = 101.6 is cut down to 101, not rounded to 102.
    EXPECT_EQ(ug_osc_sf::VelocityToMidi(0.8f), 101);
    EXPECT_EQ(ug_osc_sf::VelocityToMidi(2.0f), 127);
    EXPECT_EQ(ug_osc_sf::VelocityToMidi(-1.0f), 0);

    struct Case {
        float pitch, velocity, level;
    };
    // The level tells which zone was chosen. Velocity 0.5 becomes 63 and takes the 3000 zone, and
    // 0.8 becomes 101 and takes the 5000 zone. These samples are constant, so the faster playback
    // of key 70 does not change the level.
    for (const Case c : {Case{0.5f, 0.5f, 3000}, Case{0.5f, 0.8f, 5000}, Case{0.5f + 1.0f / 120.0f, 0.5f, 3000}}) {
        OscRig rig(Layout(), false);
        rig.driver->gate = [](int32_t t) { return t >= 100 ? 1.0f : 0.0f; };
        rig.driver->pitch = [&](int32_t) { return c.pitch; };
        rig.driver->velocity = [&](int32_t) { return c.velocity; };
        rig.RunTo(400);
        EXPECT_EQ(rig.Left(99), 0.0f);
        EXPECT_NEAR(rig.Left(300), c.level * kScale, 1e-5f) << c.pitch << " " << c.velocity;
        EXPECT_EQ(rig.Left(300), rig.Right(300));
    }
}

TEST(SoundFontOscillator, EveryRisingGateStartsTheSampleAtItsSample) {
    // Key 68 at its root's rate plays the ramp as stored: sample k of the
    // ramp is 10 (k + 1), one per output sample from the rising edge.
    Bank b = Layout();
    // Generator 58 overrides the root key. With root 68 and key 68 the rate is exactly 1; against
    // the sample's own root of 69 the ramp would play a semitone slower and miss the stored
    // values.
    b.instruments[0].bags[0].gens.insert(b.instruments[0].bags[0].gens.begin(), {58, 68});
    OscRig rig(b, false);
    rig.driver->pitch = [](int32_t) { return 0.5f - 1.0f / 120.0f; };
    // Both rises, at 130 and 150, lie inside a 64-sample block and not on its border.
    rig.driver->gate = [](int32_t t) { return (t >= 130 && t < 140) || (t >= 150 && t < 170) ? 1.0f : 0.0f; };
    rig.RunTo(400);
    EXPECT_EQ(rig.Left(129), 0.0f);
    // The gate falls at 140, yet the ramp is expected to run on until 149: without a loop the fall
    // does not cut the note.
    for (int k = 0; k < 20; ++k) EXPECT_NEAR(rig.Left(size_t(130 + k)), 10.0f * float(k + 1) * kScale, 1e-6f) << k;
    // Back to the first ramp value at 150, so the second rise restarts the sample instead of
    // continuing from k = 20. The check again runs past the fall at 170.
    for (int k = 0; k < 100; ++k) EXPECT_NEAR(rig.Left(size_t(150 + k)), 10.0f * float(k + 1) * kScale, 1e-6f) << k;
}

TEST(SoundFontOscillator, StreamingPitchChangesTheRateSampleBySample) {
    // A 100-sample sine at key 69: an octave up halves its period.
    Bank b;
    std::vector<int16_t> sine(8000);
    for (size_t i = 0; i < sine.size(); ++i) sine[i] = int16_t(20000 * std::sin(2 * std::numbers::pi * double(i) / 100.0));
    Sample h{"sine"};
    h.key = 69;
    h.loopStart = 100;
    // The loop spans 7800 samples, or 78 whole periods, so the jump back adds no extra zero
    // crossing.
    h.loopEnd = 7900;
    b.AddSample(sine, h);
    b.instruments = {{"i", {SampleBag(0, {{54, 1}})}}};
    b.presets = {{"p", 0, 0, {InstrumentBag(0)}}};
    OscRig rig(b, true);
    rig.driver->gate = [](int32_t t) { return t >= 64 ? 1.0f : 0.0f; };
    rig.driver->pitch = [](int32_t t) { return t < 6000 ? 0.5f : 0.6f; };
    rig.RunTo(12000);
    // Counts upward zero crossings, one for each period. It reads one sample past the window.
    const auto crossings = [&](size_t from, size_t to) {
        int n = 0;
        for (size_t t = from; t < to; ++t) n += rig.Left(t) <= 0.0f && rig.Left(t + 1) > 0.0f;
        return n;
    };
    // 4000 samples hold 40 periods of 100 and, an octave up, 80 of 50. The window's ends may cut a
    // period, hence the tolerance of 1.
    EXPECT_NEAR(crossings(1000, 5000), 40, 1);
    EXPECT_NEAR(crossings(7000, 11000), 80, 1);
}

TEST(SoundFontOscillator, NewPatchRestartsASoundingNote) {
    OscRig rig(Layout(), false);
    rig.driver->gate = [](int32_t t) { return t >= 100 ? 1.0f : 0.0f; };
    rig.RunTo(300);
    EXPECT_NEAR(rig.Left(250), 5000.0f * kScale, 1e-5f);
    // The rig has run to 320, so time 600 is still ahead. The gate stays high from 100 on, which
    // leaves the patch change as the one cause for a restart.
    rig.SetPatch(600, 1);
    rig.RunTo(1000);
    EXPECT_NEAR(rig.Left(590), 5000.0f * kScale, 1e-5f);
    EXPECT_NEAR(rig.Left(700), 7000.0f * kScale, 1e-5f);
}

TEST(SoundFontOscillator, ModeThreeLoopsWhileTheGateIsHeldThenPlaysToTheEnd) {
    Bank b;
    std::vector<int16_t> data(1000, 1000);
    // Twice the loop's level, so a peak of 2000 proves that playback has left the loop.
    std::fill(data.begin() + 800, data.end(), int16_t(2000));  // past the loop
    Sample h{"loop"};
    h.key = 69;
    h.loopStart = 100;
    h.loopEnd = 200;
    b.AddSample(data, h);
    // Generator 54 is the sample mode; 3 loops while the key is held and then plays the rest of
    // the sample.
    b.instruments = {{"i", {SampleBag(0, {{54, 3}})}}};
    b.presets = {{"p", 0, 0, {InstrumentBag(0)}}};
    OscRig rig(b, false);
    // Held for 4900 samples, far longer than the 1000 stored, so the note can last just by
    // looping.
    rig.driver->gate = [](int32_t t) { return t >= 100 && t < 5000 ? 1.0f : 0.0f; };
    rig.RunTo(8000);
    float after_loop = 0.0f;
    for (size_t t = 100; t < 5000; ++t) after_loop = std::max(after_loop, rig.Left(t));
    EXPECT_NEAR(after_loop, 1000.0f * kScale, 1e-5f);  // the loop never reached sample 800 while held
    // Released at 5000 inside the loop: at most 100 samples to loop end,
    // 800 on to the end, then silence.
    float tail = 0.0f;
    for (size_t t = 5000; t < 6000; ++t) tail = std::max(tail, rig.Left(t));
    EXPECT_NEAR(tail, 2000.0f * kScale, 1e-5f);
    // The latest possible end is 5000 + 100 + 800 = 5900, so 6000 must be silent.
    EXPECT_EQ(rig.Left(6000), 0.0f);
    EXPECT_FALSE(rig.osc->sounding);
}

TEST(SoundFontOscillator, WithoutABankTheOutputsStaySilent) {
    OscRig rig(Layout(), true, false);
    // The gate toggles every 100 samples, giving ten rising edges by time 2000, and each would
    // start a note if there were a bank.
    rig.driver->gate = [](int32_t t) { return (t / 100) % 2 ? 1.0f : 0.0f; };
    rig.RunTo(2000);
    for (size_t t = 0; t < 2000; ++t) ASSERT_EQ(rig.Left(t), 0.0f);
    EXPECT_FALSE(rig.osc->sounding);
}

} // namespace
