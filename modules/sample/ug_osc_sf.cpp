// The "Soundfont Oscillator" module.
#include "modules/sample/ug_osc_sf.h"

#include "docmodel/ug.h"
#include "engine/wq_audio_master.h"
#include "modules/dsp/sample_time.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns gate, pitch and velocity voltages into the playback of one SoundFont sample. A static gate
// is handled in OnPlugStateChange and a streaming one sample by sample in GateSplitter; both lead
// to StartNote, which selects the zone, works out the tuning and starts the outputs. SoundRoutine
// then renders until the sample runs out or StopSound clears the zone. ChooseRoutine picks the
// routine from sounding, gate_streaming_, the state of "Pitch" and sf.linked, so it has to run
// again whenever one of these changes.
const char* const kFileHelp = "A Soundfont-2 (*.sf2) file. (Use a 'Audio In' module for wave files, *.wav)";

// Bound to "Ignore Program Change": the document side keeps the setting.
bool g_ignore_program_change_dummy = true;

} // namespace

ug_osc_sf::ug_osc_sf() { SetRoutine(&ug_osc_sf::SilenceRoutine); }
// The engine is torn down on the user-interface thread: a bank whose last
// reference goes here is freed at once.
ug_osc_sf::~ug_osc_sf() {
    // Our reference has to go before released banks are deleted, or this bank would still count as
    // in use.
    sf.AttachBank(nullptr);
    SoundFontBank::DeleteReleased();
}

ug_base* ug_osc_sf::CreateObject() { return new ug_osc_sf(); }
ug_base* ug_osc_sf::Create() { return new ug_osc_sf(); }

// The order of the Add calls has to match the PN_ constants, because GetPlug finds the plugs by
// these indices.
void ug_osc_sf::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(&unused_text, M::Text, "Unused", DR_PARAMETER, DT_TEXT, "", "sf2", 274, kFileHelp,
                              nullptr));
    plugs.Add(InterfaceObject(&bank_value, M::Short, "Bank", DR_IN, DT_ENUM, "0", "1,2,3", 0, kSoundFontBankHelp, nullptr));
    plugs.Add(InterfaceObject(&patch_value, M::Short, "Patch", DR_IN, DT_ENUM, "0", "1,2,3", 0, kSoundFontPatchHelp, nullptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Gate", DR_IN, DT_AUDIO, "0", "", 1,
                              "Triggers the sample when greater then 0 V ", &gate_in));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Pitch", DR_IN, DT_AUDIO, "5", "100, 0, 10, 0", 1,
                              "1 Volt per Octave, 5V = Middle A", &pitch_in));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Velocity", DR_IN, DT_AUDIO, "8", "100, 0, 10, 0", 1,
                              "Chooses between velocity-split samples in soundfont file (if any)", &velocity_in));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Left (mono)", DR_OUT, DT_AUDIO, "", "", 0, "",
                              &left_out));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Right", DR_OUT, DT_AUDIO, "", "", 0, "", &right_out));
    plugs.Add(InterfaceObject(&g_ignore_program_change_dummy, M::Bool, "Ignore Program Change", DR_PARAMETER, DT_BOOL,
                              "1", "", 0, "Prevents this control responding to patch changes from 'Patch Select' module",
                              nullptr));
}

int32_t ug_osc_sf::PitchToKey(float pitch) {
    // Adding 69.5 before the floor rounds to the nearest key, and 0.1 of input is an octave: 0.5
    // gives 69, 0.6 gives floor(81.5) = 81.
    const float k = std::floor((pitch - 0.5f) * 120.0f + 69.5f);
    // Written as a negated comparison so that NaN also ends here and never reaches the integer
    // cast.
    if (!(k >= 0.0f)) return 0;
    return k > 127.0f ? 127 : int32_t(k);
}

int32_t ug_osc_sf::VelocityToMidi(float velocity) {
    // Truncated, not rounded: 0.8 gives 101.6 and so velocity 101.
    const float v = velocity * 127.0f;
    if (!(v >= 0.0f)) return 0;
    return v > 127.0f ? 127 : int32_t(v);
}

