// The "Midi to CV" module.
#include "modules/midi/ug_midi_to_cv.h"

#include "engine/ug_container.h"
#include "engine/wq_audio_master.h"
#include "modules/dsp/sample_time.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Packs a float bit for bit into an integer event parameter; BitsFloat takes it out again in
// StartPortamento. memcpy keeps this within the aliasing rules.
inline int32_t FloatBits(float f) {
    int32_t i;
    std::memcpy(&i, &f, sizeof i);
    return i;
}

inline float BitsFloat(int32_t i) {
    float f;
    std::memcpy(&f, &i, sizeof f);
    return f;
}

// Samples until a ramp reaches its target, rounded, at least 0 (and never
// more than an int holds).
int32_t SamplesToTarget(float target, float current, float increment) {
    // Adding 0.5 before the cut rounds to the nearest: from 0 to 1.0 in steps of 0.25 gives 4.5,
    // so 4.
    const float n = (target - current) / increment + 0.5f;
    // A target already passed, or a result that is not a number, ends the ramp at once.
    if (!(n > 0.0f)) return 0;
    if (n >= 2147483520.0f) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(n);
}

// A bend change glides over this part of a second.
constexpr float kBendGlidesPerSecond = 60.0f;
// Mono velocity ramps last (|change| + 1) times this many samples.
constexpr float kMonoVelocityRampSamples = 60.0f;
// The longest glide, in samples (about 13 hours at 44.1 kHz).
constexpr double kLongestGlide = 2147483648.0;

}  // namespace

ug_midi_to_cv::ug_midi_to_cv() {
    // -1 marks an empty slot, since 0 is a valid key.
    std::fill(std::begin(ring), std::end(ring), static_cast<int8_t>(-1));
    retrigger = 1;
    mono_note_priority = PRIORITY_LAST;
    gate_out.Init(SMART_JUMP, 4);
    velocity_out.Init(SMART_SCURVE, 8);
    aftertouch_out.Init(SMART_LINEAR, 4);
    SetRoutine(&ug_midi_to_cv::Render);
}

ug_midi_to_cv::~ug_midi_to_cv() = default;

ug_base* ug_midi_to_cv::CreateObject() { return new ug_midi_to_cv(); }

ug_base* ug_midi_to_cv::Create() { return new ug_midi_to_cv(); }

// Key 69 gives 0.5 and an octave adds 0.1, so key 81 gives 0.6. Bend values use the same 1/120 per
// semitone and can be added directly.
float ug_midi_to_cv::NotePitch(int32_t note) { return static_cast<float>(note - 69) / 120.0f + 0.5f; }

// The exponent comes down to 10 * portamento - 8.67: 0 gives about 2.5 ms, 1.0 about 2.5 s, and
// each 0.1 doubles the time.
double ug_midi_to_cv::GlideSeconds(float portamento) {
    const double v = static_cast<double>(portamento);
    return std::exp2(((10.0 * v - 2.0) * 12000.0 * 0.1 - 8000.0) / 1200.0);
}

float ug_midi_to_cv::Rate() const {
    const float rate = SampleRate();
    return rate > 0.0f ? rate : static_cast<float>(WqAudioMaster::kDefaultSampleRate);
}

double ug_midi_to_cv::GlideSamples(float portamento) const {
    const double n = GlideSeconds(portamento) * static_cast<double>(Rate());
    // A glide shorter than a sample (or a time that is not a number) is a
    // jump over one sample; an endless one is cut to the longest glide.
    if (!(n >= 1.0)) return 1.0;
    return std::min(n, kLongestGlide);
}

void ug_midi_to_cv::WakeUp() {
    if (suspended && !IsSleeping()) Resume();
}

