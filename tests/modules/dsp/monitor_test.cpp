// "Monitor": the texts it prints to its panel for the input's states, for
// values that change behind a static state, for MIDI and at its print
// interval, byte for byte; and its exact pass-through.
#include "modules/dsp/ug_monitor.h"
#include "platform/cpu.h"
#include "tests/modules/dsp/measure_rig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace {

using measure_rig::Printed;
using measure_rig::Rig;
using Texts = std::vector<std::string>;

// Records the signal output alone, as output 0, at 44100 Hz. The rate fixes the numbers in the
// expected texts: seconds, leftover samples and the 22050-sample print interval. The handle is set
// before the first run, so "Open" is checked for it too.
struct MonitorRig : Rig<ug_monitor> {
    explicit MonitorRig(int32_t block = 64) : Rig(block, 44100.0f, {ug_monitor::PN_SIGNAL_OUT}) {
        module.handle = 7;  // the panel side's handle
    }
    // The texts printed since the last call (reading empties the queue),
    // all of them addressed to the panel side.
    Texts Take() {
        // Kept in a local because reading empties the queue: a second read would leave nothing for
        // Printed.
        const auto messages = Messages();
        for (const auto& m : messages) EXPECT_EQ(m.handle, 7);
        return Printed(messages);
    }
};

TEST(Monitor, PrintsOpenAndEachInputStateWithItsTime) {
    MonitorRig rig;
    const int in = rig.AddInput(DT_AUDIO, ug_monitor::PN_SIGNAL_IN, 0.25f);
    // Both changes land 32 samples into a 64-sample block, so a text stamped with the block's
    // start time would fail.
    rig.ChangeRunning(100000, in, [](int32_t t) { return t * 1e-6f; });
    rig.ChangeStatic(200032, in, -0.0123456f);
    rig.Run(64);
    EXPECT_EQ(rig.Take(), (Texts{"Open", "  0.000 sec (00000 samps) ", "Inp Status ST_STATIC.   2.5 V"}));
    rig.Run(200064);
    // The time line cuts the seconds to three places without rounding, then gives the samples
    // beyond the last whole second: 100000 is 2 * 44100 + 11800, and 2.26757 s prints as 2.267.
    // The ramp has reached 0.1 there, hence 1 V.
    EXPECT_EQ(rig.Take(), (Texts{"  2.267 sec (11800 samps) ", "Inp Status ST_RUN.   1 V",
                                 "  4.535 sec (23632 samps) ", "Inp Status ST_STATIC.   -0.123 V"}));
}

TEST(Monitor, AValueChangeBehindAStaticStateIsReportedAfterTheFirstAtMostOncePerTick) {
    MonitorRig rig;
    const int in = rig.AddInput(DT_AUDIO, ug_monitor::PN_SIGNAL_IN, 0.25f);
    rig.Run(64);
    rig.Take();
    // Writes the value straight into the setting, so the source's next block carries it while no
    // state goes out. ChangeStatic would announce ST_STATIC and miss the case under test.
    auto set_silently = [&](float v) { rig.inputs.SettingOf(in).value = v; };
    set_silently(0.3f);  // the new static value: silent
    rig.Run(64);
    EXPECT_EQ(rig.Take(), Texts{});
    // The report names 3.00 V as the old value, so the silent 0.3 became the reference in place of
    // the announced 0.25. Sample 128 is 0.0029 s, cut to 0.002.
    set_silently(0.35f);
    rig.Run(64);
    EXPECT_EQ(rig.Take(), (Texts{"  0.002 sec (00128 samps) ", "Inp Status ERR. Input 3.00 V ->  3.50 V"}));
    // More in the same tenth of a second are counted, not printed.
    set_silently(0.4f);
    rig.Run(64);
    EXPECT_EQ(rig.Take(), Texts{});
    EXPECT_EQ(rig.Module().GetSuppressedErrors(), 1);
    // 4410 samples are a tenth of a second at this rate, enough to allow the next report. Texts
    // from this stretch are thrown away.
    rig.Run(4410);
    rig.Take();
    set_silently(0.45f);
    rig.Run(64);
    const Texts after_tick = rig.Take();
    ASSERT_EQ(after_tick.size(), 2u);
    // The old value is 4.00 V, not 3.50 V: a change that is only counted still moves the
    // reference.
    EXPECT_EQ(after_tick[1], "Inp Status ERR. Input 4.00 V ->  4.50 V");
}

