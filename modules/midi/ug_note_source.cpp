// The note-source base: MIDI interpretation on the primary, note events to
// hooks on every voice's instance.
#include "modules/midi/ug_note_source.h"

#include "engine/ug_container.h"

namespace {

// Data bytes above 0x7F are not MIDI data: only their low 7 bits count.
inline int32_t MaskMidiData(int32_t message) { return (message & 0xFF) | (message & 0x7F00) | (message & 0x7F0000); }

// MIDI channel 10, where bank 0 means the drum bank 128.
constexpr int32_t kDrumChannel = 9;
constexpr int32_t kDrumBank = 128;

}  // namespace

// A new instance is its own primary with its own channel table; Clone and Open later point a copy
// at voice 0's. The reserve lets the first ten AddEnvelope calls append without reallocating.
ug_notesource::ug_notesource() : channel_states(own_channel_states_), primary_(this) {
    flags |= UGF_POLYPHONIC | UGF_NOTE_SOURCE | UGF_PROCESS_EARLY;
    SetRoutine(&ug_notesource::RenderRoutine);
    envelopes.reserve(10);
}

ug_notesource::~ug_notesource() = default;

ug_base* ug_notesource::CreateObject() { return new ug_notesource(); }

ug_base* ug_notesource::Create() { return new ug_notesource(); }

// primary_ is copied rather than set to this, so a clone made from another clone still leads to
// voice 0. If the base's clone is not a note source, it is returned unchanged.
ug_base* ug_notesource::Clone(ug_clone_lookup* lookup) {
    ug_base* made = ug_base::Clone(lookup);
    auto* clone = dynamic_cast<ug_notesource*>(made);
    if (clone == nullptr) return made;
    clone->primary_ = primary_;
    clone->channel_states = primary_->channel_states;
    return made;
}

void ug_notesource::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(&midi_in, M::MidiInput, "MIDI In", DR_IN, DT_MIDI, "0", "", 0, "", nullptr));
    plugs.Add(InterfaceObject(&midi_in.channel, M::Short, "Channel", DR_IN, DT_ENUM, "-1",
                              "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", 3, "MIDI Channel", nullptr));
}

int32_t ug_notesource::Open() {
    if (!IsPrimary()) {
        // Runs right after the primary, which queues its note events.
        sort_order = primary_->sort_order - 1;
        channel_states = primary_->channel_states;
    }
    const int32_t result = ug_base::Open();
    if (IsPrimary()) {
        // Only the primary resets. A clone's channel_states is the same array, so a reset there
        // would wipe what the table already holds.
        for (int32_t c = 0; c < kChannels; ++c) channel_states[c] = channel_state{};
    }
    return result;
}

int32_t ug_notesource::Close() { return ug_base::Close(); }

VoiceList* ug_notesource::GetVoices() const { return container; }

// Calls the virtual Render, so the one routine set in the constructor reaches a subclass's
// override.
void ug_notesource::RenderRoutine(int start, int count) { Render(start, count); }

// ------------------------------------------------------------------ events

void ug_notesource::HandleEvent(ug_event* e) {
    const auto p16 = [](int32_t v) { return static_cast<int16_t>(v); };
    // Note events carry the velocity as an integer inside ptr. For UET_SUSPEND the same field is a
    // real Voice pointer, so this value has meaning only in the three note cases.
    const auto velocity = static_cast<int16_t>(reinterpret_cast<intptr_t>(e->ptr));
    switch (e->type) {
        case UET_SUSPEND:
            if (e->ptr != nullptr) static_cast<Voice*>(e->ptr)->Sleep();
            return;
        case UET_MIDI: OnMidiMessage(e->time, e->parm1); return;
        case UET_NOTE_ON: StoreNote(p16(e->parm1), p16(e->parm2), velocity); return;
        case UET_NOTE_OFF: NoteOff(p16(e->parm1), p16(e->parm2), velocity); return;
        case UET_NOTE_CUT: NoteCut(p16(e->parm1), p16(e->parm2), velocity); return;
        // parm1 is the centred value that OnMidiMessage posts, -8192 to 8191, so the hook gets -1
        // to just under +1.
        case UET_PITCH_BEND: OnPitchBend(static_cast<float>(e->parm1) / 8192.0f); return;
        case UET_CHANNEL_PRESSURE: OnAftertouch(static_cast<float>(e->parm1) / 127.0f); return;
        default: ug_base::HandleEvent(e); return;
    }
}

