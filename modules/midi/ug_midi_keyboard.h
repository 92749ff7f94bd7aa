// "KeyBoard" (ug_midi_keyboard) and "MIDI Monitor" (ug_midi_monitor): the
// engine halves of the on-panel keyboard and of the MIDI text console.
//
// The keyboard hears the panel's notifications 3 (key down) and 4 (key up)
// with the key number and sends, at its clock, note-on velocity 90 or
// note-off velocity 64 on its channel (0..15; a negative one sends on
// channel 1); it then leaves the run list until the next notification.
//
// The monitor writes one line per MIDI message it receives (its "Channel"
// chooses which) to its panel console: the message "prnt" with the text,
// on the engine-to-panel queue, to the module's own handle. Opening prints
// "Sound ON".
//
// Audio thread unless noted.
#pragma once

#include "engine/ug_base.h"

#include <array>
#include <cstddef>
#include <cstdint>

class ug_midi_keyboard : public ug_base {
public:
    enum : int32_t { PN_CHANNEL = 0, PN_MIDI_OUT = 1 };
    enum : int32_t { kNotifyKeyDown = 3, kNotifyKeyUp = 4 };
    // Key presses waiting for the sender. Overflow policy: a press that
    // finds the ring full is dropped (the panel sends one per mouse action,
    // so a full ring means presses faster than one per sub-block, by the
    // hundred).
    static constexpr int32_t kPendingSize = 128;

    ug_midi_keyboard();
    static ug_base* CreateObject();

    // 3: note on for key b; 4: note off for key b; else ug_base's.
    void OnNotify(int a, int b) override;
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;

    // The processing routine: sends every pending word at the module clock,
    // then suspends.
    void SendPending(int start, int count);

    // The words a key sends on a channel setting.
    static int32_t NoteOnWord(int32_t key, int32_t channel);
    static int32_t NoteOffWord(int32_t key, int32_t channel);

    midi_output midi_out;
    int16_t channel = 0;

private:
    void Queue(int32_t word);

    std::array<int32_t, kPendingSize> pending{};
    int32_t pending_head = 0;
    int32_t pending_count = 0;
};

class ug_midi_monitor : public ug_base {
public:
    enum : int32_t { PN_MIDI_IN = 0, PN_CHANNEL = 1 };
    // Longest line, terminator included; longer lines are cut.
    static constexpr size_t kLineSize = 64;

    ug_midi_monitor();
    static ug_base* CreateObject();

    // UET_MIDI: its line is printed; others as ug_base.
    void HandleEvent(ug_event* e) override;
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // ug_base::Open, the controller names, "Sound ON", then sleeps.
    int32_t Open() override;

    // "prnt" with the text to the module's own handle. A full queue drops it.
    void Print(const char* text);

    // The console line of a message (its line end included) into out.
    static void FormatLine(int32_t message, char (&out)[kLineSize]);

    midi_input midi_in;
};
