// The "Soundfont Player" and "Sample Player obsolete" modules.
#include "modules/sample/ug_sample_player.h"

#include "engine/ug_container.h"
#include "engine/wq_audio_master.h"
#include "docmodel/ug.h"
#include "modules/dsp/sample_time.h"

#include <algorithm>
#include <cmath>

// Plays one zone per voice and shapes it with a linear attack, decay, sustain and release
// envelope. StoreNote selects the zone, computes the playback step and starts the envelope;
// NoteOff and NoteCut push it into release. EnvelopeRoutine renders in runs that end where a
// segment ends and calls AdvanceEnvelope there. FinishVoice gives the voice back and leaves
// StopAndSilenceRoutine to stop the outputs. stage, level, increment and segment_end belong
// together and describe the running segment; a segment_end of -1 means that none is timed.
ug_sample_player2::ug_sample_player2() {
    midi_in.channel = -1;
    SetRoutine(&ug_sample_player2::SilenceRoutine);
}

// The engine is torn down on the user-interface thread: a bank whose last
// reference goes here is freed at once.
ug_sample_player2::~ug_sample_player2() {
    // Detached first, so that the bank can already count as released when the next line deletes
    // such banks.
    sf.AttachBank(nullptr);
    SoundFontBank::DeleteReleased();
}

ug_base* ug_sample_player2::CreateObject() { return new ug_sample_player2(); }
ug_base* ug_sample_player2::Create() { return new ug_sample_player2(); }

// "MIDI In" has to stay plug 0 and the others have to follow in the order of the PN_ constants,
// which GetPlug uses as indices.
void ug_sample_player2::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(&midi_in, M::MidiInput, "MIDI In", DR_IN, DT_MIDI, "0", "", 0, "", nullptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Left Out", DR_OUT, DT_AUDIO, "", "", 0, "", &left_out));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Right Out", DR_OUT, DT_AUDIO, "", "", 0, "", &right_out));
    plugs.Add(InterfaceObject(&bank_value, M::Short, "Bank", DR_IN, DT_ENUM, "0", "1,2,3", 0, kSoundFontBankHelp, nullptr));
    plugs.Add(InterfaceObject(&patch_value, M::Short, "Patch", DR_IN, DT_ENUM, "0", "1,2,3", 0, kSoundFontPatchHelp, nullptr));
}

// ------------------------------------------------------------------ timing

float ug_sample_player2::TimeControl(int32_t timecents) {
    // One unit of control is 1200 timecents, a doubling of time. 0 timecents gives 6.667 and the
    // limit of 8000 gives 13.333; only the upper side is clamped.
    return float(std::min(timecents, kMaxTimecents) + 8000) / 1200.0f;
}

int32_t ug_sample_player2::SegmentSamples(float control, float rate) {
    // Undoes TimeControl: 6.667 becomes 0 timecents, one second, or 44100 samples at 44100 Hz.
    // kCutRelease gives 2^(-9200/1200) s, which is 217 samples.
    const double seconds = std::exp2((double(control) * 12000.0 * 0.1 - 8000.0) / 1200.0);
    const double n = seconds * double(rate);
    // A segment has at least one sample, because StartSegment divides by this number and
    // EnvelopeRoutine needs it to make progress. The negated test catches NaN too.
    if (!(n >= 1.0)) return 1;
    // Compared as a double before the cast, since converting a value that does not fit into
    // int32_t is undefined.
    return n >= 2147483647.0 ? INT32_MAX : int32_t(n);
}

// ------------------------------------------------------------------- bank

soundfont_bank_source* ug_sample_player2::Source() {
    if (bank_source) return bank_source;
    // A voice without a source of its own asks the primary. The primary skips this step, which
    // ends the recursion, and turns to its document object.
    if (!IsPrimary()) {
        if (auto* p = dynamic_cast<ug_sample_player2*>(GetPrimary())) return p->Source();
    }
    return dynamic_cast<soundfont_bank_source*>(document_object);
}

void ug_sample_player2::AcquireBank() {
    soundfont_bank_source* source = Source();
    sf.AttachPlayerBank(source ? source->CurrentBank() : nullptr);
}

int32_t ug_sample_player2::Open() {
    const int32_t result = ug_notesource::Open();
    auto* primary = dynamic_cast<ug_sample_player2*>(GetPrimary());
    // A voice starts with the primary's current bend; StoreNote replaces it with that of the
    // note's channel.
    bend = primary ? primary->bend : 0.0f;
    stage = STAGE_IDLE;
    level = 0.0f;
    segment_end = -1;
    sf.table = GetSincInterpolationTable();
    AcquireBank();
    SetRoutine(&ug_sample_player2::SilenceRoutine);
    return result;
}

