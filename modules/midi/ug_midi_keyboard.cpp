/*
 * Plays notes from an on-screen keyboard and prints incoming MIDI as text. Key notifications
 * become packed note words in a small ring, which SendPending empties on the module's next run
 * before suspending it again. The monitor goes the other way: its event handler formats each MIDI
 * event as a line and posts it to the user-interface queue, while its processing routine stays
 * asleep.
 */
#include "modules/midi/ug_midi_keyboard.h"

#include "engine/message_streams.h"
#include "engine/ug_midi_device.h"
#include "engine/wq_audio_master.h"

#include <cstdio>
#include <cstring>

namespace {

const char kKeyboardChannelList[] = "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";

}  // namespace

// ---------------------------------------------------------------- keyboard

ug_midi_keyboard::ug_midi_keyboard() { SetRoutine(&ug_midi_keyboard::SendPending); }

ug_base* ug_midi_keyboard::CreateObject() { return new ug_midi_keyboard(); }

ug_base* ug_midi_keyboard::Create() { return new ug_midi_keyboard(); }

void ug_midi_keyboard::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(&channel, M::Short, "Channel", DR_IN, DT_ENUM, "0", kKeyboardChannelList, 3,
                              "MIDI Channel", nullptr));
    plugs.Add(InterfaceObject(&midi_out, M::MidiOutput, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "", nullptr));
}

// 0x5A0090 is a note-on with velocity 90. Key 60 adds 0x3C00, giving 0x5A3C90 before the channel
// nibble is added. The mask keeps a key above 127 from spilling into the velocity byte.
int32_t ug_midi_keyboard::NoteOnWord(int32_t key, int32_t channel) {
    return 0x5A0090 + (key & 0x7F) * 256 + TransmitChannelOf(channel);
}

// Laid out like NoteOnWord, with status 0x80 and release velocity 64: key 60 gives 0x403C80 plus
// the channel nibble.
int32_t ug_midi_keyboard::NoteOffWord(int32_t key, int32_t channel) {
    return 0x400080 + (key & 0x7F) * 256 + TransmitChannelOf(channel);
}

void ug_midi_keyboard::OnNotify(int a, int b) {
    if (a == kNotifyKeyDown) {
        Queue(NoteOnWord(b, channel));
    } else if (a == kNotifyKeyUp) {
        Queue(NoteOffWord(b, channel));
    } else {
        ug_base::OnNotify(a, b);
    }
}

void ug_midi_keyboard::Queue(int32_t word) {
    // Undoes the Suspend that ends SendPending; without it a queued word would stay where it is.
    // It comes before the full test, so a full ring is still set to drain.
    Resume();
    SetRoutine(&ug_midi_keyboard::SendPending);
    // When the ring is full the new word is dropped and the older ones are kept.
    if (pending_count == kPendingSize) return;
    // The free slot lies pending_count places after the head, wrapped: in a ring of 8 with head 6
    // and 3 words waiting, it is slot 1.
    pending[static_cast<size_t>((pending_head + pending_count) % kPendingSize)] = word;
    ++pending_count;
}

// Sends the words in the order they were queued, all stamped with the current clock. With nothing
// queued, as on a first run without a key, it just suspends.
void ug_midi_keyboard::SendPending(int, int) {
    UPlug* out = GetPlug(PN_MIDI_OUT);
    while (pending_count > 0) {
        midi_out.Send(clock, pending[static_cast<size_t>(pending_head)]);
        pending_head = (pending_head + 1) % kPendingSize;
        --pending_count;
        if (out != nullptr) out->WakeReceivers();
    }
    Suspend();
}

// ----------------------------------------------------------------- monitor

ug_midi_monitor::ug_midi_monitor() { SetRoutine(&ug_base::SleepRoutine); }

ug_base* ug_midi_monitor::CreateObject() { return new ug_midi_monitor(); }

ug_base* ug_midi_monitor::Create() { return new ug_midi_monitor(); }

void ug_midi_monitor::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(
        InterfaceObject(&midi_in, M::MidiInput, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "MIDI Input Plug", nullptr));
    plugs.Add(InterfaceObject(&midi_in.channel, M::Short, "Channel", DR_IN, DT_ENUM, "-1", kMidiChannelList, 3,
                              "MIDI Channel", nullptr));
}