// ------------------------------------------------------------------- bank

soundfont_bank_source* ug_osc_sf::Source() {
    if (bank_source) return bank_source;
    return dynamic_cast<soundfont_bank_source*>(document_object);
}

ug_osc_sf* ug_osc_sf::Primary() {
    // Clones are chained after the module the graph build made; the first
    // of the chain that is no clone is the primary.
    return (flags & UGF_CLONE) && prototype_ ? prototype_ : this;
}

// A clone of a clone gets the first module as its prototype, not the clone it was copied from, so
// Primary needs a single step. The bank source is passed on as a plain pointer and is not owned
// here.
ug_base* ug_osc_sf::Clone(ug_clone_lookup* lookup) {
    ug_base* made = ug_base::Clone(lookup);
    if (auto* clone = dynamic_cast<ug_osc_sf*>(made)) {
        clone->bank_source = bank_source;
        clone->prototype_ = Primary();
    }
    return made;
}

// Without a source or a loaded bank a null bank is attached, and StartNote then returns while
// sf.bank is null.
void ug_osc_sf::AcquireBank() {
    soundfont_bank_source* source = Source();
    sf.AttachPlayerBank(source ? source->CurrentBank() : nullptr);
}

int32_t ug_osc_sf::Open() {
    const int32_t result = ug_base::Open();
    sf.table = GetSincInterpolationTable();
    AcquireBank();
    // Cleared before ChooseRoutine, which therefore starts the module with SilenceRoutine.
    sounding = false;
    ChooseRoutine();
    return result;
}

void ug_osc_sf::OnNotify(int a, int b) {
    if (a == ug_sample_player2::kNotifyChoices) {
        soundfont_bank_source* source = Source();
        // Only channel 0 is copied, the one channel StartNote selects zones from.
        if (sf.bank && source) {
            int32_t bank = 0, program = 0;
            source->ChannelChoice(0, bank, program);
            sf.bank->SetBank(0, bank);
            sf.bank->SetProgram(0, program);
        }
        RequestGuiRefresh();
    } else if (a == ug_sample_player2::kNotifyNewBank) {
        // The sound is stopped first: this clears sf.zone, so no routine goes on playing a zone
        // chosen from the old bank after the exchange.
        StopSound(clock);
        AcquireBank();
    } else {
        ug_base::OnNotify(a, b);
    }
}

void ug_osc_sf::OnProgramChange(int32_t channel, int32_t program) {
    // The status is kept on the primary, so a clone clears it there and not in its own sf.
    Primary()->sf.status = 0;
    if (sf.bank) sf.bank->SetProgram(channel, program);
    RequestGuiRefresh();
}

void ug_osc_sf::OnPlugStateChange(int32_t time, connector* c, state_type state) {
    UPlug* to = c ? c->to : nullptr;
    // "Bank" and "Patch" are handled completely here and return before the base class sees them.
    // The new preset is written to the bank before Retrigger, because the restarted note selects
    // its zone from it.
    if (to == GetPlug(PN_BANK)) {
        Primary()->sf.status = 0;
        if (sf.bank) sf.bank->SetBank(0, bank_value);
        RequestGuiRefresh();
        Retrigger(time);
        return;
    }
    if (to == GetPlug(PN_PATCH)) {
        OnProgramChange(0, patch_value);
        Retrigger(time);
        return;
    }
    ug_base::OnPlugStateChange(time, c, state);
    if (to == GetPlug(PN_GATE)) {
        gate_streaming_ = state == ST_RUN;
        // A gate that does not stream is read once, together with the pitch and velocity of that
        // moment. While it streams, GateSplitter finds the edges instead.
        if (!gate_streaming_) {
            const float gate = to->GetValueAtPosition();
            gate_held = gate > 0.0f;
            if (gate_held) StartNote(time, GetPlug(PN_PITCH)->GetValueAtPosition(), GetPlug(PN_VELOCITY)->GetValueAtPosition());
        }
        ChooseRoutine();
    } else if (to == GetPlug(PN_PITCH)) {
        // A steady pitch needs its step computed only once per change. A streaming one is
        // recomputed per sample by the modulated SoundRoutine, which ChooseRoutine switches in or
        // out on the next line.
        if (sounding && GetPlug(PN_PITCH)->GetState() != ST_RUN) SetStep(to->GetValueAtPosition());
        ChooseRoutine();
    }
}