void ug_sample_player2::OnNotify(int a, int b) {
    if (a == kNotifyChoices) {
        soundfont_bank_source* source = Source();
        if (sf.bank && source) {
            for (int32_t ch = 0; ch < SoundFontBank::kChannels; ++ch) {
                int32_t bank = 0, program = 0;
                source->ChannelChoice(ch, bank, program);
                sf.bank->SetBank(ch, bank);
                sf.bank->SetProgram(ch, program);
            }
        }
        RequestGuiRefresh();
    } else if (a == kNotifyNewBank) {
        // The voice is ended before the bank is exchanged, so that it does not go on with a zone
        // of the old one.
        if (stage != STAGE_IDLE || sf.zone) FinishVoice();
        AcquireBank();
    } else {
        ug_notesource::OnNotify(a, b);
    }
}

// ------------------------------------------------------------ channel logic

void ug_sample_player2::OnMidiMessage(int32_t time, int32_t message) {
    // The low four bits of the status byte are the channel, so 0x93 asks for channel 3 counted
    // from zero. Without a bank all messages are dropped.
    if (!sf.bank || !sf.bank->IsChannelOn(message & 0x0F)) return;
    ug_notesource::OnMidiMessage(time, message);
}

// Only the channel's choice changes. A sounding voice keeps its zone, and the new bank is heard
// from the next StoreNote on.
void ug_sample_player2::OnBankSelect(int32_t channel, int32_t bank) {
    if (auto* p = dynamic_cast<ug_sample_player2*>(GetPrimary())) p->sf.status = 0;
    if (sf.bank) sf.bank->SetBank(channel, bank);
    RequestGuiRefresh();
}

void ug_sample_player2::OnProgramChange(int32_t channel, int32_t program) {
    if (auto* p = dynamic_cast<ug_sample_player2*>(GetPrimary())) p->sf.status = 0;
    if (sf.bank) sf.bank->SetProgram(channel, program);
    RequestGuiRefresh();
}

void ug_sample_player2::OnChannelChanged() { RequestGuiRefresh(); }

void ug_sample_player2::OnPlugStateChange(int32_t time, connector* c, state_type state) {
    // Only the primary turns "Bank" and "Patch" into a channel change, so that one move of a plug
    // is applied once and not by each voice. It goes to the channel the panel shows, or to channel
    // 0 without a source.
    if (c && IsPrimary()) {
        soundfont_bank_source* source = Source();
        const int32_t channel = source ? source->SelectedChannel() : 0;
        if (c->to == GetPlug(PN_BANK)) {
            OnBankSelect(channel, bank_value);
            return;
        }
        if (c->to == GetPlug(PN_PATCH)) {
            OnProgramChange(channel, patch_value);
            return;
        }
    }
    ug_notesource::OnPlugStateChange(time, c, state);
}

// ------------------------------------------------------------------- notes

void ug_sample_player2::WakeUp() {
    if (suspended && !IsSleeping()) Resume();
}

void ug_sample_player2::ComputeStep() {
    if (!sf.zone || !sf.main) return;
    const Jzone& z = *sf.zone;
    const int32_t root = z.Get(SFG_ROOT_KEY) >= 0 ? z.Get(SFG_ROOT_KEY) : sf.main->original_key;
    // Everything is added up in semitones, fine tune and correction being cents. A bend of 0.5
    // with a range of 2 adds one semitone.
    const double semitones = double(ChannelState(current_channel).bend_range) * double(bend) +
                             double(current_note - root) + double(z.Get(SFG_COARSE_TUNE)) +
                             double(z.Get(SFG_FINE_TUNE) + sf.main->correction) / 100.0;
    const float rate = SampleRate();
    // Note 72 on root 60 with a 22050 Hz sample at a 44100 Hz output gives 2 x 0.5 = 1, one sample
    // forward per output sample.
    const double ratio = std::exp2(semitones / 12.0) * double(sf.main->sample_rate) / double(rate > 0.0f ? rate : 44100.0f);
    sf.step = ug_soundfont_user::StepFromRatio(ratio);
}

