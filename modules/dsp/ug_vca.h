// "VCA" (ug_vca): the voltage-controlled amplifier. It multiplies "Signal"
// by a gain that "Volume" sets through one of four response curves:
//
//   Decibel (old)  10^d, d = 5 (v - 1), three times steeper below -4
//   Exponential    1 - (1 - e^(-3 (1 - v))) / (1 - e^(-3)), a truncated
//                  exponential from 0 at 0 V to 1 at 10 V
//   Linear         v
//   Decibel        10^(e / 2), e = 3.8888888 (v - 1), twice as steep
//                  below -3.5
//
// (v in float units: 1.0 is 10 V, unity gain on every curve; 0 V and below
// is silence.) A static Volume is turned into one gain when it changes, so
// the output costs one multiplication per sample. A running Volume on a
// non-linear curve reads shared 514-entry tables for 0..10 V (interpolated)
// and computes the curve directly above 10 V.
//
// The output goes static, and the module sleeps after one static countdown,
// when both inputs are static, when Signal holds exactly 0, or when a static
// Volume silences it.
//
// Audio thread, except Open and the table builders (graph build: they may
// wait for another engine that is filling the same shared table).
#pragma once

#include "engine/ug_base.h"

#include <cstdint>
#include <vector>

class ug_vca : public ug_base {
public:
    // Plug numbers (their order in DescribePlugs).
    enum : int32_t {
        PN_SIGNAL = 0,
        PN_VOLUME = 1,
        PN_OUTPUT = 2,
        PN_RESPONSE_CURVE = 3,
    };
    // "Response Curve" values.
    enum : int16_t {
        RC_DECIBEL_OLD = 0,
        RC_EXPONENTIAL = 1,
        RC_LINEAR = 2,
        RC_DECIBEL = 3,
    };

    ug_vca();
    ~ug_vca() override;

    // The factory registered for "VCA".
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // Takes (building them when needed) the three shared curve tables,
    // selects the table of the curve, then opens the base.
    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;
    // True only when both Signal and Volume carry the polyphonic mark.
    bool HasPolyphonicInput() override;

    // The gain of the current curve for a Volume of v (1.0 = 10 V), computed
    // from the curve's formula: 0 for v not above 0 (or not a number), faded
    // linearly to 0 below 0.001 (the last 10 mV), denormals flushed.
    float GainFromVolume(float v) const;
    // Points the current table at the table of the curve; Linear leaves it
    // as it is (the Linear routine reads no table).
    void SelectTable();

    // Routines (start offset in the sub-block buffers, count).
    void StaticRoutine(int start, int count);
    void ScaleRoutine(int start, int count);
    void LinearRoutine(int start, int count);
    void CurveRoutine(int start, int count);

    // ---- fields ----
    // The gain for a static Volume.
    float gain = 0.0f;
    int16_t response_curve = RC_EXPONENTIAL;
    // The shared tables "UVCA Trunc Exp Curve", "db Curve - old" and
    // "db Curve" (not owned).
    ULookup* exp_table = nullptr;
    ULookup* old_db_table = nullptr;
    ULookup* db_table = nullptr;
    // The entries of the current curve's table.
    const float* current_table = nullptr;
    float* signal_ptr = nullptr;
    float* volume_ptr = nullptr;
    float* output_ptr = nullptr;

private:
    // The curve that the routines and formulas follow: a value outside the
    // list plays the Exponential curve (the plug's default).
    int16_t EffectiveCurve() const;
    bool IsRunning(int32_t plug) const;
    float ValueAt(int32_t plug) const;

    // Samples for inputs that have no source (all 0) and for an output that
    // has no block, sub-block size + 8.
    std::vector<float> silence_;
    std::vector<float> scratch_out_;
};

// The shared table "db Curve" (one for every sample rate): entry i is the
// Decibel curve at Volume i/512, entry 0 silence; built on first use. Also
// used by the "Pan" module. Not on the audio thread.
void BuildDbCurveTable(ug_base* module, ULookup** table);
// The shared table "db Curve - old": the same for the Decibel (old) curve.
void BuildOldDbCurveTable(ug_base* module, ULookup** table);

// Fills *dsp with ug_vca's factory for the id "VCA" when it is still null.
void LookUpVcaFactories(const char* id, DocumentFactory* document, DspFactory* dsp);
