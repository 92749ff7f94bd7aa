// ug_midi_device: the base of the modules with one MIDI input and a channel
// setting (the MIDI merger, filter, controllers, automator and Patch Select;
// "VST Output" and the feedback delay's input half). It sleeps until MIDI
// arrives and hands every UET_MIDI event to OnMidiData. Its "Channel" plug
// is the input record's own channel, so the engine delivers only that
// channel's messages (and every system message). Audio thread.
//
// MIDI inside the engine is one word, status | data1 << 8 | data2 << 16;
// the real-time messages are the status byte alone. Channel settings use
// kMidiChannelList: -1 is all channels, 0..15 are channels 1..16; modules
// that transmit take max(value, 0) as the channel nibble.
//
// Also here: the 14-bit controller helpers and the table of controller
// names. The logic-level gate with hysteresis (UpdateGateState) lives with
// the signal modules (modules/dsp/gate.h).
#pragma once

#include "engine/ug_base.h"

#include <array>
#include <cstdint>
#include <string>

// The enum list of every MIDI channel setting that offers "All".
inline constexpr const char* kMidiChannelList = "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";

// A MIDI word with both data bytes cut to their 7 bits and nothing above
// them; the status byte is kept. Any thread, wait-free.
inline int32_t MaskMidiData(int32_t message) { return (message & 0xFF) | (message & 0x7F00) | (message & 0x7F0000); }

// The channel nibble a module transmits on for a channel setting (-1, "All",
// transmits on channel 1).
inline int32_t TransmitChannelOf(int32_t setting) { return setting < 0 ? 0 : (setting & 0x0F); }

// 14-bit controller values (any thread, wait-free): the lower seven bits
// replaced by lsb, the upper seven kept (value = lsb + (value & 0x3F80)); and
// the upper seven replaced by msb, the lower kept. Both change the value in
// place and return it.
int16_t SetMidi14BitLsb(int16_t& value, int32_t lsb);
int16_t SetMidi14BitMsb(int16_t& value, int32_t msb);
// (int16_t)value / 16256: full scale is 127 x 128, so 16256 gives 1.0 and
// 16383 slightly more (1.0078).
float Midi14BitToFloat(int32_t value);

// The enum list of every setting that chooses a MIDI controller, and the
// source of the controller names: "<none>" is -1, entries count up from the
// previous one unless they name their value ("98/99 - NRPN=99").
extern const char* const midi_controller_list;

// The 128 controller names: entry i is i in "%3d" unless the list names
// controller i. Filled once by InitMidiControllerNames and only read after
// it (MidiControllerName does both).
extern const std::array<std::string, 128>& midi_controller_names;

// Fills midi_controller_names once (a second call returns at once); any
// thread may call it, and later calls allocate nothing.
void InitMidiControllerNames();
// The name of controller 0..127 (InitMidiControllerNames first, so a reader
// always finds the table filled); the empty text outside that range.
const std::string& MidiControllerName(int32_t controller);

class ug_midi_device : public ug_base {
public:
    enum : int32_t { PN_CHANNEL = 0, PN_MIDI_IN = 1 };

    ug_midi_device() = default;

    ug_base* Create() override;
    // "Channel" (enum, "-1", the channel list, flags 3) bound to the input
    // record's channel, and "MIDI In".
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // Routine SleepRoutine, then ug_base::Open: sleeps until an event comes.
    int32_t Open() override;
    // UET_MIDI -> OnMidiData (event time, MIDI word with its data bytes cut
    // to 7 bits); others -> ug_base.
    void HandleEvent(ug_event* e) override;
    // One MIDI word at a sample time; nothing unless a subclass supplies it.
    virtual void OnMidiData(int32_t time, int32_t message);

    // The MIDI input record: its channel is the "Channel" plug's variable.
    midi_input midi_in;
};
