// "FloatToVolts": turns a float value (a parameter, a user-interface value)
// into a voltage, reached by a ramp that the "Smoothing" setting chooses.
// Its plugs come from the module record's pin table ("Smoothing", "Float
// In", "Volts Out"); the module binds the first two itself.
//
// Audio thread, except construction and plug binding (graph build).
#pragma once

#include "engine/smart_output.h"
#include "engine/ug_base.h"

#include <cstdint>

class ug_float_to_volts : public ug_base {
public:
    enum : int32_t { PN_SMOOTHING = 0, PN_FLOAT_IN = 1, PN_VOLTS_OUT = 2 };
    // "Smoothing" values.
    enum : int16_t { kSmoothNone = 0, kSmoothFast = 1, kSmoothSlow = 2 };

    ug_float_to_volts();
    static ug_base* CreateObject();
    ug_base* Create() override;
    void BindPlugVariable(int32_t pin_index, UPlug* plug) override;
    // A new "Float In" glides the output to that many volts (the sample
    // value x 0.1: 5.0 gives 5 V); "Smoothing" changes take effect with the
    // next value.
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;
    int32_t Open() override;
    void Wake() override;

    // The ramp length for a change at `time` with the current smoothing.
    int32_t RampLength(int32_t time) const;
    void OutputRoutine(int start, int count);

    float float_in = 0.0f;
    smart_output output;
    int16_t smoothing = kSmoothSlow;
};