int32_t ug_midi_monitor::Open() {
    const int32_t status = ug_base::Open();
    // Done here so that the names are ready before FormatLine looks one up.
    InitMidiControllerNames();
    Print("Sound ON");
    SetRoutine(&ug_base::SleepRoutine);
    return status;
}

// MIDI events end here and do not reach the base class; all others do.
void ug_midi_monitor::HandleEvent(ug_event* e) {
    if (e->type == UET_MIDI) {
        char line[kLineSize];
        FormatLine(e->parm1, line);
        Print(line);
        return;
    }
    ug_base::HandleEvent(e);
}

void ug_midi_monitor::Print(const char* text) {
    AudioMasterHost* host = master != nullptr ? master->GetHost() : nullptr;
    dsp_to_ui_que* queue = host != nullptr ? host->GetUiQueue() : nullptr;
    // Without a master, host or queue the text is silently dropped.
    if (queue == nullptr) return;
    my_msg_que_output_stream s(queue, handle, kMsgPrint);
    s.WriteString(text);
    s.Send();
}

void ug_midi_monitor::FormatLine(int32_t message, char (&out)[kLineSize]) {
    int32_t status = message & 0xF0;
    const int32_t channel = message & 0x0F;
    // The data bytes keep all 8 bits, unlike in the filter, so that malformed values show up; the
    // controller case relies on this to detect numbers from 128.
    const int32_t d1 = (message >> 8) & 0xFF;
    const int32_t d2 = (message >> 16) & 0xFF;
    // A note-on with velocity 0 is a note-off.
    if (status == 0x90 && d2 == 0) status = 0x80;
    // The 8 spare bytes leave room for the channel prefix (4 characters) and the newline.
    char text[kLineSize - 8];
    switch (status) {
        case 0x00: std::snprintf(text, sizeof text, "Zeros bytes!"); break;
        case 0x80: std::snprintf(text, sizeof text, "Note Off (%3d,%3d)", d1, d2); break;
        case 0x90: std::snprintf(text, sizeof text, "Note On  (%3d,%3d)", d1, d2); break;
        case 0xA0: std::snprintf(text, sizeof text, "Pattern (%d)", d1); break;
        case 0xB0:
            if (d1 >= 128)
                std::snprintf(text, sizeof text, "Cntlr: ILEGAL CNTRLR");
            else
                std::snprintf(text, sizeof text, "Cntlr: %.20s (%d)", MidiControllerName(d1).c_str(), d2);
            break;
        // Programs are shown from 1, so data byte 0 prints as 1.
        case 0xC0: std::snprintf(text, sizeof text, "Prg change (%3d)", d1 + 1); break;
        case 0xD0: std::snprintf(text, sizeof text, "Channel Pressure (%3d)", d1); break;
        // Uses the upper 7 bits alone: 64 prints as 0, 0 as -64 and 127 as 63.
        case 0xE0: std::snprintf(text, sizeof text, "Bender (%3d)", d2 - 64); break;
        case 0xF0:
            // Compares the whole word, so a clock byte with nonzero data bytes prints as SYSTEM.
            switch (message) {
                case 0xF8: std::snprintf(text, sizeof text, "CLOCK"); break;
                case 0xFA: std::snprintf(text, sizeof text, "CLOCK - Start"); break;
                case 0xFB: std::snprintf(text, sizeof text, "CLOCK - Continue"); break;
                case 0xFC: std::snprintf(text, sizeof text, "CLOCK - Stop"); break;
                default: std::snprintf(text, sizeof text, "SYSTEM (%x)", static_cast<unsigned>(message)); break;
            }
            break;
        // Reached when the first byte is 0x10..0x7F, which is no status byte; its low nibble shows
        // only as the channel.
        default: std::snprintf(text, sizeof text, "Byte = %02x %02x %02x", status, d1, d2); break;
    }
    // A system message has no channel, so its line gets no prefix. A channel message does:
    // 0x5A3C90 becomes "C 1 Note On  ( 60, 90)".
    if (status == 0xF0)
        std::snprintf(out, sizeof out, "%s\n", text);
    else
        std::snprintf(out, sizeof out, "C%2d %s\n", channel + 1, text);
}
