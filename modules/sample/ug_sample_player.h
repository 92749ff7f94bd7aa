// The SoundFont players.
//
// "Soundfont Player" (ug_sample_player2): a polyphonic, 16-channel General
// MIDI style player. It is a note source: every voice of its container holds
// a copy, voice 0's copy interprets the MIDI, and each voice plays one zone
// of the shared SoundFontBank for the channel, key and velocity of its note,
// shaped by a linear volume envelope from the zone's generators 34 (attack),
// 36 (decay), 37 (sustain) and 38 (release). Velocity only chooses the zone.
// Bank select and program change choose each channel's preset; a channel
// switched off ignores its MIDI. A finished voice goes back to the allocator
// at once.
//
// Times in timecents are clamped to at most 8000 (about 101 s) before they
// become samples; sustain to 0 .. 1000 centibels (linear: 500 gives 0.5).
//
// The bank comes from the module's soundfont_bank_source (the document side
// implements it; tests set bank_source): at Open, and again on notification
// 9 (a new file was loaded). Notification 1 copies the source's channel
// choices into the bank.
//
// "Sample Player obsolete" (ug_sample_player): plugs only, so that old
// patches load; it renders nothing.
//
// Audio thread only, except construction, DescribePlugs, Open and the
// destructor (user-interface thread, engine stopped).
#pragma once

#include "modules/midi/ug_note_source.h"
#include "modules/sample/ug_soundfont_user.h"

#include <cstdint>

// What a SoundFont DSP module asks of its document side. User-interface
// thread, except CurrentBank on notification 9 (the document keeps its
// reference while it sends it).
class soundfont_bank_source {
public:
    virtual ~soundfont_bank_source() = default;
    // The loaded bank, or null.
    virtual SoundFontBank* CurrentBank() = 0;
    // The channel the panel shows (the "Bank" and "Patch" plugs act on it).
    virtual int32_t SelectedChannel() { return 0; }
    // The document's choice for a channel.
    virtual void ChannelChoice(int32_t channel, int32_t& bank, int32_t& program) {
        bank = channel == 9 ? 128 : 0;
        program = 0;
    }
};

class ug_sample_player2 : public ug_notesource {
public:
    enum : int32_t { PN_LEFT_OUT = 1, PN_RIGHT_OUT = 2, PN_BANK = 3, PN_PATCH = 4 };
    enum : int32_t { STAGE_ATTACK = 0, STAGE_DECAY, STAGE_SUSTAIN, STAGE_RELEASE, STAGE_IDLE };
    // Notifications from the document side.
    static constexpr int32_t kNotifyChoices = 1, kNotifyNewBank = 9;
    // The release of a cut voice, as a control value (about 4.9 ms).
    static constexpr float kCutRelease = -1.0f;
    // The longest envelope time, in timecents.
    static constexpr int32_t kMaxTimecents = 8000;

    ug_sample_player2();
    ~ug_sample_player2() override;

    static ug_base* CreateObject();

    // Samples of an envelope segment for a control value (2^(tc/1200) s).
    static int32_t SegmentSamples(float control, float rate);
    // Control value of a time in timecents, clamped to kMaxTimecents.
    static float TimeControl(int32_t timecents);

    // ---- ug_base ----
    void OnNotify(int a, int b) override;
    ug_base* Create() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;
    void OnProgramChange(int32_t channel, int32_t program) override;

    // ---- note-source hooks ----
    void OnChannelChanged() override;
    void OnBankSelect(int32_t channel, int32_t bank) override;
    void NoteOff(int16_t channel, int16_t note, int16_t velocity) override;
    void NoteCut(int16_t channel, int16_t note, int16_t velocity) override;
    void StoreNote(int16_t channel, int16_t note, int16_t velocity) override;
    void OnMidiMessage(int32_t time, int32_t message) override;
    void OnPitchBend(float value) override;

    ug_soundfont_user sf;
    soundfont_bank_source* bank_source = nullptr;
    int32_t segment_end = -1;
    float* left_out = nullptr;
    float* right_out = nullptr;
    float level = 0.0f;
    float increment = 0.0f;
    float bend = 0.0f;
    float attack = 0.0f, decay = 0.4f, sustain = 0.8f, release = 0.3f;
    int32_t stage = STAGE_IDLE;
    int16_t bank_value = 0, patch_value = 0;

private:
    void AcquireBank();
    soundfont_bank_source* Source();
    void ComputeStep();
    void AdvanceEnvelope(int32_t now);
    void StartSegment(int32_t now, float control, float target);
    void FinishVoice();
    void WakeUp();
    template <bool Stereo>
    void EnvelopeRoutine(int start, int count);
    void SilenceRoutine(int start, int count);
    void StopAndSilenceRoutine(int start, int count);
};

class ug_sample_player : public ug_notesource {
public:
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;

    float* left_out = nullptr;
    float* right_out = nullptr;
};
