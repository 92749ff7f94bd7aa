// The meters: "LED Indicator" (ug_led), "Peak Meter" (ug_peak_meter) and
// "Volt Meter" (ug_volt_meter). Each measures its "Signal in" on the audio
// thread and publishes one display value that its panel control reads when
// it handles the refresh ("refr") the meter asks for whenever the value
// changes:
//   LED          100 lit, 0 dark: lit from the first sample above "Threshold"
//                to the first report after a whole report period without one;
//   Peak Meter   Decibel: 22.5 log10(2 x peak) + 90 (5 V reads 90), at least
//                -100, falling by at most 20 per report; Linear: peak x 100;
//   Volt Meter   the running mean (DC) or mean square (AC RMS) of the input
//                in float units, a one-pole average of coefficient 1/1000
//                per sample.
// The LED and the peak meter report six times a second (trunc(fs) / 6
// samples apart), the volt meter 2 ("Regular") or 5 ("Fast") times. Once the
// input is still and a report finds nothing new the reports stop; the LED
// and the volt meter then sleep until the input changes again.
//
// Audio thread, except GetDisplayValue (any thread, wait-free: the value is
// an atomic, never memory the two threads share plainly).
#pragma once

#include "engine/ug_base.h"
#include "engine/uplug.h"

#include <atomic>
#include <cstdint>

class ug_led : public ug_base {
public:
    enum : int32_t { PN_SIGNAL_IN = 0, PN_THRESHOLD = 1, PN_RESPONSE = 1 };
    enum : int16_t { KIND_LED = 0, KIND_PEAK = 1 };
    enum : int16_t { RESPONSE_DECIBEL = 0, RESPONSE_LINEAR = 1 };

    ug_led();
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    // What the panel shows (see the top of the file). Any thread.
    float GetDisplayValue() const { return display_value.load(std::memory_order_relaxed); }
    int32_t GetReportInterval() const { return report_interval; }
    bool IsReporting() const { return reporting; }

    void SelectRoutines();
    void LedScanRoutine(int start, int count);
    void PeakRoutine(int start, int count);
    // Scheduled: the report of the module's kind.
    void Report();
    void LedReport();
    void PeakReport();

    // ---- fields ----
    std::atomic<float> display_value{-1.0f};
    int16_t kind = KIND_LED;
    int16_t response = RESPONSE_DECIBEL;
    float* input_ptr = nullptr;
    bool stop = false;
    bool reporting = false;
    float accumulator = 0.0f;
    ug_func sampling_routine = nullptr;
    int32_t report_interval = 1;
    float* threshold_ptr = nullptr;

protected:
    // A changed display value: stored, and the panel asked to read it.
    void Publish(float value);

    // Bound to plugs that no DSP code reads ("Appearance", "MIDI In",
    // "MIDI Out"); one set per module, so no two engines share them.
    int16_t appearance_ = 0;
    midi_input midi_in_;
    midi_output midi_out_;
};

class ug_peak_meter : public ug_led {
public:
    ug_peak_meter();
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
};

class ug_volt_meter : public ug_base {
public:
    enum : int32_t { PN_SIGNAL_IN = 0, PN_MODE = 1, PN_UPDATE_RATE = 2 };
    enum : int16_t { MODE_DC = 0, MODE_AC_RMS = 1 };

    ug_volt_meter();
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    // Mean (DC) or mean square (AC RMS) in float units. Any thread.
    float GetDisplayValue() const { return display_value.load(std::memory_order_relaxed); }
    float GetAverage() const { return average; }

    void SelectRoutine();
    void DcRoutine(int start, int count);
    void RmsRoutine(int start, int count);
    // Scheduled.
    void Report();

    // ---- fields ----
    std::atomic<float> display_value{-1.0f};
    int16_t mode = MODE_DC;
    int16_t update_rate = 0;
    bool stop = false;
    bool reporting = false;
    float average = 0.0f;
    ug_func sampling_routine = nullptr;
    float* input_ptr = nullptr;

private:
    // Samples between reports for the update rate (0 taken as 2).
    int32_t ReportInterval();
    // Folds the block into the running average of the input (of its
    // square when Squared).
    template <bool Squared>
    void Accumulate(int start, int count);
    midi_input midi_in_;
    midi_output midi_out_;
};

// Fills *dsp with the factory of a meter id when it is still null.
void LookUpMeterFactories(const char* id, DocumentFactory* document, DspFactory* dsp);

// Gives the panel controls of the meters their twins' display values
// (SetMeterDisplayReader).
void InstallMeterDisplayReader();
