// "Moog Filter" (ug_filter_biquad): the four-pole resonant low-pass ladder.
// Four identical one-pole stages
//
//   y[n] = p (x[n] + x[n-1]) - k y[n-1]
//
// in series, with the last stage's previous output fed back into the first
// stage's input (x = in - r y4) and softly clipped (y4 - y4^3 / 6; a value
// driven past the clip's turning point becomes 0), which bounds the ladder at
// any resonance. Pitch sets k and p through the curve
//
//   fc = 2 f / fs, k = 3.6 fc - 1.6 fc^2 - 1, p = (k + 1) / 2,
//   scale = e^((1 - p) 1.386249), r = Resonance x scale,
//
// read for 0..10 V (1 V/octave) from two tables shared by every instance at
// one sample rate, and computed directly elsewhere (f limited to 0..0.495 fs).
//
// Three routines: coefficients per sample while Pitch or Resonance runs
// (worked out for the whole call in a pass of their own before the serial
// ladder; with Pitch static only r follows Resonance there),
// fixed coefficients while only Signal runs, and fixed coefficients with
// every stage flushed (± 1e-18) while nothing runs. The output is flushed
// the same way whenever Signal does not run (a settling filter reaches 0
// exactly); while it runs, the audio block's flush-to-zero mode keeps
// denormal numbers out. A scheduled check guards
// against a non-finite state (once a second while Signal runs) and, once the
// input is static, zeroes the decayed tail every 4 sub-blocks and puts the
// module to sleep (Output ST_STOP) as soon as a whole sub-block of output is
// constant.
//
// The older ids "Filter2 obsolete" and "Filter obs" make this module too.
//
// Audio thread, except Open (graph build: it may wait for another engine
// that is filling the shared tables).
#pragma once

#include "engine/ug_base.h"

#include <cstdint>
#include <vector>

class ug_filter_biquad : public ug_base {
public:
    // Plug numbers (their order in DescribePlugs).
    enum : int32_t {
        PN_SIGNAL = 0,
        PN_PITCH = 1,
        PN_RESONANCE = 2,
        PN_OUTPUT = 3,
        PN_MODE = 4,
        PN_BOOST_CUT = 5,
        PN_FREQ_SCALE = 6,
    };
    // "Freq Scale" values.
    enum : int16_t {
        FS_VOLT_PER_OCTAVE = 0,
        FS_VOLT_PER_KHZ = 1,
    };
    // Samples from the first input change to the first settle check.
    static constexpr int32_t kFirstCheckDelay = 50;

    ug_filter_biquad();
    ~ug_filter_biquad() override;

    // The factory registered for "Moog Filter" and its older ids.
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // Takes (filling them when this is the first user) the two shared
    // tables, opens the base, clears the state and starts on the modulated
    // routine; the inputs' first state changes set the coefficients.
    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    // k, p, scale and r for a Pitch v and a Resonance R (float units).
    void CalcCoefficients(float v, float R);

    // Routines (start offset in the sub-block buffers, count).
    void ModulatedRoutine(int start, int count);
    void FixedRoutine(int start, int count);
    void FixedGuardedRoutine(int start, int count);

    // The scheduled settle check (see the .cpp).
    void CheckSettled();

    // Fills the shared tables "Moog LP Scale" and "Moog LP kp" for rate fs.
    static void FillTables(ULookup& scale, ULookup& kp, float fs);

    // ---- fields ----
    int16_t freq_scale = FS_VOLT_PER_OCTAVE;
    float r = 0.0f;
    float x1 = 0.0f;
    float p = 0.0f;
    float k = -1.0f;
    float y1 = 0.0f, oy1 = 0.0f;
    float y2 = 0.0f, oy2 = 0.0f;
    float y3 = 0.0f, oy3 = 0.0f;
    float y4 = 0.0f;
    float scale = 1.0f;
    // The shared tables (not owned).
    ULookup* scale_table = nullptr;
    ULookup* kp_table = nullptr;
    // True while no settle check is scheduled.
    bool quiet = true;
    float* signal_ptr = nullptr;
    float* pitch_ptr = nullptr;
    float* resonance_ptr = nullptr;
    float* output_ptr = nullptr;
    // "Mode" and "Boost/Cut": accepted and unused.
    int16_t mode = 0;
    float* boost_cut_ptr = nullptr;

private:
    template <bool Modulated, bool Guarded>
    void Run(int start, int count);
    // The ladder over count samples with per-sample coefficients.
    template <bool FlushOutput>
    void RunModulated(const float* in, const float* kk, const float* pp, const float* rr, float* out, int count);
    // k, p and r of each sample, as CalcCoefficients gives them; the members
    // end with the last sample's.
    void CoefficientPass(const float* pitch, const float* res, int count);
    void ChooseRoutine();
    bool IsRunning(int32_t plug) const;
    float ValueAt(int32_t plug) const;
    void ClearState();

    float sample_rate_ = 44100.0f;
    // Samples for inputs that have no source (all 0) and for an output that
    // has no block, sub-block size + 8.
    std::vector<float> silence_;
    std::vector<float> scratch_out_;
    // The coefficient pass's k, p and r (sub-block size + 8 each).
    std::vector<float> pass_k_, pass_p_, pass_r_;
    bool pitch_running_ = false;
    bool signal_running_ = false;
};

// The plugs the biquad and the parametric EQ share: "Signal", "Pitch",
// "Resonance" and "Output" first, "Freq Scale" last.
void DescribeFilterSignalPlugs(InterfaceObjectArray& plugs, float** signal, float** pitch, float** resonance,
                               float** output);
void DescribeFilterFreqScalePlug(InterfaceObjectArray& plugs, int16_t* freqScale);

// Fills *dsp for the filter ids of this family ("Moog Filter", "Filter2
// obsolete", "Filter obs", "SV Filter") when it is still null.
void LookUpFilterFactories(const char* id, DocumentFactory* document, DspFactory* dsp);
