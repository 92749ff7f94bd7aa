// "Oscillator" (ug_oscillator2): the main audio and control-rate
// oscillator. Seven waveforms (sine, saw, ramp, triangle, pulse, white and
// pink noise) from the band-limited wavetable sets of wavetables.h, hard sync
// to an external signal, phase modulation, pulse-width modulation, and pitch
// in 1 V per octave (5 V = 440 Hz) or 1 V per kHz.
//
// The phase is an unsigned 32-bit accumulator (2^32 = one cycle). As the
// pitch moves, the oscillator picks the table of its set whose harmonics stay
// below the band edge and crossfades to it over 20 samples; pitches beyond
// the poorest table fall silent. Hard-sync edges restart the phase at the
// fraction of a sample since the edge and, with "Sync X-Fade (Anti Alias)",
// crossfade from the old wave over 4 samples.
//
// One processing routine per combination of the running states of "Pitch",
// "Phase Mod" and (pulse) "Pulse Width"; the sync and table-crossfade
// routines wrap them. The output always runs; the module never sleeps by
// itself.
//
// Audio thread only, except Open, which runs where the engine is attached
// (never inside the block loop: it may wait for another engine that is
// filling the shared pitch table).
#pragma once

#include "engine/ug_base.h"
#include "modules/dsp/wavetables.h"

#include <cstdint>
#include <vector>

class ug_oscillator2 : public ug_base {
public:
    // Plug numbers (their order in DescribePlugs).
    enum : int32_t {
        PN_PITCH = 0,
        PN_PULSE_WIDTH = 1,
        PN_WAVEFORM = 2,
        PN_AUDIO_OUT = 3,
        PN_SYNC = 4,
        PN_PHASE_MOD = 5,
        PN_FREQ_SCALE = 6,
        PN_PM_DEPTH = 7,
        PN_SMOOTH_PEAKS = 8,
        PN_SYNC_XFADE = 9,
    };
    // "Waveform" values.
    enum : int16_t {
        WS_SINE = 0,
        WS_SAW = 1,
        WS_RAMP = 2,
        WS_TRIANGLE = 3,
        WS_PULSE = 4,
        WS_WHITE_NOISE = 5,
        WS_PINK_NOISE = 6,
    };
    // "Freq Scale" values.
    enum : int16_t {
        FS_VOLT_PER_OCTAVE = 0,
        FS_VOLT_PER_KHZ = 1,
    };
    static constexpr int32_t kTableCrossfadeLength = 20;
    static constexpr int32_t kSyncCrossfadeLength = 4;

    ug_oscillator2();
    ~ug_oscillator2() override;

    // The factory registered for "Oscillator".
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // Takes the pitch table for the engine's rate and the shared table sets,
    // opens the base, chooses the table set, sets "Audio Out" running and
    // schedules the phase start at the module's clock.
    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    // Builds one table set (see wavetables.h).
    static void BuildWavetableSet(WavetableSet& set, int32_t kind, bool rollOff);

    // The phase increment for a "Pitch" sample in the current frequency scale.
    uint32_t PitchToIncrement(float pitch) const;
    // Picks the table set for the waveform and the smooth-peaks flag, then
    // the table for the pitch.
    void SelectTableSet();
    // Starts a crossfade to the table valid for the increment, unless a
    // crossfade runs or the current table is still valid.
    void SelectTable(uint32_t increment);
    void ChooseRoutine();

    // The scheduled start: phase = -(PM x PM Depth) and the sync level from
    // the current plug values.
    void StartRoutine();

    // The sixteen waveform routines: Kind 0 plain table, 1 negated table
    // (ramp), 2 pulse (difference of two saw reads).
    template <int Kind, bool PitchRuns, bool PmRuns, bool PwRuns>
    void WaveRoutine(int start, int count);
    void WhiteNoiseRoutine(int start, int count);
    void PinkNoiseRoutine(int start, int count);
    void TableCrossfadeRoutine(int start, int count);
    void SyncRoutine(int start, int count);

    // ---- plug variables ----
    float* pitch_ptr = nullptr;
    float* pulse_width_ptr = nullptr;
    float* out_ptr = nullptr;
    float* sync_ptr = nullptr;
    float* phase_mod_ptr = nullptr;
    float* pm_depth_ptr = nullptr;
    int16_t waveform = WS_SAW;
    int16_t freq_scale = FS_VOLT_PER_OCTAVE;
    bool smooth_peaks = true;
    bool sync_xfade = true;

    // ---- oscillator state ----
    uint32_t phase = 0;
    uint32_t increment = 0;
    // The increments for which the current table stays valid; an empty range
    // before a table is chosen, which forces a choice.
    uint32_t range_lowest = 0xFFFFFFFFu;
    uint32_t range_highest = 0;
    const Uwavetable* current_table = nullptr;
    const Uwavetable* target_table = nullptr;
    const WavetableSet* table_set = nullptr;
    // (1 - w) x 2^31 for the static pulse width w.
    uint32_t pulse_offset = 0x80000000u;
    int32_t table_xfade_remaining = 0;
    int32_t sync_xfade_remaining = 0;
    // Phase before a sync edge minus the phase after it.
    uint32_t sync_phase_difference = 0;
    // True while "Sync" was <= 0 at the last sample looked at.
    bool sync_low = true;
    float last_sync_sample = 0.0f;
    // The last PM x PM Depth x 2^32.
    int32_t pm_offset = 0;
    float pink[6] = {};
    const int32_t* pitch_table = nullptr;
    double sample_rate = 44100.0;
    // The waveform routine run between sync edges, and the one the table
    // crossfade runs.
    ug_func sync_inner = nullptr;
    ug_func xfade_inner = nullptr;

private:
    // A routine rendering for a sync crossfade's old wave: no table choice
    // and no end-of-crossfade work, and its state changes are undone.
    bool previewing_ = false;
    const OscillatorWavetables* tables_ = nullptr;
    // Samples for inputs that have no source (all 0), sub-block size + 8.
    std::vector<float> silence_;
    std::vector<float> scratch_out_;

    int16_t EffectiveWaveform() const;
    bool IsNoise() const;
    bool IsRunning(int32_t plug) const;
    // A static input's value at the current block position.
    float ValueAt(const float* samples) const;
    ug_func PickWaveRoutine() const;
    void RenderSyncPiece(int start, int count);
};
