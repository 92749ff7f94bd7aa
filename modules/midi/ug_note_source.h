// ug_notesource ("Notesource"): the DSP base of every module that turns MIDI
// notes into voices ("Midi to CV", the drum trigger, the SoundFont players).
//
// A note source sits in a container whose voices are copies of voice 0
// (engine/voice.h). The instance the graph build made (voice 0) is the
// primary: it alone interprets MIDI (notes, sustain, bank select, program
// change, pitch bend with its per-channel range from RPN 0, channel
// pressure, all-notes-off) and hands note-on and note-off to the
// container's voice allocator (VoiceList). The allocator answers with note
// events on the note source of the chosen voice; every instance turns them
// into calls of the hooks below, which subclasses override. Clones drop the
// MIDI that reaches them.
//
// MIDI words are status | data1 << 8 | data2 << 16. Data bytes are masked to
// 7 bits where MIDI enters (QueueMidiEvent and OnMidiMessage), so note
// numbers always index 128-entry tables.
//
// Audio thread only, except construction, Clone, DescribePlugs and Open,
// which run while the graph is built or the engine starts (user-interface
// thread, engine stopped). Nothing here allocates on the audio thread.
#pragma once

#include "engine/ug_base.h"
#include "engine/uplug.h"
#include "engine/voice.h"
#include "modules/dsp/ug_env_note_source.h"

#include <cstdint>
#include <vector>

class ug_notesource : public ug_base, public voice_note_source, public envelope_note_source {
public:
    // Plug numbers shared by every note source.
    enum : int32_t {
        PN_MIDI_IN = 0,
        PN_CHANNEL = 1,
    };
    static constexpr int32_t kChannels = 16;
    // Bend range of a channel before any RPN 0 data entry, in semitones.
    static constexpr float kDefaultBendRange = 2.0f;
    // RPN number after a non-registered parameter was selected.
    static constexpr uint16_t kNoRpn = 0xFFFF;
    // Velocity of the note-offs the note source makes itself.
    static constexpr int16_t kReleaseVelocity = 64;

    // What is known per MIDI channel: the last pitch-bend position (-1 ..
    // +1) and the bend range in semitones (RPN 0).
    struct channel_state {
        float bend = 0.0f;
        float bend_range = kDefaultBendRange;
    };

    ug_notesource();
    ~ug_notesource() override;

    // The factory of "Notesource".
    static ug_base* CreateObject();

    // ---- ug_base ----
    void HandleEvent(ug_event* e) override;
    ug_base* Create() override;
    // The prototype's clone, which remembers its primary. (Settings that no
    // wire drives reach every voice the engine's way: a hidden source on
    // the container's IO module, wired to every copy.)
    ug_base* Clone(ug_clone_lookup* lookup) override;
    // Primary: data bytes masked, then queued as ug_base does. A clone drops
    // the message.
    void QueueMidiEvent(int32_t time, int32_t message, UPlug* input) override;
    // Primary: a "Channel" value other than the last applied one releases
    // every held note (all voices, velocity 64) and calls OnChannelChanged.
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;
    // "MIDI In", "Channel".
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // A clone runs just after its primary (sort order - 1) and shares its
    // channel table; the primary resets the table (bend 0, range 2).
    int32_t Open() override;
    int32_t Close() override;

    // ---- voice_note_source ----
    // Takes notes dynamically from VoiceList::NoteOn.
    bool IsNoteSource() override { return true; }

    // ---- hooks for subclasses ----
    // The per-block work (start offset in the sub-block buffers, count).
    virtual void Render(int start, int count);
    virtual void UnusedHook();
    // After the "Channel" plug changed.
    virtual void OnChannelChanged();
    // Bank select (controller 0); on channel 10 a bank of 0 arrives as 128.
    virtual void OnBankSelect(int32_t channel, int32_t bank);
    virtual void NoteOff(int16_t channel, int16_t note, int16_t velocity);
    // The voice is cut because the same note starts again.
    virtual void NoteCut(int16_t channel, int16_t note, int16_t velocity);
    // The note-on hook of this voice: records channel and note.
    virtual void StoreNote(int16_t channel, int16_t note, int16_t velocity);
    // Primary only: interprets one MIDI word.
    virtual void OnMidiMessage(int32_t time, int32_t message);
    // Channel pressure, 0 .. 1.
    virtual void OnAftertouch(float value);
    // Pitch bend, -1 .. +1.
    virtual void OnPitchBend(float value);

    // ---- envelope_note_source ----
    // An envelope of this voice that follows the note (envelopes call it
    // from their Open); a cut note ends it at once (UET_NOTE_CUT).
    void AddEnvelope(ug_base* envelope) override;

    // ---- services ----
    // Releases every held note of every voice (velocity 64).
    void AllNotesOff();
    // The instance of voice 0 (itself for the primary).
    ug_notesource* GetPrimary() const { return primary_; }
    bool IsPrimary() const { return primary_ == this; }
    // The container's voices; null outside a container.
    VoiceList* GetVoices() const;
    // The channel record of a channel nibble.
    channel_state& ChannelState(int32_t channel) const { return channel_states[channel & 0x0F]; }

    // ---- fields ----
    midi_input midi_in;
    // The primary's table (also the clones' after Open).
    channel_state* channel_states;
    // The note this instance plays; -1 before its first note.
    int16_t current_channel = -1;
    int16_t current_note = -1;
    // Non-zero: every note-on goes to voice 0.
    int16_t mono = 0;
    int16_t retrigger = 0;
    // Bound by subclasses that offer a mono note priority.
    int16_t mono_note_priority = 0;
    // Data entry (controllers 6 and 38) as a 14-bit value.
    uint16_t data_entry = 0;
    // Registered parameter number (controllers 101 and 100), kNoRpn after
    // an NRPN select.
    uint16_t rpn = 0;
    uint8_t sustain[kChannels] = {};
    std::vector<ug_base*> envelopes;
    int32_t last_applied_channel = -1;

protected:
    // The processing routine: Render(start, count).
    void RenderRoutine(int start, int count);
    // Queues an event at this module's clock on the primary and each clone
    // whose current channel is the channel.
    void PostToVoicesOfChannel(int32_t channel, int32_t type, int32_t parm1);

private:
    ug_notesource* primary_;
    channel_state own_channel_states_[kChannels];
};