// ------------------------------------------------------------------- notes

void ug_osc_sf::SetStep(float pitch) {
    // The exponent is in octaves: an input 0.1 above pitch_offset gives exp2(1) = 2, twice the
    // speed. Both pitch_offset and rate_ratio_ must already belong to the current zone.
    sf.step = ug_soundfont_user::StepFromRatio(std::exp2(double(pitch - pitch_offset) * 10.0) * rate_ratio_);
}

void ug_osc_sf::StartNote(int32_t time, float pitch, float velocity) {
    if (!sf.bank) return;
    if (suspended && !IsSleeping()) Resume();
    sf.SelectZone(0, PitchToKey(pitch), VelocityToMidi(velocity));
    ug_osc_sf* primary = Primary();
    // With no zone the note is dropped silently. A zone whose sample lies in ROM cannot be played
    // either, but it also sets status 1 on the primary for the panel.
    if (!sf.zone || sf.main->IsRom()) {
        if (sf.zone) {
            primary->sf.status = 1;
            RequestGuiRefresh();
        }
        sf.zone = nullptr;
        sounding = false;
        ChooseRoutine();
        return;
    }
    if (primary->sf.status != 0) {
        primary->sf.status = 0;
        RequestGuiRefresh();
    }
    sounding = true;
    // Comes after SelectZone and after sounding is set, since the choice between mono and stereo
    // reads sf.linked.
    ChooseRoutine();
    GetPlug(PN_LEFT)->SetState(time, ST_RUN);
    GetPlug(PN_RIGHT)->SetState(time, ST_RUN);
    const Jzone& z = *sf.zone;
    // A negative root key generator means that the zone does not override the key stored with the
    // sample.
    const int32_t root = z.Get(SFG_ROOT_KEY) >= 0 ? z.Get(SFG_ROOT_KEY) : sf.main->original_key;
    // The input voltage at which the sample plays at its recorded pitch. Root key 60 without
    // tuning gives 0.5 - 9/120 = 0.425, the voltage of key 60. Tuning is subtracted, so a coarse
    // tune of 12 lowers the offset by 0.1 and the same input sounds an octave higher.
    pitch_offset = 0.5f + (float(root - 69 - z.Get(SFG_COARSE_TUNE)) -
                           float(z.Get(SFG_FINE_TUNE) + sf.main->correction) / 100.0f) /
                              120.0f;
    const float rate = SampleRate();
    // Corrects for the sample's own rate: 22050 Hz material at an engine rate of 44100 Hz advances
    // by half a sample per output sample.
    rate_ratio_ = double(sf.main->sample_rate) / double(rate > 0.0f ? rate : 44100.0f);
    SetStep(pitch);
    sf.StartPosition();
}

void ug_osc_sf::StopSound(int32_t time) {
    // The stop is sent only for a sounding note, so calling this on a silent module changes no
    // output state.
    if (sounding) {
        GetPlug(PN_LEFT)->SetState(time, ST_STOP);
        GetPlug(PN_RIGHT)->SetState(time, ST_STOP);
    }
    sounding = false;
    sf.zone = nullptr;
    ChooseRoutine();
}

void ug_osc_sf::Retrigger(int32_t time) {
    // A silent module is left alone; the new bank or patch is used by its next note.
    if (!sounding) return;
    StopSound(time);
    StartNote(time, GetPlug(PN_PITCH)->GetValueAtPosition(), GetPlug(PN_VELOCITY)->GetValueAtPosition());
}

