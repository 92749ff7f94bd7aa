// "Soundfont Oscillator" (ug_osc_sf): plays one SoundFont zone from control
// voltages. A rising "Gate" (above 0 V) starts the sample of the zone that
// "Pitch" and "Velocity" choose on MIDI channel 1 of the shared bank, at the
// pitch of "Pitch" (1 V per octave, 5 V = A 440); while "Pitch" streams it
// keeps changing the playback rate. No envelope and no volume: a full-scale
// 16-bit sample comes out at about 0.25 (2.5 V). A stereo zone plays its
// left sample on "Left (mono)" and its right one on "Right"; a mono zone
// plays on both. Every rising edge retriggers; a falling edge only ends a
// mode-3 loop. Polyphony comes from the container that copies it.
//
// The bank comes from the module's soundfont_bank_source (see
// ug_sample_player.h): at Open and on notification 9; notification 1
// copies the document's choice for channel 1. "Bank" and "Patch" choose
// for channel 1 and restart a sounding note.
//
// Audio thread only, except construction, DescribePlugs, Open and the
// destructor (user-interface thread, engine stopped).
#pragma once

#include "engine/ug_base.h"
#include "modules/sample/ug_sample_player.h"
#include "modules/sample/ug_soundfont_user.h"

#include <cstdint>

class ug_osc_sf : public ug_base {
public:
    enum : int32_t {
        PN_UNUSED = 0,
        PN_BANK,
        PN_PATCH,
        PN_GATE,
        PN_PITCH,
        PN_VELOCITY,
        PN_LEFT,
        PN_RIGHT,
        PN_IGNORE_PROGRAM_CHANGE,
    };

    ug_osc_sf();
    ~ug_osc_sf() override;

    static ug_base* CreateObject();

    // The key a pitch input chooses: floor((p - 0.5) x 120 + 69.5) in 0..127.
    static int32_t PitchToKey(float pitch);
    // The velocity a velocity input chooses: trunc(v x 127) in 0..127.
    static int32_t VelocityToMidi(float velocity);

    // ---- ug_base ----
    void OnNotify(int a, int b) override;
    ug_base* Create() override;
    // Clones share the primary's bank source and report through it.
    ug_base* Clone(ug_clone_lookup* lookup) override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;
    void OnProgramChange(int32_t channel, int32_t program) override;

    ug_soundfont_user sf;
    soundfont_bank_source* bank_source = nullptr;
    bool gate_held = false;
    float* left_out = nullptr;
    float* right_out = nullptr;
    float* gate_in = nullptr;
    float* pitch_in = nullptr;
    float* velocity_in = nullptr;
    float pitch_offset = 0.5f;
    CString unused_text;
    int16_t bank_value = 0, patch_value = 0;
    ug_func sound_routine = nullptr;
    bool sounding = false;

private:
    soundfont_bank_source* Source();
    ug_osc_sf* Primary();
    void AcquireBank();
    void StartNote(int32_t time, float pitch, float velocity);
    void StopSound(int32_t time);
    void Retrigger(int32_t time);
    void ChooseRoutine();
    void SetStep(float pitch);
    template <bool Stereo, bool Modulated>
    void SoundRoutine(int start, int count);
    void SilenceRoutine(int start, int count);
    void GateSplitter(int start, int count);

    bool gate_streaming_ = false;
    double rate_ratio_ = 1.0;
    ug_osc_sf* prototype_ = nullptr;
    // Offset of the gate splitter's current run within the routine's call.
    int32_t run_offset_ = 0;
};