void ug_notesource::QueueMidiEvent(int32_t time, int32_t message, UPlug* input) {
    // Every voice's copy is wired to the source; voice 0 alone listens.
    if (!IsPrimary()) return;
    ug_base::QueueMidiEvent(time, MaskMidiData(message), input);
}

void ug_notesource::OnPlugStateChange(int32_t time, connector* c, state_type state) {
    // The comparison with last_applied_channel keeps a repeated report of the same channel from
    // cutting held notes. The release comes before OnChannelChanged, so a subclass sees the change
    // after the note-offs were requested. The base gets the call in either case.
    if (IsPrimary() && c != nullptr && c->to == GetPlug(PN_CHANNEL) && midi_in.channel != last_applied_channel) {
        if (VoiceList* voices = GetVoices()) voices->NoteOff(time, -1, -1, kReleaseVelocity);
        OnChannelChanged();
        last_applied_channel = midi_in.channel;
    }
    ug_base::OnPlugStateChange(time, c, state);
}

// An instance that has not played yet has current_channel -1 and is passed over. Every entry of
// the next_clone chain must be a ug_notesource, because the cast is not checked.
void ug_notesource::PostToVoicesOfChannel(int32_t channel, int32_t type, int32_t parm1) {
    for (ug_base* m = primary_; m != nullptr; m = m->next_clone) {
        auto* ns = static_cast<ug_notesource*>(m);
        if (ns->current_channel == channel) ns->PostEvent(clock, type, parm1, 0, nullptr, true);
    }
}

// -------------------------------------------------------- MIDI on voice 0