// Makes four variants of SoundRoutine from two run-time conditions, so the inner loop tests
// neither of them.
void ug_osc_sf::ChooseRoutine() {
    ug_func chosen = static_cast<ug_func>(&ug_osc_sf::SilenceRoutine);
    if (sounding) {
        const bool modulated = GetPlug(PN_PITCH) && GetPlug(PN_PITCH)->GetState() == ST_RUN;
        const bool stereo = sf.linked != nullptr;
        if (stereo)
            chosen = modulated ? static_cast<ug_func>(&ug_osc_sf::SoundRoutine<true, true>)
                               : static_cast<ug_func>(&ug_osc_sf::SoundRoutine<true, false>);
        else
            chosen = modulated ? static_cast<ug_func>(&ug_osc_sf::SoundRoutine<false, true>)
                               : static_cast<ug_func>(&ug_osc_sf::SoundRoutine<false, false>);
    }
    // The chosen routine is always remembered. While the gate streams, the engine calls
    // GateSplitter, and the splitter calls sound_routine for each stretch between edges.
    sound_routine = chosen;
    SetRoutine(gate_streaming_ ? static_cast<ug_func>(&ug_osc_sf::GateSplitter) : chosen);
}

// ---------------------------------------------------------------- routines

template <bool Stereo, bool Modulated>
void ug_osc_sf::SoundRoutine(int start, int count) {
    float* left = left_out + start;
    float* right = right_out + start;
    for (int i = 0; i < count; ++i) {
        if constexpr (Modulated) SetStep(pitch_in[start + i]);
        // The held gate decides whether a loop that depends on it goes on. When the sample has run
        // out, the rest of the run is filled with silence, since the output buffers must be
        // written completely.
        if (!sf.Advance(gate_held)) {
            std::fill(left + i, left + count, 0.0f);
            std::fill(right + i, right + count, 0.0f);
            // The gate splitter keeps control while the gate streams.
            const bool split = gate_streaming_;
            // Stamps the stop with the exact sample: a run that begins 40 samples into the call
            // and ends at i = 5 stops at clock + 45.
            StopSound(AddSampleTime(clock, run_offset_ + i));
            if (split) SetRoutine(&ug_osc_sf::GateSplitter);
            return;
        }
        if constexpr (Stereo) {
            left[i] = sf.Linked();
            right[i] = sf.Main();
        } else {
            const float v = sf.Main();
            left[i] = v;
            right[i] = v;
        }
    }
}

void ug_osc_sf::SilenceRoutine(int start, int count) {
    std::fill(left_out + start, left_out + start + count, 0.0f);
    std::fill(right_out + start, right_out + start + count, 0.0f);
}

// Cuts the block at the gate's edges. With the gate low and the samples 0, 0, 1, 1 it renders two
// samples of silence, starts a note at clock + 2 and renders the other two with it. After a flip
// the next sample matches gate_held, so each pass makes progress.
void ug_osc_sf::GateSplitter(int start, int count) {
    int done = 0;
    while (done < count) {
        // The run in which (gate > 0) equals the held flag.
        int run = 0;
        while (done + run < count && (gate_in[start + done + run] > 0.0f) == gate_held) ++run;
        if (run > 0) {
            // Lets SoundRoutine, which counts from the start of its run, work out times relative
            // to clock. sound_routine is read anew for each run because StartNote or the end of a
            // sample may have changed it.
            run_offset_ = done;
            (this->*sound_routine)(start + done, run);
            run_offset_ = 0;
            done += run;
        }
        if (done < count) {
            // A falling edge only changes the flag, which the next run hands to sf.Advance; the
            // sound itself is not stopped here.
            gate_held = !gate_held;
            if (gate_held) {
                const int at = start + done;
                StartNote(AddSampleTime(clock, done), pitch_in[at], velocity_in[at]);
            }
        }
    }
}
