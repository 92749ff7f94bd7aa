// "SV Filter" (ug_filter_sv): the two-pole state-variable filter (Chamberlin
// form) with four simultaneous outputs:
//
//   low  += f1 band
//   high  = in - q band - low
//   band += f1 high
//   Low Pass = low, Hi Pass = high, Band Pass = band, Band Reject = high + low
//
// f1 = 2 pi f / fs comes from a shared table for 0..10 V (1 V/octave) and is
// computed directly elsewhere; it never falls below 0.00001 and never exceeds
// a limit that rises with the resonance (a shared table), which keeps the
// recursion stable at every setting. Resonance R (0..0.9992) gives the
// damping q = 2 - 2 R.
//
// Routines: a full one (per-sample cutoff and resonance, all outputs), three
// reduced ones for a filter of which only Low Pass or only Hi Pass is wired,
// and a settled one that holds the outputs at rest (Low Pass = Band Reject =
// the input, the others 0) for one static countdown before the module
// sleeps. A settle check runs at the first input change and then once a
// second until the filter has come to rest under a static input.
//
// Audio thread, except Open (graph build: it may wait for another engine
// that is filling the shared tables).
#pragma once

#include "engine/ug_base.h"

#include <cstdint>
#include <vector>

class ug_filter_sv : public ug_base {
public:
    // Plug numbers (their order in DescribePlugs).
    enum : int32_t {
        PN_SIGNAL = 0,
        PN_PITCH = 1,
        PN_RESONANCE = 2,
        PN_LOW_PASS = 3,
        PN_HI_PASS = 4,
        PN_BAND_PASS = 5,
        PN_BAND_REJECT = 6,
        PN_FREQ_SCALE = 7,
    };
    // "Freq Scale" values.
    enum : int16_t {
        FS_VOLT_PER_OCTAVE = 0,
        FS_VOLT_PER_KHZ = 1,
    };
    // The resonance range, and the smallest frequency coefficient.
    static constexpr float kMaxResonance = 0.9992f;
    static constexpr float kMinF1 = 0.00001f;

    ug_filter_sv();
    ~ug_filter_sv() override;

    // The factory registered for "SV Filter".
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // Schedules the preset of the low state, takes (filling them when this
    // is the first user) the shared tables, opens the base and decides from
    // the wired outputs whether a reduced routine may serve.
    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    // R limited to 0..0.9992 (not a number: 0).
    static float ClampResonance(float R);
    // q = 2 - 2 R for a Resonance value (float units).
    static float QFromResonance(float R);
    // The largest f1 allowed at a Resonance value.
    float LimitFromResonance(float R) const;
    // f1 for a Pitch value in the current frequency scale, at least
    // 0.00001 and at most the current limit.
    float CalcF1(float v) const;
    // UPlug::SetState on the four outputs.
    void SetOutputsState(int32_t time, state_type state);

    // Routines (start offset in the sub-block buffers, count).
    void FullRoutine(int start, int count);
    void LowPassModulatedRoutine(int start, int count);
    void LowPassRoutine(int start, int count);
    void HighPassRoutine(int start, int count);
    void SettledRoutine(int start, int count);

    // Scheduled at Open: a filter whose input is a constant starts at rest
    // on it.
    void PresetLowFromInput();
    // Runs at the first input change, then once a second (see the .cpp).
    void CheckSettled();

    // Fill the shared tables "ug_filter_sv Cutoff" (for rate fs) and
    // "ug_filter_sv Resonance Limit".
    static void FillCutoffTable(ULookup& t, float fs);
    static void FillLimitTable(ULookup& t);

    // ---- fields ----
    float band = 0.0f;
    float low = 0.0f;
    // The shared tables (not owned).
    ULookup* cutoff_table = nullptr;
    ULookup* limit_table = nullptr;
    // The largest f1 at the current resonance (the limit of resonance 0
    // until the first Resonance change).
    float limit = 0.78f;
    int16_t freq_scale = FS_VOLT_PER_OCTAVE;
    bool low_pass_only = false;
    bool high_pass_only = false;
    const float* cutoff_data = nullptr;
    float f1 = kMinF1;
    float q = 2.0f;
    float* signal_ptr = nullptr;
    float* pitch_ptr = nullptr;
    float* resonance_ptr = nullptr;
    float* low_pass_ptr = nullptr;
    float* hi_pass_ptr = nullptr;
    float* band_pass_ptr = nullptr;
    float* band_reject_ptr = nullptr;
    // True while no settle check runs.
    bool quiet = true;

private:
    // f1 from a Pitch sample as the per-sample routines compute it, before
    // the limit.
    float F1FromPitch(float v) const;
    void ChooseRoutine();
    bool IsRunning(int32_t plug) const;
    float ValueAt(int32_t plug) const;

    float sample_rate_ = 44100.0f;
    // Samples for inputs that have no source (all 0) and for outputs that
    // have no block, sub-block size + 8.
    std::vector<float> silence_;
    std::vector<float> scratch_out_[4];
};
