// The logic modules on rendered samples: thresholds with hysteresis landing
// on the exact sample, the gates' truth tables for any number of inputs, the
// counters and the shift register stepping at the sample of the clock edge,
// reset, the first-sample rule, and the NOT gate.
#include "modules/dsp/ug_logic.h"

#include "tests/modules/dsp/module_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using module_rig::ModuleRig;
using module_rig::Signal;

constexpr int32_t kBlock = 512;
constexpr float kHigh = 0.5f;

// A gate with n wired inputs (plugs 1 .. n after "Output"), as a document
// with n wired spares builds it.
template <class G, int N>
class GateWith : public G {
public:
    ug_base* Create() override { return new GateWith; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        G::DescribePlugs(d);
        for (int k = 0; k < N; ++k)
            d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "Input", DR_IN, DT_AUDIO, "", "", 0x1, "",
                                  nullptr));
    }
};

// A step counter with n wired outputs (plugs 2 .. n + 1).
template <class C, int N>
class CounterWith : public C {
public:
    ug_base* Create() override { return new CounterWith; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        C::DescribePlugs(d);
        for (int k = 0; k < N; ++k)
            d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "Out", DR_OUT, DT_AUDIO, "", "", 0, "",
                                  nullptr));
    }
};

// High (5 V) for the first half of each period from `first` on, low before.
Signal Pulses(int32_t first, int32_t period) {
    return [=](int32_t t) { return t >= first && (t - first) % period < period / 2 ? kHigh : 0.0f; };
}

// The samples at which x changes value (from the previous sample).
std::vector<int32_t> Changes(const std::vector<float>& x) {
    std::vector<int32_t> at;
    for (size_t t = 1; t < x.size(); ++t)
        if (x[t] != x[t - 1]) at.push_back(static_cast<int32_t>(t));
    return at;
}

// ------------------------------------------------------------------ levels