void ug_notesource::OnMidiMessage(int32_t time, int32_t message) {
    // Masking twice does no harm, and it keeps data1 in range for a caller that does not come
    // through QueueMidiEvent.
    message = MaskMidiData(message);
    const int32_t status = message & 0xFF;
    const int32_t channel = status & 0x0F;
    const int32_t data1 = (message >> 8) & 0x7F;
    const int32_t data2 = (message >> 16) & 0x7F;
    int32_t kind = status & 0xF0;
    // MIDI lets a note-on with velocity 0 stand for a note-off; it then releases with velocity 0.
    if (kind == 0x90 && data2 == 0) kind = 0x80;
    VoiceList* voices = GetVoices();

    switch (kind) {
        case 0x80:
            if (voices == nullptr) return;
            // With the pedal down the note-off is handed over as a sustained note, and its release
            // waits for ReleaseSustainedNote when the pedal comes up.
            if (sustain[channel]) voices->SustainNote(time, channel, data1);
            else voices->NoteOff(time, channel, data1, data2);
            return;
        case 0x90:
            if (voices != nullptr) voices->NoteOn(time, channel, data1, data2, mono ? 0 : -1);
            return;
        case 0xB0:
            switch (data1) {
                case 0: {
                    const int32_t bank = (channel == kDrumChannel && data2 == 0) ? kDrumBank : data2;
                    OnBankSelect(channel, bank);
                    return;
                }
                case 6:
                case 38:
                    // Data entry counts for pitch-bend sensitivity (RPN 0) only.
                    if (rpn != 0) return;
                    // Controller 6 replaces the upper 7 bits and controller 38 the lower 7, so
                    // they may come in either order. A value of 12 on controller 6 gives 12 << 7 =
                    // 1536, and 1536 / 128 = 12 semitones; 64 on controller 38 then adds half a
                    // semitone.
                    if (data1 == 6) data_entry = static_cast<uint16_t>((data_entry & 0x007F) | (data2 << 7));
                    else data_entry = static_cast<uint16_t>((data_entry & 0x3F80) | data2);
                    ChannelState(channel).bend_range = static_cast<float>(data_entry) / 128.0f;
                    return;
                case 64:
                case 69:
                    // Controllers 64 and 69 share one flag per channel, so either can lift what
                    // the other pressed. Values from 64 up mean down, and a repeated "up" releases
                    // nothing because the flag is already clear.
                    if (data2 >= 64) {
                        sustain[channel] = 1;
                    } else if (sustain[channel]) {
                        sustain[channel] = 0;
                        if (voices != nullptr) voices->ReleaseSustainedNote(time, channel);
                    }
                    return;
                case 98:
                case 99: rpn = kNoRpn; return;
                // Each half replaces its 7 bits of the 14-bit number (an
                // earlier NRPN select leaves no bits above bit 13 behind).
                case 100: rpn = static_cast<uint16_t>((rpn & 0x3F80) | data2); return;
                // After an NRPN select rpn is 0xFFFF. Controller 100 with 0 makes it 0x3F80, and
                // controller 101 with 0 then makes it 0, which selects the bend range again. The
                // null RPN, 127 and 127, gives 0x3FFF and so blocks data entry.
                case 101: rpn = static_cast<uint16_t>((rpn & 0x007F) | (data2 << 7)); return;
                case 120:
                case 123:
                    // Note -1 stands for all notes of this channel. The sustain flag stays as it
                    // was.
                    if (voices != nullptr) voices->NoteOff(time, channel, -1, kReleaseVelocity);
                    return;
                default: return;
            }
        case 0xC0:
            // Program changes are direct calls, not queued events, and go to every instance
            // whatever channel it plays; the channel is passed along for the receiver to judge.
            for (ug_base* m = primary_; m != nullptr; m = m->next_clone) m->OnProgramChange(channel, data1);
            return;
        case 0xD0: PostToVoicesOfChannel(channel, UET_CHANNEL_PRESSURE, data1); return;
        case 0xE0: {
            // The centre, data bytes 0 and 64, gives 64 * 128 + 0 - 8192 = 0; the highest, 127 and
            // 127, gives 8191.
            const int32_t value = data2 * 128 + data1 - 8192;
            // The position is kept in the table even when no voice is on the channel, because the
            // posted event reaches only voices already playing there.
            ChannelState(channel).bend = static_cast<float>(value) / 8192.0f;
            PostToVoicesOfChannel(channel, UET_PITCH_BEND, value);
            return;
        }
        default: return;  // polyphonic key pressure, system messages, stray data
    }
}

// ------------------------------------------------------------------- hooks

void ug_notesource::Render(int, int) {}
void ug_notesource::UnusedHook() {}
void ug_notesource::OnChannelChanged() {}
void ug_notesource::OnBankSelect(int32_t, int32_t) {}
void ug_notesource::NoteOff(int16_t, int16_t, int16_t) {}
void ug_notesource::NoteCut(int16_t, int16_t, int16_t) {}

// An override should still set current_channel, since PostToVoicesOfChannel picks voices by it.
// The base's NoteOff does not clear it, so a released voice keeps receiving bend and pressure.
void ug_notesource::StoreNote(int16_t channel, int16_t note, int16_t) {
    current_channel = channel;
    current_note = note;
}

void ug_notesource::OnAftertouch(float) {}
void ug_notesource::OnPitchBend(float) {}

// ---------------------------------------------------------------- services

void ug_notesource::AddEnvelope(ug_base* envelope) {
    if (envelope != nullptr) envelopes.push_back(envelope);
}

// Does nothing outside a container, where there is no voice list.
void ug_notesource::AllNotesOff() {
    if (VoiceList* voices = GetVoices()) voices->NoteOff(clock, -1, -1, kReleaseVelocity);
}
