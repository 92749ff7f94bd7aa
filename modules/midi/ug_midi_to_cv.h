// "Midi to CV" (ug_midi_to_cv): the note source that turns MIDI into control
// voltages for the modules of its voice: gate, pitch, velocity and
// aftertouch. 1.0 is 10 V; pitch is 1 V per octave with 5 V = MIDI note 69,
// so a note n gives (n - 69) / 120 + 0.5.
//
// On top of the note-source base it offers a mono mode with a note priority
// (Low, High, Last or Off) that re-sounds a held key when the sounding one
// is released, legato retriggering, portamento and a pitch-bend range.
// Voice 0's instance (the primary) interprets MIDI, tracks the held keys and
// the glide position; each voice's instance renders its own outputs.
//
// A new note lowers the gate at the note's sample and raises it 3 samples
// later (with "Mono Mode" on and "Retrigger" off the gate stays high across
// legato notes); the pitch changes at the note's sample, gliding over the
// portamento time when the note is legato. Pitch bend glides linearly over
// 1/60 s. The pitch output is written for one sub-block after a change, or
// while it glides; then the module sleeps until the next event.
//
// Audio thread only, except construction, DescribePlugs and Open.
#pragma once

#include "engine/smart_output.h"
#include "modules/midi/ug_note_source.h"

#include <cstdint>

class ug_midi_to_cv : public ug_notesource {
public:
    // Plug numbers (after the base's "MIDI In" and "Channel").
    enum : int32_t {
        PN_BEND_RANGE = 2,
        PN_GATE = 3,
        PN_PITCH = 4,
        PN_VELOCITY = 5,
        PN_AFTERTOUCH = 6,
        PN_MONO_MODE = 7,
        PN_RETRIGGER = 8,
        PN_PORTAMENTO_TIME = 9,
        PN_MONO_NOTE_PRIORITY = 10,
    };
    // "Mono Note Priority" values.
    enum : int16_t {
        PRIORITY_OFF = 0,
        PRIORITY_LOW = 1,
        PRIORITY_HIGH = 2,
        PRIORITY_LAST = 3,
    };
    // The module's own event: a voice starts its pitch (parm1, float bits)
    // and glides to the note's pitch (parm2, float bits).
    static constexpr int32_t kPortamentoStartEvent = 12;
    // Samples between a note's start and the rise of its gate.
    static constexpr int32_t kGateDelay = 3;
    static constexpr int32_t kRingSize = 16;

    ug_midi_to_cv();
    ~ug_midi_to_cv() override;

    // The factory of "Midi to CV".
    static ug_base* CreateObject();

    // The pitch of a MIDI note in output units.
    static float NotePitch(int32_t note);
    // The glide time of a "Portamento Time" sample (output units), seconds:
    // 2^(10 v - 8.667).
    static double GlideSeconds(float portamento);

    // ---- ug_base ----
    void HandleEvent(ug_event* e) override;
    ug_base* Create() override;
    // Restarts the static countdown of the ramping outputs too.
    void Wake() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // The base's Open, then the ramping outputs take their plugs.
    int32_t Open() override;

    // ---- note-source hooks ----
    void Render(int start, int count) override;
    void NoteOff(int16_t channel, int16_t note, int16_t velocity) override;
    // NoteOff, then every envelope of this voice ends its note at once.
    void NoteCut(int16_t channel, int16_t note, int16_t velocity) override;
    void StoreNote(int16_t channel, int16_t note, int16_t velocity) override;
    // Notes with the held keys and mono priority; the rest to the base.
    void OnMidiMessage(int32_t time, int32_t message) override;
    void OnAftertouch(float value) override;
    void OnPitchBend(float value) override;

    // The scheduled gate write.
    void WriteGate();

    // ---- fields ----
    uint8_t held[128] = {};
    uint8_t key_velocity[128] = {};
    int8_t ring[kRingSize];
    int32_t ring_index = -1;
    // "Bend Range", semitones.
    int16_t bend_range = 12;
    // The note that last started; -1 once it is released.
    int32_t sounding_note = -1;
    smart_output gate_out;
    smart_output velocity_out;
    smart_output aftertouch_out;
    float* pitch_ptr = nullptr;
    float* portamento_time_ptr = nullptr;
    // This voice's portamento.
    float porta_target = 0.0f;
    float porta_increment = 0.0f;
    float porta_current = 0.0f;
    // The primary's glide tracker (the start pitch of the next legato note).
    float glide_target = 0.0f;
    float glide_rate = 0.0f;
    float glide_position = 0.0f;
    // This voice's pitch bend.
    float bend_current = 0.0f;
    float bend_target = 0.0f;
    float bend_increment = 0.0f;
    float pending_gate = 0.0f;

private:
    // Back into the run list when the module suspended itself.
    void WakeUp();
    // Samples of a glide of the given "Portamento Time", at least 1.
    double GlideSamples(float portamento) const;
    float Rate() const;
    void NoteOnMessage(int32_t time, int32_t channel, int32_t note, int32_t velocity);
    void NoteOffMessage(int32_t time, int32_t channel, int32_t note, int32_t velocity);
    void StartPortamento(const ug_event* e);
    // The pitch output for a stretch; clears idle while it still writes.
    void RenderPitch(int start, int count, bool& idle);
};