void ug_midi_to_cv::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    // The inherited plugs take the first numbers, so this call must stay in front. Pitch binds
    // pitch_ptr, which RenderPitch fills itself; gate, velocity and aftertouch bind no pointer
    // here and are attached to their plugs in Open.
    ug_notesource::DescribePlugs(plugs);
    plugs.Add(InterfaceObject(&bend_range, M::Short, "Bend Range", DR_IN, DT_ENUM, "12", "range 0,12", 0,
                              "Maximum MIDI bender range in semitones", nullptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Gate", DR_OUT, DT_AUDIO, "0", "", 0,
                              "Use this to control an envelope (ADSR)", nullptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Pitch", DR_OUT, DT_AUDIO, "0", "", 0,
                              "Use this to control an Oscillator or Filter Pitch", &pitch_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Velocity", DR_OUT, DT_AUDIO, "0", "", 0,
                              "Provides MIDI velocity level (How fast you hit the key)", nullptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Aftertouch", DR_OUT, DT_AUDIO, "0", "", 0,
                              "Provides MIDI Aftertouch level", nullptr));
    plugs.Add(InterfaceObject(&mono, M::Short, "Mono Mode", DR_IN, DT_ENUM, "0", "On=1,Off=0", 2,
                              "Limit sound to one voice. Enables the Retrigger option", nullptr));
    plugs.Add(InterfaceObject(&retrigger, M::Short, "Retrigger", DR_IN, DT_ENUM, "1", "On=1,Off=0", 2,
                              "Retrigger Envelopes when playing legato (you hit a note before releasing previous). "
                              "Used with Mono Mode.",
                              nullptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Portamento Time", DR_IN, DT_AUDIO, "0", "", 514,
                              "Time for pitch to slide to a new note (When you play legato)", &portamento_time_ptr));
    plugs.Add(InterfaceObject(&mono_note_priority, M::Short, "Mono Note Priority", DR_IN, DT_ENUM, "3",
                              "Off,Low,High,Last", 2, "", nullptr));
}

int32_t ug_midi_to_cv::Open() {
    const int32_t result = ug_notesource::Open();
    gate_out.Attach(GetPlug(PN_GATE));
    velocity_out.Attach(GetPlug(PN_VELOCITY));
    aftertouch_out.Attach(GetPlug(PN_AFTERTOUCH));
    return result;
}

void ug_midi_to_cv::Wake() {
    ug_notesource::Wake();
    gate_out.ResetStaticCountdown();
    velocity_out.ResetStaticCountdown();
    aftertouch_out.ResetStaticCountdown();
}

// ------------------------------------------------------------------ events

void ug_midi_to_cv::HandleEvent(ug_event* e) {
    if (e->type == kPortamentoStartEvent) {
        StartPortamento(e);
        return;
    }
    ug_notesource::HandleEvent(e);
}

// Starts the pitch ramp from the two values that NoteOnMessage packed into the event: where the
// glide stands and where it ends. Equal values mean a jump. The countdown is reset in that case
// too, because RenderPitch writes nothing once it has run out.
void ug_midi_to_cv::StartPortamento(const ug_event* e) {
    porta_current = BitsFloat(e->parm1);
    porta_target = BitsFloat(e->parm2);
    porta_increment = 0.0f;
    if (porta_current != porta_target) {
        const UPlug* time_plug = GetPlug(PN_PORTAMENTO_TIME);
        const float v = time_plug != nullptr ? time_plug->GetValueAtPosition() : 0.0f;
        porta_increment = static_cast<float>((porta_target - porta_current) / GlideSamples(v));
        if (porta_increment == 0.0f) porta_current = porta_target;
    }
    if (UPlug* pitch = GetPlug(PN_PITCH))
        pitch->SetState(clock, (porta_increment != 0.0f || bend_increment != 0.0f) ? ST_RUN : ST_STATIC);
    ResetStaticCountdown();
    SetRoutine(&ug_midi_to_cv::Render);
}

// Runs kGateDelay samples after a note-on or note-off and writes what pending_gate holds by then,
// so the later of the two decides. Render is set again because it may have put the module to sleep
// meanwhile.
void ug_midi_to_cv::WriteGate() {
    SetRoutine(&ug_midi_to_cv::Render);
    gate_out.SetValue(clock, pending_gate);
}