void ug_sample_player2::StoreNote(int16_t channel, int16_t note, int16_t velocity) {
    ug_notesource::StoreNote(channel, note, velocity);
    WakeUp();
    // Fetched anew for each note: OnPitchBend ignores voices without a zone, so an idle voice may
    // hold an outdated bend. It must be set before ComputeStep uses it.
    bend = ChannelState(channel).bend;
    sf.SelectZone(channel, note, velocity);
    auto* primary = dynamic_cast<ug_sample_player2*>(GetPrimary());
    if (sf.zone && !sf.main->IsRom()) {
        if (primary && primary->sf.status != 0) {
            primary->sf.status = 0;
            RequestGuiRefresh();
        }
        // Mono or stereo is settled once per note. The routine has to be installed before
        // rendering, because EnvelopeRoutine compares itself with it to notice that the voice has
        // ended.
        if (sf.linked)
            SetRoutine(&ug_sample_player2::EnvelopeRoutine<true>);
        else
            SetRoutine(&ug_sample_player2::EnvelopeRoutine<false>);
        const Jzone& z = *sf.zone;
        attack = TimeControl(z.Get(SFG_VOL_ATTACK));
        decay = TimeControl(z.Get(SFG_VOL_DECAY));
        release = TimeControl(z.Get(SFG_VOL_RELEASE));
        // Centibels become a scale of 10 to 0: 500 gives 5.0, which AdvanceEnvelope multiplies by
        // 0.1 to reach a level of 0.5.
        sustain = 10.0f - float(std::clamp<int32_t>(z.Get(SFG_VOL_SUSTAIN), 0, 1000)) / 100.0f;
        GetPlug(PN_LEFT_OUT)->SetState(clock, ST_RUN);
        GetPlug(PN_RIGHT_OUT)->SetState(clock, ST_RUN);
        ComputeStep();
        sf.StartPosition();
        // AdvanceEnvelope moves on from the stage it finds, so idle makes it enter the attack at
        // level 0, even if this voice was still sounding.
        stage = STAGE_IDLE;
        AdvanceEnvelope(clock);
        return;
    }
    // Only a ROM sample is reported to the panel; a key without a zone is simply silent.
    if (sf.zone && sf.main->IsRom() && primary) {
        primary->sf.status = 1;
        RequestGuiRefresh();
    }
    sf.zone = nullptr;
    stage = STAGE_IDLE;
    SetRoutine(&ug_sample_player2::SilenceRoutine);
}

void ug_sample_player2::OnPitchBend(float value) {
    if (!sf.zone) return;
    bend = value;
    ComputeStep();
}

void ug_sample_player2::NoteOff(int16_t, int16_t, int16_t) {
    WakeUp();
    // Pretends that the sustain has been reached, so that AdvanceEnvelope enters the release from
    // any earlier stage. The fall starts at the present level: a note let go at 0.6 during its
    // attack falls from 0.6. A voice in release or idle is left as it is.
    if (stage < STAGE_RELEASE) {
        stage = STAGE_SUSTAIN;
        AdvanceEnvelope(clock);
    }
}

void ug_sample_player2::NoteCut(int16_t channel, int16_t note, int16_t velocity) {
    WakeUp();
    // StartSegment reads release at once, so the short time is needed only during this call;
    // restoring it afterwards does not change the segment already running.
    const float kept = release;
    release = kCutRelease;
    // Unlike NoteOff this includes a voice in release, whose long fade is replaced by the short
    // one. The NoteOff below then finds the voice in release or idle and starts no second segment.
    if (stage < STAGE_IDLE) {
        stage = STAGE_SUSTAIN;
        AdvanceEnvelope(clock);
    }
    NoteOff(channel, note, velocity);
    release = kept;
}

// ---------------------------------------------------------------- envelope

void ug_sample_player2::StartSegment(int32_t now, float control, float target) {
    const int32_t samples = SegmentSamples(control, SampleRate() > 0.0f ? SampleRate() : 44100.0f);
    // Straight line from the present level: 0 to 1 in 441 samples adds 1/441 per sample. Starting
    // from level and not from a fixed value avoids a jump.
    increment = (target - level) / float(samples);
    segment_end = AddSampleTime(now, samples);
}

// stage names the part that has just ended, and each case sets up the one after it.
void ug_sample_player2::AdvanceEnvelope(int32_t now) {
    switch (stage) {
        case STAGE_IDLE:
            stage = STAGE_ATTACK;
            level = 0.0f;
            StartSegment(now, attack, 1.0f);
            return;
        case STAGE_ATTACK:
            stage = STAGE_DECAY;
            StartSegment(now, decay, sustain * 0.1f);
            return;
        case STAGE_DECAY:
            stage = STAGE_SUSTAIN;
            // Set exactly, which removes the rounding error that the repeated additions of the
            // decay have gathered.
            level = sustain * 0.1f;
            increment = 0.0f;
            // The sustain has no end of its own; it lasts until a note off, a cut or the end of
            // the sample.
            segment_end = -1;
            // At 1000 centibels the sustain is silent, so the voice is given back instead of being
            // held until the note off.
            if (sustain <= 0.0f) FinishVoice();
            return;
        case STAGE_SUSTAIN:
            stage = STAGE_RELEASE;
            StartSegment(now, release, 0.0f);
            return;
        default:
            stage = STAGE_IDLE;
            level = 0.0f;
            increment = 0.0f;
            segment_end = -1;
            FinishVoice();
            return;
    }
}