TEST(LogicLevels, InputsCrossWithHysteresisOnTheExactSample) {
    struct Case {
        const char* name;
        Signal signal;
        float first;  // the output at time 0
        std::vector<int32_t> changes;
    };
    // A ramp of 1e-3 per sample from 0: above 0.33333334 first at t = 334.
    // Then a fall of 1e-3 per sample from 0.4 at t = 1000: below 0.16666667
    // first at t = 1234.
    auto ramp = [](int32_t t) {
        if (t < 1000) return std::min(0.4f, t * 1e-3f);
        return std::max(0.0f, 0.4f - (t - 1000) * 1e-3f);
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"ramp up and down", ramp, 0.0f, {334, 1234}},
        // Between the thresholds nothing changes, whichever side it came from.
        {"hovering", [](int32_t t) { return 0.25f + 0.08f * std::sin(t * 0.01f); }, 0.0f, {}},
        {"hovering after high", [](int32_t t) { return t < 300 ? 0.4f : 0.25f + 0.08f * std::sin(t * 0.01f); },
         kHigh, {}},
        // Not a number keeps the level.
        {"not a number while high", [=](int32_t t) { return t < 100 ? 0.4f : (t < 900 ? nan : 0.0f); }, kHigh, {900}},
        // Exactly at a threshold is not beyond it.
        {"at the thresholds", [](int32_t t) { return t < 500 ? 0.33333334f : 0.4f; }, 0.0f, {500}},
        {"at the low threshold", [](int32_t t) { return t < 200 ? 0.4f : (t < 500 ? 0.16666667f : 0.1f); }, kHigh, {500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleRig<GateWith<ug_logic_OR, 1>> rig({0}, 44100.0f, kBlock);
        const int in = rig.AddInput(DT_AUDIO, 1);
        rig.SetRunning(in, c.signal);
        const std::vector<float>& out = rig.Render(2048);
        EXPECT_EQ(out[0], c.first);
        EXPECT_EQ(Changes(out), c.changes);
        for (int32_t t : c.changes) EXPECT_EQ(rig.AnnouncedAt(t), ST_STATIC) << t;
    }
}

// ------------------------------------------------------------------- gates

// The output of a gate with static inputs at the given levels.
template <class G, int N>
float GateOutput(const std::vector<bool>& levels) {
    ModuleRig<GateWith<G, N>> rig({0}, 44100.0f, kBlock);
    for (int k = 0; k < N; ++k) rig.AddInput(DT_AUDIO, k + 1, levels[static_cast<size_t>(k)] ? kHigh : 0.0f);
    return rig.Render(256)[255];
}

TEST(LogicGates, TruthTablesHoldForNoneOneAndThreeInputs) {
    struct Case {
        const char* gate;
        float (*none)(const std::vector<bool>&);
        float (*three)(const std::vector<bool>&);
        std::function<bool(int highs, int n)> truth;
    };
    const Case cases[] = {
        {"AND", &GateOutput<ug_logic_AND, 0>, &GateOutput<ug_logic_AND, 3>, [](int h, int n) { return h == n; }},
        {"NAND", &GateOutput<ug_logic_NAND, 0>, &GateOutput<ug_logic_NAND, 3>, [](int h, int n) { return h < n; }},
        {"OR", &GateOutput<ug_logic_OR, 0>, &GateOutput<ug_logic_OR, 3>, [](int h, int) { return h > 0; }},
        {"NOR", &GateOutput<ug_logic_NOR, 0>, &GateOutput<ug_logic_NOR, 3>, [](int h, int) { return h == 0; }},
        {"XOR", &GateOutput<ug_logic_XOR, 0>, &GateOutput<ug_logic_XOR, 3>, [](int h, int) { return h % 2 == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gate);
        EXPECT_EQ(c.none({}), c.truth(0, 0) ? kHigh : 0.0f);
        for (int bits = 0; bits < 8; ++bits) {
            SCOPED_TRACE(bits);
            const std::vector<bool> levels = {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
            const int highs = (bits & 1) + ((bits >> 1) & 1) + ((bits >> 2) & 1);
            EXPECT_EQ(c.three(levels), c.truth(highs, 3) ? kHigh : 0.0f);
        }
    }
}

TEST(LogicGates, AStaticChangeIsEvaluatedAtItsSampleAndTheGateSleepsAfterwards) {
    ModuleRig<GateWith<ug_logic_AND, 2>> rig({0}, 44100.0f, kBlock);
    const int a = rig.AddInput(DT_AUDIO, 1, kHigh);
    const int b = rig.AddInput(DT_AUDIO, 2, 0.0f);
    rig.ChangeStatic(301, b, kHigh);
    rig.ChangeStatic(1777, a, 0.0f);
    const std::vector<float>& out = rig.Render(4096);
    EXPECT_EQ(Changes(out), (std::vector<int32_t>{301, 1777}));
    EXPECT_EQ(out[4095], 0.0f);
    EXPECT_TRUE(rig.Asleep());
}

// ---------------------------------------------------------------- counters

TEST(LogicCounters, AFourStepCounterCyclesAtEachClockEdgeWithOneOutputHigh) {
    ModuleRig<CounterWith<ug_logic_counter, 4>> rig({2, 3, 4, 5}, 44100.0f, kBlock);
    const int clock = rig.AddInput(DT_AUDIO, 0);
    rig.AddInput(DT_AUDIO, 1);
    // Rising edges at 100, 300, 500, ... (period 200).
    rig.SetRunning(clock, Pulses(100, 200));
    rig.Render(1200);
    for (int32_t t : {0, 99, 100, 299, 300, 500, 700, 900, 1100, 1199}) {
        SCOPED_TRACE(t);
        const int32_t edges = t < 100 ? 0 : (t - 100) / 200 + 1;
        int high = 0;
        for (size_t o = 0; o < 4; ++o) {
            const bool on = rig.Output(o)[static_cast<size_t>(t)] == kHigh;
            high += on ? 1 : 0;
            EXPECT_EQ(on, static_cast<int32_t>(o) == edges % 4) << "output " << o;
        }
        EXPECT_EQ(high, 1);
    }
}

TEST(LogicCounters, ResetHoldsTheCountersAtZeroButNotTheShiftRegister) {
    // Clock and Reset rise together at 400; Reset stays high to 900 while
    // the clock keeps pulsing; the data input is high throughout.
    const Signal clock = Pulses(100, 100);
    const Signal reset = [](int32_t t) { return t >= 400 && t < 950 ? kHigh : 0.0f; };

    ModuleRig<ug_logic_Bin_Count> binary({2, 3, 4}, 44100.0f, kBlock);
    binary.SetRunning(binary.AddInput(DT_AUDIO, 0), clock);
    binary.SetRunning(binary.AddInput(DT_AUDIO, 1), reset);
    binary.Render(1200);
    auto count_at = [&](int32_t t) {
        int n = 0;
        for (size_t b = 0; b < 3; ++b) n |= binary.Output(b)[static_cast<size_t>(t)] == kHigh ? 1 << b : 0;
        return n;
    };
    EXPECT_EQ(count_at(99), 0);
    EXPECT_EQ(count_at(100), 1);
    EXPECT_EQ(count_at(300), 3);
    EXPECT_EQ(count_at(399), 3);
    EXPECT_EQ(count_at(400), 0);  // the reset wins over the clock of the same sample
    EXPECT_EQ(count_at(949), 0);
    EXPECT_EQ(count_at(1000), 1);  // the first clock after the reset
    EXPECT_EQ(count_at(1100), 2);

    ModuleRig<ug_logic_shift> shift({3, 4, 5}, 44100.0f, kBlock);
    shift.SetRunning(shift.AddInput(DT_AUDIO, 0), clock);
    shift.AddInput(DT_AUDIO, 1, kHigh);
    shift.SetRunning(shift.AddInput(DT_AUDIO, 2), reset);
    shift.Render(1200);
    auto bits_at = [&](int32_t t) {
        int n = 0;
        for (size_t b = 0; b < 3; ++b) n |= shift.Output(b)[static_cast<size_t>(t)] == kHigh ? 1 << b : 0;
        return n;
    };
    EXPECT_EQ(bits_at(99), 0);
    EXPECT_EQ(bits_at(100), 1);
    EXPECT_EQ(bits_at(200), 3);
    EXPECT_EQ(bits_at(300), 7);
    EXPECT_EQ(bits_at(400), 1);  // cleared, then the data bit shifted in
    EXPECT_EQ(bits_at(500), 3);  // shifting on while Reset is high
}

TEST(LogicCounters, AClockHighAtTheFirstSampleCountsOnlyForSomeCounters) {
    // A clock already high at time 0; the second input (Reset of the
    // counters, the data "Input" of the shift register) at `second`.
    auto run = [](auto* tag, int32_t output_plug, float second = 0.0f) {
        using C = std::remove_pointer_t<decltype(tag)>;
        ModuleRig<C> rig({output_plug}, 44100.0f, kBlock);
        rig.AddInput(DT_AUDIO, 0, kHigh);
        rig.AddInput(DT_AUDIO, 1, second);
        return rig.Render(256)[200];
    };
    // Step counters: output 1 high after one count; the binary counter: B0.
    EXPECT_EQ(run(static_cast<CounterWith<ug_logic_counter, 3>*>(nullptr), 3), kHigh);
    EXPECT_EQ(run(static_cast<ug_logic_decade*>(nullptr), 3), kHigh);
    EXPECT_EQ(run(static_cast<CounterWith<ug_logic_counter2, 3>*>(nullptr), 3), 0.0f);
    EXPECT_EQ(run(static_cast<ug_logic_Bin_Count*>(nullptr), 2), 0.0f);
    // The shift register shifts the data bit into B0.
    EXPECT_EQ(run(static_cast<ug_logic_shift*>(nullptr), 3, kHigh), kHigh);
}

TEST(LogicCounters, TheBinaryCounterWrapsItsOutputsEvery256Clocks) {
    ModuleRig<ug_logic_Bin_Count> rig({2, 3, 4, 5, 6, 7, 8, 9}, 44100.0f, kBlock);
    rig.SetRunning(rig.AddInput(DT_AUDIO, 0), Pulses(10, 20));
    rig.AddInput(DT_AUDIO, 1);
    rig.Render(10 + 256 * 20 + 10);
    auto value_at = [&](int32_t t) {
        int n = 0;
        for (size_t b = 0; b < 8; ++b) n |= rig.Output(b)[static_cast<size_t>(t)] == kHigh ? 1 << b : 0;
        return n;
    };
    EXPECT_EQ(value_at(10 + 254 * 20), 255);
    EXPECT_EQ(value_at(10 + 255 * 20), 0);
    EXPECT_EQ(value_at(10 + 255 * 20 - 1), 255);
}

TEST(LogicCounters, AStepCounterWithoutOutputsCountsNothingAndWritesNothing) {
    ModuleRig<ug_logic_counter> rig({}, 44100.0f, kBlock);
    rig.SetRunning(rig.AddInput(DT_AUDIO, 0), Pulses(0, 10));
    rig.AddInput(DT_AUDIO, 1);
    // Nothing to record: the engine runs on its own.
    rig.Start();
    for (int b = 0; b < 4; ++b) rig.master.ProcessBlock(kBlock);
    EXPECT_EQ(rig.Module().steps, 0);
    EXPECT_EQ(rig.Module().step, 0);
}

// ---------------------------------------------------------------- NOT gate

TEST(LogicNot, OutputsFiveVoltsFromTheStartAndInvertsAtEachCrossingSample) {
    ModuleRig<ug_logic_not> rig({ug_logic_not::PN_OUT}, 44100.0f, kBlock);
    rig.recorders[0]->keep_own_initial_events = false;
    const int in = rig.AddInput(DT_AUDIO, ug_logic_not::PN_IN, 0.0f);
    rig.ChangeRunning(600, in, [](int32_t t) { return t < 1000 ? (t - 600) * 1e-3f : 0.0f; });
    const std::vector<float>& out = rig.Render(2048);
    EXPECT_EQ(out[0], kHigh);
    EXPECT_EQ(out[599], kHigh);
    // 0.334 at t = 934 is the first value above the threshold.
    EXPECT_EQ(Changes(out), (std::vector<int32_t>{934, 1000}));
    // No change announced before the first crossing.
    bool static_before = false;
    for (const auto& a : rig.Announcements())
        if (a.state == ST_STATIC && a.time < 934) static_before = true;
    EXPECT_FALSE(static_before);
    EXPECT_EQ(rig.AnnouncedAt(934), ST_STATIC);
}

}  // namespace