void ug_midi_to_cv::StoreNote(int16_t channel, int16_t note, int16_t velocity) {
    ug_notesource::StoreNote(channel, note, velocity);
    WakeUp();
    SetRoutine(&ug_midi_to_cv::Render);

    // A new note takes the channel's bend at once, without a glide: bend 0.5 with range 12 gives
    // 0.05, six semitones.
    bend_current = bend_target = ChannelState(channel).bend * static_cast<float>(bend_range) / 120.0f;
    bend_increment = 0.0f;

    // The drop to 0 before the delayed rise gives envelopes an edge to start on. Mono mode without
    // retrigger leaves it out, so a gate that is up stays up through a legato note.
    if (retrigger != 0 || mono == 0) gate_out.SetValue(clock, 0.0f);

    const float level = static_cast<float>(velocity & 0x7F) / 127.0f;
    if (mono != 0) {
        // In mono mode the level may change on a voice that still sounds, so it is ramped: a
        // change of 0.5 lasts (0.5 + 1) * 60 = 90 samples.
        const auto ramp =
            static_cast<int32_t>((std::fabs(level - velocity_out.value) + 1.0f) * kMonoVelocityRampSamples);
        velocity_out.SetValueRamped(clock, level, ramp);
    } else {
        velocity_out.SetValueRamped(clock, level, 0);
    }

    pending_gate = 1.0f;
    ScheduleCall(AddSampleTime(clock, kGateDelay), &ug_midi_to_cv::WriteGate);
}

void ug_midi_to_cv::NoteOff(int16_t, int16_t, int16_t) {
    WakeUp();
    SetRoutine(&ug_midi_to_cv::Render);
    pending_gate = 0.0f;
    gate_out.SetValue(clock, 0.0f);
    // Also overrides a rise still pending from a note-on just before.
    ScheduleCall(AddSampleTime(clock, kGateDelay), &ug_midi_to_cv::WriteGate);
}

void ug_midi_to_cv::NoteCut(int16_t channel, int16_t note, int16_t velocity) {
    NoteOff(channel, note, velocity);
    void* const level = reinterpret_cast<void*>(static_cast<intptr_t>(velocity));
    for (ug_base* envelope : envelopes) envelope->PostEvent(clock, UET_NOTE_CUT, channel, note, level, true);
}

void ug_midi_to_cv::OnAftertouch(float value) {
    WakeUp();
    SetRoutine(&ug_midi_to_cv::Render);
    aftertouch_out.SetValue(clock, value);
}

void ug_midi_to_cv::OnPitchBend(float value) {
    WakeUp();
    const bool was_gliding = bend_increment != 0.0f;
    bend_target = static_cast<float>(bend_range) * value / 120.0f;
    // The distance from where the bend stands now is covered in Rate() / 60 samples, 735 at 44100.
    // A bend that arrives during a glide re-aims it; the pitch plug is already running then, so
    // its state is not set again.
    bend_increment = (bend_target - bend_current) / (Rate() / kBendGlidesPerSecond);
    UPlug* pitch = GetPlug(PN_PITCH);
    if (!was_gliding && bend_increment != 0.0f) {
        SetRoutine(&ug_midi_to_cv::Render);
        ResetStaticCountdown();
        if (pitch != nullptr) pitch->SetState(clock, ST_RUN);
    } else if (was_gliding && bend_increment == 0.0f && porta_increment == 0.0f) {
        // The bend came back to where it stood: no ramp is left to end it,
        // so the output says here that it no longer runs.
        bend_current = bend_target;
        ResetStaticCountdown();
        if (pitch != nullptr) pitch->SetState(clock, ST_STATIC);
    }
}

// -------------------------------------------------------- MIDI on voice 0

void ug_midi_to_cv::OnMidiMessage(int32_t time, int32_t message) {
    const int32_t status = message & 0xFF;
    if (status >= 0xF0) return;
    const int32_t channel = status & 0x0F;
    const int32_t note = (message >> 8) & 0x7F;
    const int32_t velocity = (message >> 16) & 0x7F;
    int32_t kind = status & 0xF0;
    // Handled as a note-off, so the velocity passed on to NoteOnMessage is at least 1.
    if (kind == 0x90 && velocity == 0) kind = 0x80;
    if (kind == 0x90) {
        NoteOnMessage(time, channel, note, velocity);
    } else if (kind == 0x80) {
        NoteOffMessage(time, channel, note, velocity);
    } else {
        ug_notesource::OnMidiMessage(time, message);
    }
}

