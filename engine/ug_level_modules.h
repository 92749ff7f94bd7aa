// Level-measuring modules: "Patch Parameter - Level Out" (ug_param_float_out)
// keeps the measured level of its "Signal in" for its panel side, which reads
// it when the module asks for a refresh; "VoltsToFloat" (ug_volts_to_float)
// turns the level of "Volts In" into its float output, in decibels or volts.
//
// Both follow the signal with the ballistic chosen by "Response" (c(t) =
// exp(-1 / (fs t)), a one-pole coefficient of time constant t):
//     mode                      attack            release           follower
//     0 VU / dB VU              c(0.1)            c(0.1)            RMS
//     1 PPM / dB PPM            c(0.017)          c(0.65)           RMS
//     2 Peak / dB Peak          0                 c(0.03)           peak
//     3 HeadRoom / dB HeadRoom  0                 c(0.03)           peak
//     4 DC (Fast)               0                 c(0.03)           none: the input is read at the update
//     5 DC Average              c(0.017)/c(0.1)   c(0.65)/c(0.1)    average (release only)
//     6 Volts RMS (VoltsToFloat) c(0.1)           c(0.1)            RMS
// (mode 5: Level Out / VoltsToFloat). The RMS follower smooths the squared
// signal with a 100 Hz one-pole (exp(-2 pi 100 / fs)) before the square root.
// Any other mode value acts as mode 4.
//
// The level is looked at every update period, fs / (rate + 0.03) samples
// (truncated; at least 1), rate from "Update Rate" in Hz. A change of 1e-8 or
// more is reported: Level Out asks for a panel refresh ("refr"), VoltsToFloat
// sets "Float Out" (modes 0 to 3: 20 log10(level) + 10 dB, -150 below a level
// of 1e-8, HeadRoom negated; modes 4 to 6: level x 10 volts) static at that
// sample. When the input stops running, one more update follows; if it finds
// no change the module sleeps until the input changes again.
//
// Audio thread; GetLevel may be read from the user-interface thread (an
// atomic float, no lock).
#pragma once

#include "engine/ug_base.h"
#include "engine/uplug.h"

#include <atomic>
#include <cstdint>

class ug_level_base : public ug_base {
public:
    // Module flags 0x42; sleeping until opened.
    ug_level_base();

    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    // The last reported value (Level Out: the level its panel side shows).
    float GetLevel() const { return last_.load(std::memory_order_relaxed); }
    int32_t GetUpdatePeriod() const { return update_period_; }
    float GetAttack() const { return attack_; }
    float GetRelease() const { return release_; }
    bool IsUpdateScheduled() const { return update_scheduled_; }

    // One-pole coefficient of time constant t seconds at rate fs.
    static float Coefficient(float fs, float t);

protected:
    // Plugs by role, set by the subclasses' constructors (indices in their
    // DescribePlugs order).
    int32_t pn_input_ = 0;
    int32_t pn_response_ = 0;
    int32_t pn_update_rate_ = 0;
    // True for VoltsToFloat (mode 5 coefficients, output, no HeadRoom flip).
    bool volts_to_float_ = false;

    // What an update does with a changed value.
    virtual void Report(float value) = 0;

    void SetCoefficients();
    void SetUpdatePeriod();
    void Update();

    void MeasureRms(int start, int count);
    void MeasurePeak(int start, int count);
    void MeasureAverage(int start, int count);

    // Read by the panel side on the user-interface thread.
    std::atomic<float> last_{-1000.0f};
    int16_t response_ = 4;
    float* input_ = nullptr;
    bool stop_ = true;
    bool update_scheduled_ = false;
    ug_func measure_ = nullptr;
    int32_t update_period_ = 1;
    float attack_ = 0.0f;
    float release_ = 0.0f;
    float state_ = 0.0f;
    int16_t update_rate_ = 10;
    float power_ = 0.0f;
    float power_coefficient_ = 0.0f;
};

class ug_param_float_out : public ug_level_base {
public:
    enum : int32_t { PN_SIGNAL_IN = 0, PN_MIDI_IN = 1, PN_MIDI_OUT = 2, PN_RESPONSE = 3, PN_UPDATE_RATE = 4 };
    ug_param_float_out();
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;

protected:
    void Report(float value) override;

private:
    midi_input midi_in_;
    midi_output midi_out_;
};

class ug_volts_to_float : public ug_level_base {
public:
    enum : int32_t { PN_VOLTS_IN = 0, PN_RESPONSE = 1, PN_UPDATE_RATE = 2, PN_FLOAT_OUT = 3 };
    ug_volts_to_float();
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;

    float GetOutput() const { return output_; }

protected:
    void Report(float value) override;

private:
    float output_ = 0.0f;
};
