// The MIDI device base and the MIDI helpers: 14-bit controller values,
// the controller-name table, and delivery to a device by its "Channel"
// setting (with data bytes cut to 7 bits) at the message's sample.
#include "engine/ug_base.h"
#include "engine/ug_midi_device.h"
#include "engine/wq_audio_master.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(Midi14Bit, LsbAndMsbReplaceTheirHalfAndKeepTheOther) {
    struct Case {
        int16_t start;
        bool msb;
        int32_t byte;
        int16_t expected;
    };
    const Case cases[] = {
        {0, true, 0x7F, 0x3F80},
        {0x3F80, false, 0x7F, 0x3FFF},
        {0x1234, true, 0x01, 0x00B4},  // lower seven bits (0x34) kept
        {0x1234, false, 0x01, 0x1201},
        {-1, false, 0x05, 0x3F85},  // the "none" state takes its low bits
        {-1, true, 0x24, static_cast<int16_t>(0x24 << 7 | 0x7F)},
    };
    for (const Case& c : cases) {
        int16_t v = c.start;
        const int16_t returned = c.msb ? SetMidi14BitMsb(v, c.byte) : SetMidi14BitLsb(v, c.byte);
        EXPECT_EQ(v, c.expected) << c.start << (c.msb ? " msb " : " lsb ") << c.byte;
        EXPECT_EQ(returned, c.expected);
    }
    EXPECT_FLOAT_EQ(Midi14BitToFloat(16256), 1.0f);
    EXPECT_FLOAT_EQ(Midi14BitToFloat(16383), 16383.0f / 16256.0f);
    EXPECT_FLOAT_EQ(Midi14BitToFloat(8128), 0.5f);
    EXPECT_FLOAT_EQ(Midi14BitToFloat(0), 0.0f);
}

TEST(MidiControllerNames, TakeTheListsNamesAndKeepNumbersWhereItHasNone) {
    InitMidiControllerNames();
    InitMidiControllerNames();  // a second call changes nothing
    const std::pair<int32_t, const char*> cases[] = {
        {0, "0 - Bank Select"},  {3, "3"},
        {7, "7 - Volume"},       {33, "33 - Mod Wheel LSB"},
        {66, "66 - Sustenuto"},  {98, " 98"},
        {99, "98/99 - NRPN"},    {100, "100"},
        {101, "100/101 - RPN"},  {102, "102"},
        {122, "122 - local keybord on/off"},
        {127, "127 - Polyphonic"},
    };
    for (const auto& [controller, name] : cases) EXPECT_EQ(MidiControllerName(controller), name) << controller;
    EXPECT_EQ(midi_controller_names[64], "64 - Hold Pedal");
    EXPECT_EQ(std::string(midi_controller_list).rfind("<none>=-1,0 - Bank Select,", 0), 0u);
    EXPECT_EQ(MidiControllerName(128), "");
    EXPECT_EQ(MidiControllerName(-1), "");
}

// A source of MIDI words at set sample times.
class midi_source : public ug_base {
public:
    midi_source() { SetRoutine(&ug_base::SleepRoutine); }
    ug_base* Create() override { return new midi_source; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        d.Add(InterfaceObject(&out, PlugMemberType::MidiOutput, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "", nullptr));
    }
    midi_output out;
};

// The device base as it stands, recording what it is handed.
class recording_device : public ug_midi_device {
public:
    ug_base* Create() override { return new recording_device; }
    void OnMidiData(int32_t time, int32_t message) override { seen.push_back({time, message}); }
    std::vector<std::pair<int32_t, int32_t>> seen;
};

// A source and a device with their plugs on a bare master.
struct DeviceRig {
    DeviceRig() {
        master.UpdateBlockSize(64);
        for (ug_base* m : {static_cast<ug_base*>(&source), static_cast<ug_base*>(&device)}) {
            m->master = &master;
            m->CreateDescribedPlugs();
            m->AllocatePlugStorage();
        }
    }
    // Wires the source to the device's "MIDI In", attaches the source and
    // opens the device; the wire, or null.
    connector* Start() {
        connector* wire = ug_base::ConnectPlugs(source.GetPlug(0), device.GetPlug(ug_midi_device::PN_MIDI_IN));
        master.AttachModule(&source);
        device.Open();
        return wire;
    }

    WqAudioMaster master;
    midi_source source;
    recording_device device;
};

TEST(MidiDevice, ChannelSettingChoosesWhatArrivesAndSystemMessagesAlwaysDo) {
    struct Case {
        int16_t channel;
        int32_t message;
        bool arrives;
    };
    const Case cases[] = {
        {-1, 0x403C90, true}, {-1, 0x403C9F, true}, {9, 0x403C99, true}, {9, 0x403C90, false},
        {9, 0x0000F8, true},  {0, 0x0000FC, true},  {0, 0x4001B1, false}, {15, 0x4001BF, true},
    };
    for (const Case& c : cases) {
        DeviceRig rig;
        ASSERT_EQ(rig.device.GetPlugCount(), 2);
        EXPECT_EQ(rig.device.GetPlug(ug_midi_device::PN_CHANNEL)->name, CString("Channel"));
        EXPECT_EQ(rig.device.GetPlug(ug_midi_device::PN_MIDI_IN)->name, CString("MIDI In"));
        rig.device.GetPlug(ug_midi_device::PN_CHANNEL)->SetEnum(c.channel);
        ASSERT_NE(rig.Start(), nullptr);
        rig.master.ProcessBlock(64);
        rig.source.out.Send(64 + 21, c.message);
        rig.master.ProcessBlock(64);
        if (c.arrives) {
            ASSERT_EQ(rig.device.seen.size(), 1u) << c.channel << " " << std::hex << c.message;
            EXPECT_EQ(rig.device.seen[0].first, 64 + 21);
            EXPECT_EQ(rig.device.seen[0].second, c.message);
        } else {
            EXPECT_TRUE(rig.device.seen.empty()) << c.channel << " " << std::hex << c.message;
        }
    }
}

TEST(MidiDevice, DataBytesReachTheDeviceCutToSevenBits) {
    DeviceRig rig;
    rig.Start();
    rig.source.out.Send(5, static_cast<int32_t>(0x81FFBC90u));
    rig.master.ProcessBlock(64);
    ASSERT_EQ(rig.device.seen.size(), 1u);
    EXPECT_EQ(rig.device.seen[0].second, 0x7F3C90);
    // The device sleeps between messages.
    EXPECT_FALSE(rig.device.IsInRunList());
}

}  // namespace