void ug_midi_to_cv::NoteOnMessage(int32_t time, int32_t channel, int32_t note, int32_t velocity) {
    // Recorded before the priority test, so that a key kept silent now can still sound when the
    // key that outranks it is released.
    held[note] = 1;
    key_velocity[note] = static_cast<uint8_t>(velocity);
    ring_index = (ring_index + 1) % kRingSize;
    ring[ring_index] = static_cast<int8_t>(note);

    if (mono != 0) {
        // A key recorded while a key of higher priority is held stays silent.
        if (mono_note_priority == PRIORITY_LOW) {
            // With low priority and key 60 held, key 64 stays silent and key 48 takes over.
            for (int32_t h = 0; h < note; ++h)
                if (held[h]) return;
        } else if (mono_note_priority == PRIORITY_HIGH) {
            for (int32_t h = 127; h > note; --h)
                if (held[h]) return;
        }
    }

    const float target = NotePitch(note);
    glide_target = target;
    float portamento = 0.0f;
    if (sounding_note >= 0) {
        const UPlug* time_plug = GetPlug(PN_PORTAMENTO_TIME);
        portamento = time_plug != nullptr ? time_plug->GetValueAtPosition() : 0.0f;
    }
    // Without a sounding key, or with portamento 0, the pitch jumps; otherwise it starts from
    // glide_position, which may itself be partway through an earlier glide.
    if (sounding_note < 0 || portamento == 0.0f) {
        glide_position = target;
        glide_rate = 0.0f;
    } else {
        glide_rate = static_cast<float>((target - glide_position) / GlideSamples(portamento));
        if (glide_rate == 0.0f) glide_position = target;
        WakeUp();
        SetRoutine(&ug_midi_to_cv::Render);
    }
    sounding_note = note;

    VoiceList* voices = GetVoices();
    if (voices == nullptr) return;
    // Mono mode names voice 0, so that its notes share one voice; otherwise -1 is passed, and the
    // index returned tells which voice gets the glide event.
    const int32_t index = voices->NoteOn(time, channel, note, velocity, mono != 0 ? 0 : -1);
    Voice* voice = voices->GetVoice(index);
    if (voice == nullptr || voice->note_source == nullptr) return;
    voice->note_source->PostEvent(time, kPortamentoStartEvent, FloatBits(glide_position), FloatBits(target), nullptr,
                                  true);
}

// Releases a key and, in mono mode, looks for a held key to bring back; if there is one, the voice
// changes note instead of being released. held is cleared before the search, so the released key
// cannot find itself.
void ug_midi_to_cv::NoteOffMessage(int32_t time, int32_t channel, int32_t note, int32_t velocity) {
    if (sounding_note == note) sounding_note = -1;
    held[note] = 0;

    if (mono != 0) {
        int32_t again = -1;
        switch (mono_note_priority) {
            case PRIORITY_LOW:
                // The lowest key still held comes back if it lies above the released one. With 48
                // and 60 held, releasing 48 brings back 60; releasing 60 brings nothing back, as
                // 48 is sounding already.
                for (int32_t h = 0; h < 128; ++h)
                    if (held[h]) {
                        if (h > note) again = h;
                        break;
                    }
                break;
            case PRIORITY_HIGH:
                for (int32_t h = 127; h >= 1; --h)
                    if (held[h]) {
                        if (h < note) again = h;
                        break;
                    }
                break;
            case PRIORITY_LAST:
                // Back through the recent keys to the newest one still held;
                // the keys passed on the way are forgotten.
                if (ring_index >= 0 && ring[ring_index] == note) {
                    for (int32_t step = 0; step < kRingSize; ++step) {
                        ring_index = (ring_index + kRingSize - 1) % kRingSize;
                        const int32_t k = ring[ring_index];
                        ring[ring_index] = -1;
                        if (k < 0) break;
                        if (held[k]) {
                            // One more step back, because the repeated note-on advances the index
                            // and writes the key again. With 60, 64 and 67 in slots 0 to 2 and 64
                            // still held, releasing 67 leaves the index at 0, and 64 returns to
                            // slot 1.
                            ring_index = (ring_index + kRingSize - 1) % kRingSize;
                            again = k;
                            break;
                        }
                    }
                }
                break;
            default: break;
        }
        if (again >= 0) {
            // The key comes back as a legato note; the released one gets no
            // note-off of its own (the voice changes note).
            sounding_note = note;
            // Takes the full note-on path with the velocity of the key's last press. As
            // sounding_note is set, NoteOnMessage glides if portamento is not 0.
            OnMidiMessage(time, 0x90 | channel | (again << 8) | (key_velocity[again] << 16));
            return;
        }
    }

    VoiceList* voices = GetVoices();
    if (voices == nullptr) return;
    if (sustain[channel]) voices->SustainNote(time, channel, note);
    else voices->NoteOff(time, channel, note, velocity);
}