TEST(Monitor, PrintsEveryMidiMessageInItsFormat) {
    struct Case {
        int32_t message;
        const char* text;
    };
    // Status sits in the low byte, the first data byte above it, the second above that. The
    // channel does not show in the text (0x81, 0xB2), a Note On with velocity 0 reads as Note Off,
    // and system bytes lose their low four bits, so 0xF8 prints as f0.
    const Case cases[] = {
        {0x90 | 60 << 8 | 100 << 16, "Note On  ( 60,100)\n"},
        {0x90 | 60 << 8, "Note Off ( 60,  0)\n"},
        {0x81 | 61 << 8 | 64 << 16, "Note Off ( 61, 64)\n"},
        {0xA0 | 5 << 8 | 9 << 16, "Patern (5)\n"},
        {0xB0 | 7 << 8 | 0x7F << 16, "Control (7 - Volume 0x7f )\n"},
        {0xB2 | 3 << 8 | 1 << 16, "Control (3 0x01 )\n"},
        {0xB0 | 98 << 8, "Control ( 98 0x00 )\n"},
        {0xB0 | 99 << 8 | 0x10 << 16, "Control (98/99 - NRPN 0x10 )\n"},
        {0xC0 | 12 << 8, "Prg change ( 12)\n"},
        {0xD0 | 99 << 8, "Channel Pressure ( 99)\n"},
        {0xE0 | 1 << 8 | 64 << 16, "Bender (  1)\n"},
        {0xF8, "Byte = f0 00 00\n"},
        {0xF2 | 0x12 << 8 | 0x34 << 16, "Byte = f0 12 34\n"},
        {0x00, "Zeros bytes!\n"},
    };
    MonitorRig rig;
    rig.Run(64);
    rig.Take();
    UPlug* midi_in = rig.Module().GetPlug(ug_monitor::PN_MIDI_IN);
    Texts expected;
    // The 14 events get times 70 to 83, all inside the second block (64 to 127), and distinct
    // times keep them in table order.
    int32_t t = 70;
    for (const Case& c : cases) {
        rig.Module().QueueMidiEvent(t++, c.message, midi_in);
        expected.push_back(c.text);
    }
    rig.Run(64);
    EXPECT_EQ(rig.Take(), expected);
}

TEST(Monitor, PrintsTheVoltageOrTheDenormalCountAtItsPrintTimeWhenItChanged) {
    struct Case {
        const char* name;
        int16_t mode;
        module_rig::Signal signal;
        Texts expected;  // after 3 print intervals
    };
    // The signals switch at 30000, between the first print time (22050) and the second (44100).
    // The third, at 66150, finds nothing changed and adds no text, so three intervals give two
    // texts. The denormal count is a running total: 22050, then 30000.
    const Case cases[] = {
        {"voltage, changing", ug_monitor::DISP_IN_VOLTAGE, [](int32_t t) { return t < 30000 ? 0.25f : -0.5f; },
         {"2.500000 Volts\n", "-5.000000 Volts\n"}},
        {"denormals", ug_monitor::DISP_DENORMAL_COUNT, [](int32_t t) { return t < 30000 ? 1e-40f : 0.0f; },
         {"22050 Denormals\n", "30000 Denormals\n"}},
        {"function list", ug_monitor::DISP_FUNC_LIST, [](int32_t t) { return t * 1e-5f; }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonitorRig rig;
        rig.Module().print_time = 0.5;  // every 22050 samples
        // Without this the input's state texts would mix with the timed ones; only "Open" remains
        // to be removed below.
        rig.Module().print_status_changes = false;
        const int in = rig.AddInput(DT_AUDIO, ug_monitor::PN_SIGNAL_IN, 0.0f);
        rig.AddInput(DT_ENUM, ug_monitor::PN_DISP_MODE, c.mode);
        rig.SetRunning(in, c.signal);
        {
            ScopedFlushDenormals ftz;
            rig.Run(22050 * 3 + 64);
        }
        Texts printed = rig.Take();
        ASSERT_FALSE(printed.empty());
        EXPECT_EQ(printed.front(), "Open");
        printed.erase(printed.begin());
        EXPECT_EQ(printed, c.expected);
    }
}

TEST(Monitor, PassesItsInputThroughBitForBit) {
    MonitorRig rig;
    const int in = rig.AddInput(DT_AUDIO, ug_monitor::PN_SIGNAL_IN, 0.0f);
    // Values that a copy through arithmetic could alter. The comparison is on bits because NAN
    // never equals itself and -0.0f equals 0.0f.
    const float values[] = {0.5f, -0.0f, 1e-40f, NAN, -INFINITY, 0.123f};
    rig.SetRunning(in, [&](int32_t t) { return values[t % 6]; });
    {
        ScopedFlushDenormals ftz;
        rig.Run(256);
    }
    for (int32_t t = 0; t < 256; ++t)
        EXPECT_EQ(std::bit_cast<uint32_t>(rig.Output()[static_cast<size_t>(t)]), std::bit_cast<uint32_t>(values[t % 6]))
            << t;
    // The denormal is at index 2 of each six values: 42 full rounds, and the remaining four
    // samples reach index 2 once more, giving 43.
    EXPECT_EQ(rig.Module().GetDenormalCount(), 256 / 6 + (256 % 6 > 2 ? 1 : 0));
}

}  // namespace