// May be called in the middle of a block. The routine set here runs from the next call on, and
// since sf.zone is cleared, EnvelopeRoutine has to return without advancing the sample again.
void ug_sample_player2::FinishVoice() {
    SetRoutine(&ug_sample_player2::StopAndSilenceRoutine);
    stage = STAGE_IDLE;
    segment_end = -1;
    if (VoiceList* voices = GetVoices()) voices->FreeVoiceOf(this);
    sf.zone = nullptr;
}

template <bool Stereo>
void ug_sample_player2::EnvelopeRoutine(int start, int count) {
    float* left = left_out + start;
    float* right = right_out + start;
    int done = 0;
    while (done < count) {
        int run = count - done;
        const int32_t now = AddSampleTime(clock, done);
        if (segment_end != -1) {
            // Subtracting as unsigned and reading the result as signed stays right when the sample
            // clock wraps: an end of 0x80000010 at time 0x7FFFFFF0 leaves 32 samples.
            const int32_t until = int32_t(uint32_t(segment_end) - uint32_t(now));
            if (until <= 0) {
                AdvanceEnvelope(now);
                // AdvanceEnvelope may have called FinishVoice, which shows only in the changed
                // routine.
                if (routine != static_cast<ug_func>(&ug_sample_player2::EnvelopeRoutine<Stereo>)) {
                    // The voice finished: silence from here on.
                    std::fill(left + done, left + count, 0.0f);
                    std::fill(right + done, right + count, 0.0f);
                    return;
                }
                continue;
            }
            // Stops the run where the segment ends: with 100 samples left in a block of 128, it
            // renders 100, advances the envelope and then renders 28.
            run = std::min(run, until);
        }
        // stage cannot change within a run, so one test serves all its samples. From the release
        // on, the sample is told that the note is no longer held.
        const bool looping = stage < STAGE_RELEASE;
        for (int i = 0; i < run; ++i) {
            // The sample can end before the envelope does. The rest of the block is silenced and
            // the voice freed at once.
            if (!sf.Advance(looping)) {
                std::fill(left + done + i, left + count, 0.0f);
                std::fill(right + done + i, right + count, 0.0f);
                FinishVoice();
                return;
            }
            // Raised before use, so the last sample of a segment, not the one after it, arrives at
            // the target.
            level += increment;
            if constexpr (Stereo) {
                left[done + i] = sf.Linked() * level;
                right[done + i] = sf.Main() * level;
            } else {
                const float v = sf.Main() * level;
                left[done + i] = v;
                right[done + i] = v;
            }
        }
        done += run;
    }
}

void ug_sample_player2::SilenceRoutine(int start, int count) {
    std::fill(left_out + start, left_out + start + count, 0.0f);
    std::fill(right_out + start, right_out + start + count, 0.0f);
}

// Runs once after a voice has ended. It writes one block of zeros before it declares the outputs
// stopped at the block's end, then hands over to SilenceRoutine. A note stored before it runs
// replaces it, and the outputs then stay running.
void ug_sample_player2::StopAndSilenceRoutine(int start, int count) {
    SilenceRoutine(start, count);
    const int32_t block_end = AddSampleTime(clock, count);
    GetPlug(PN_LEFT_OUT)->SetState(block_end, ST_STOP);
    GetPlug(PN_RIGHT_OUT)->SetState(block_end, ST_STOP);
    SetRoutine(&ug_sample_player2::SilenceRoutine);
}

// ---------------------------------------------------------- obsolete player

ug_base* ug_sample_player::CreateObject() { return new ug_sample_player(); }
ug_base* ug_sample_player::Create() { return new ug_sample_player(); }

void ug_sample_player::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    // One text shared by all instances; it only gives the plug something to be bound to.
    static CString file_name_dummy;
    // The base class adds its plugs first, so the three below follow them; their order fixes the
    // plug numbers that old patches refer to.
    ug_notesource::DescribePlugs(plugs);
    plugs.Add(InterfaceObject(&file_name_dummy, M::Text, "File Name", DR_IN, DT_TEXT, "SoundFont", "sf2", 16,
                              "A Soundfont-2 (*.sf2) file. (Use a 'Audio In' module for wave files, *.wav)", nullptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Left Out", DR_OUT, DT_AUDIO, "", "", 0, "", &left_out));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Right Out", DR_OUT, DT_AUDIO, "", "", 0, "", &right_out));
}