// -------------------------------------------------------------- rendering

void ug_midi_to_cv::Render(int start, int count) {
    // Parts with samples still to write clear this flag; the module sleeps when none did, and the
    // event handlers set Render again.
    bool idle = true;
    // The glide tracker (moves on the primary only).
    if (glide_rate != 0.0f) {
        // Compares the samples left with the block: the tracker moves one step per block and lands
        // on the exact target. NoteOnMessage takes its value as the start of the next glide; it is
        // not written to an output here.
        if ((glide_target - glide_position) / glide_rate > static_cast<float>(count)) {
            glide_position += glide_rate * static_cast<float>(count);
            idle = false;
        } else {
            glide_position = glide_target;
            glide_rate = 0.0f;
        }
    }
    RenderPitch(start, count, idle);
    gate_out.Process(start, count, idle);
    velocity_out.Process(start, count, idle);
    aftertouch_out.Process(start, count, idle);
    if (idle) SetRoutine(&ug_base::SleepRoutine);
}

// Writes bend plus portamento into the pitch buffer, cutting the block where a ramp ends. With 64
// samples, a bend ending after 10 and a portamento after 40, it writes pieces of 10 and 30 and
// fills the last 24 with the steady sum.
void ug_midi_to_cv::RenderPitch(int start, int count, bool& idle) {
    if (static_countdown <= 0 || pitch_ptr == nullptr) return;
    idle = false;
    int pos = start;
    const int end = start + count;
    while (pos < end && (bend_increment != 0.0f || porta_increment != 0.0f)) {
        constexpr int32_t kNoEnd = std::numeric_limits<int32_t>::max();
        const int32_t bend_left =
            bend_increment != 0.0f ? SamplesToTarget(bend_target, bend_current, bend_increment) : kNoEnd;
        const int32_t porta_left =
            porta_increment != 0.0f ? SamplesToTarget(porta_target, porta_current, porta_increment) : kNoEnd;
        // n can be 0 when a ramp has nothing left; that ramp then ends below, so the loop still
        // moves on.
        const int32_t n = std::min({end - pos, bend_left, porta_left});
        for (int32_t i = 0; i < n; ++i) {
            bend_current += bend_increment;
            porta_current += porta_increment;
            pitch_ptr[pos + i] = bend_current + porta_current;
        }
        pos += n;
        bool ended = false;
        if (bend_increment != 0.0f && n == bend_left) {
            // Set outright, to shed the rounding of the repeated additions.
            bend_current = bend_target;
            bend_increment = 0.0f;
            ended = true;
        }
        if (porta_increment != 0.0f && n == porta_left) {
            porta_current = porta_target;
            porta_increment = 0.0f;
            ended = true;
        }
        if (ended && bend_increment == 0.0f && porta_increment == 0.0f) {
            // The first sample after the ramp holds the exact target.
            if (UPlug* pitch = GetPlug(PN_PITCH)) pitch->SetState(AddSampleTime(clock, pos - start), ST_STOP);
        }
    }
    if (pos < end) {
        std::fill(pitch_ptr + pos, pitch_ptr + end, bend_current + porta_current);
        // Steady samples alone count; a block filled by a ramp leaves the countdown as it is.
        static_countdown -= end - pos;
    }
}
