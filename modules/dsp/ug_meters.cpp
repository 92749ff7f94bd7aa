/*
 * Measures a signal block by block on the audio thread and turns it, at scheduled reports, into
 * one atomic number for a panel control. Open installs a sampling routine and books the first
 * report at the current clock. The routine gathers into accumulator or average, and each report
 * publishes a changed value and books its successor while there is still something to follow. Once
 * that chain has ended, OnPlugStateChange starts it again; the reporting flag keeps a second chain
 * from being booked beside a live one. ReadDisplay carries the number from a module to the panel
 * side.
 */
#include "modules/dsp/ug_meters.h"

#include "docmodel/ctl_indicators.h"

#include "modules/dsp/sample_time.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The average advances by this many samples at most per step: the step
// (s + (1000 - n) avg) / 1000 is a one-pole average only while n <= 1000.
constexpr int32_t kAverageStep = 1000;

// The negated test sends a not-a-number rate to the 44100 fallback too, and the upper cap keeps
// the cast within int32_t. So 48000.5 gives 48000, 0.5 gives 44100 and 3e9 gives 2000000000.
int32_t TruncatedRate(float fs) {
    if (!(fs >= 1.0f)) return 44100;
    return fs > 2.0e9f ? 2000000000 : static_cast<int32_t>(fs);
}

// A missing plug counts as not running, which lets the reports wind down instead of going on for
// an input that cannot change.
bool InputRunning(const ug_base* m, int32_t plug) {
    const UPlug* p = m->GetPlug(plug);
    return p != nullptr && p->GetState() == ST_RUN;
}

float InputValue(const ug_base* m, int32_t plug) {
    const UPlug* p = m->GetPlug(plug);
    return p != nullptr ? p->GetValueAtPosition() : 0.0f;
}

}  // namespace

void LookUpMeterFactories(const char* id, DocumentFactory*, DspFactory* dsp) {
    // An entry that is already filled stays as it is, so several lookups can run in turn on the
    // same dsp without undoing an earlier match. An unknown id leaves it null.
    if (id == nullptr || dsp == nullptr || *dsp != nullptr) return;
    if (std::strcmp(id, "LED Indicator") == 0) *dsp = &ug_led::CreateObject;
    else if (std::strcmp(id, "Peak Meter") == 0) *dsp = &ug_peak_meter::CreateObject;
    else if (std::strcmp(id, "Volt Meter") == 0) *dsp = &ug_volt_meter::CreateObject;
}

namespace {

// Any thread, wait-free: the display values are atomics.
bool ReadDisplay(ug_base* twin, float* value) {
    // ug_peak_meter derives from ug_led, so this cast covers both; the volt meter is a separate
    // class and needs its own. A null or foreign twin fails both casts and leaves *value
    // untouched.
    if (auto* led = dynamic_cast<ug_led*>(twin)) {
        *value = led->GetDisplayValue();
        return true;
    }
    if (auto* meter = dynamic_cast<ug_volt_meter*>(twin)) {
        *value = meter->GetDisplayValue();
        return true;
    }
    return false;
}

}  // namespace

void InstallMeterDisplayReader() { SetMeterDisplayReader(&ReadDisplay); }

// ---------------------------------------------------------------------------
// LED Indicator and Peak Meter

ug_led::ug_led() { flags |= UGF_POLY_INPUT_OK | UGF_NO_POLY_MARKING; }

ug_base* ug_led::CreateObject() { return new ug_led(); }
ug_base* ug_led::Create() { return new ug_led(); }

// The order of the entries has to match the PN_ constants, since OnPlugStateChange and the reports
// find their plugs by those numbers. Signal plugs hand over the place of a buffer pointer as the
// last argument, the others a field as the first.
void ug_led::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal in", DR_IN, DT_AUDIO, "0", "", 0x200,
                              "Input signal", &input_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Threshold", DR_IN, DT_AUDIO, "3.333", "100, 0, 10, 0",
                              0x200, "Voltage where light switches on", &threshold_ptr));
    plugs.Add(InterfaceObject(&appearance_, M::Short, "Appearance", DR_PARAMETER, DT_ENUM, "0", "LED", 0,
                              "Not currently Used", nullptr));
    plugs.Add(InterfaceObject(&midi_in_, M::MidiInput, "MIDI In", DR_IN, DT_MIDI, "0", "", 0x100, "", nullptr));
    plugs.Add(InterfaceObject(&midi_out_, M::MidiOutput, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0x100, "", nullptr));
}

void ug_led::Publish(float value) {
    display_value.store(value, std::memory_order_relaxed);
    // Only a module whose panel side has a message handle can be refreshed
    // (an engine-private handle has no receiver).
    if (handle > 0) RequestGuiRefresh();
}

void ug_led::SelectRoutines() {
    sampling_routine = kind == KIND_LED ? static_cast<ug_func>(&ug_led::LedScanRoutine)
                                        : static_cast<ug_func>(&ug_led::PeakRoutine);
}

int32_t ug_led::Open() {
    const int32_t status = ug_base::Open();
    // Plug 1 is "Threshold" on the LED but "Response" on the peak meter, so a peak meter has no
    // threshold buffer to point at.
    if (kind == KIND_PEAK) threshold_ptr = nullptr;
    SelectRoutines();
    SetRoutine(sampling_routine);
    // At 44100 this is 7350 samples. The minimum of 1 matters for tiny rates: an interval of 0
    // would book the next report at the same clock again.
    report_interval = std::max(1, TruncatedRate(SampleRate()) / 6);
    // The LED measures 0 or 100, so -1 makes its first report differ and publish. A silent decibel
    // meter slides down from here in steps of 20: -21, -41 and so on to -100.
    display_value.store(-1.0f, std::memory_order_relaxed);
    ScheduleCall(clock, &ug_led::Report);
    reporting = true;
    return status;
}

void ug_led::OnPlugStateChange(int32_t time, connector* c, state_type state) {
    Resume();
    // Other plugs and a stopped input get no further than Resume, so they neither restart the
    // reports nor cancel a pending stop.
    if (c == nullptr || c->to != GetPlug(PN_SIGNAL_IN) || state <= ST_STOP) return;
    SetRoutine(sampling_routine);
    // After a pause the old accumulator is stale and is cleared. While a report is still booked it
    // must be kept, as it holds the current period's measurement.
    if (!reporting) {
        accumulator = 0.0f;
        reporting = true;
        ScheduleCall(AddSampleTime(time, report_interval), &ug_led::Report);
    }
    stop = false;
}

void ug_led::LedScanRoutine(int start, int count) {
    if (input_ptr == nullptr || threshold_ptr == nullptr) return;
    const float* in = input_ptr + start;
    const float* th = threshold_ptr + start;
    for (int i = 0; i < count; ++i) {
        if (in[i] > th[i]) {
            accumulator = 100.0f;
            // Publishing here lights the LED at once instead of up to a sixth of a second later.
            // The test spares a refresh when it is already lit from the previous period.
            if (GetDisplayValue() != 100.0f) Publish(100.0f);
            // Lit for the rest of the period: no more scanning until the
            // next report.
            SetRoutine(&ug_base::DoNothing);
            return;
        }
    }
}

// Keeps the highest signed sample, not the magnitude: a block of 0.2, -0.9, 0.4 raises an
// accumulator of 0 to 0.4. A not-a-number sample fails the comparison and is passed over.
void ug_led::PeakRoutine(int start, int count) {
    if (input_ptr == nullptr) return;
    const float* in = input_ptr + start;
    float a = accumulator;
    for (int i = 0; i < count; ++i)
        if (in[i] > a) a = in[i];
    accumulator = a;
}

void ug_led::Report() {
    if (kind == KIND_LED) LedReport();
    else PeakReport();
}

void ug_led::LedReport() {
    if (GetDisplayValue() != accumulator) Publish(accumulator);
    // stop was set by an earlier report, so one more full period has been scanned since the input
    // was found still. The accumulator therefore reflects the settled input, and an LED held above
    // its threshold goes to sleep lit.
    if (stop) {
        SetRoutine(&ug_base::SleepRoutine);
        reporting = false;
    } else {
        SetRoutine(&ug_led::LedScanRoutine);
        ScheduleCall(AddSampleTime(clock, report_interval), &ug_led::Report);
        // Cleared after it was published, so the next report goes dark unless a new sample crosses
        // the threshold in between.
        accumulator = 0.0f;
    }
    if (!InputRunning(this, PN_SIGNAL_IN)) stop = true;
}

void ug_led::PeakReport() {
    float level;
    if (response == RESPONSE_DECIBEL) {
        float v = 2.0f * accumulator;
        if (!(v >= 1e-12f)) v = 1e-12f;  // silence, negative and not-a-number peaks
        // A peak of 0.5 doubles to 1, whose logarithm is 0, and reads 90; a peak of 1 reads about
        // 96.8. The 1e-12 floor would give -180, which the next line lifts to -100.
        level = 10.0f * 2.25f * std::log10(v) + 90.0f;
        if (level < -100.0f) level = -100.0f;
    } else {
        level = accumulator * 100.0f;
    }
    const float display = GetDisplayValue();
    float d = level - display;
    // Rises pass in full, falls are cut: from 90 towards -100 the meter shows 70, then 50. The
    // negated test turns a not-a-number difference into a fall as well.
    if (!(d > -20.0f)) d = -20.0f;  // falls by at most 20 per report
    if (d != 0.0f) Publish(display + d);

    const float e = InputValue(this, PN_SIGNAL_IN);
    // Reports go on while the input moves, the display is still falling, or the present value
    // differs from the peak just shown. Seeding the next period with that value makes a steady
    // input hold its level rather than drop to 0.
    if (e != accumulator || d != 0.0f || InputRunning(this, PN_SIGNAL_IN)) {
        ScheduleCall(AddSampleTime(clock, report_interval), &ug_led::Report);
        accumulator = e;
    } else {
        reporting = false;
    }
}

ug_peak_meter::ug_peak_meter() { kind = KIND_PEAK; }

ug_base* ug_peak_meter::CreateObject() { return new ug_peak_meter(); }
ug_base* ug_peak_meter::Create() { return new ug_peak_meter(); }

void ug_peak_meter::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal in", DR_IN, DT_AUDIO, "0", "", 0x200,
                              "Input signal", &input_ptr));
    plugs.Add(InterfaceObject(&response, M::Short, "Response", DR_IN, DT_ENUM, "0", "Decibel, Linear", 0, "",
                              nullptr));
    plugs.Add(InterfaceObject(&midi_in_, M::MidiInput, "MIDI In", DR_IN, DT_MIDI, "0", "", 0x100, "", nullptr));
    plugs.Add(InterfaceObject(&midi_out_, M::MidiOutput, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0x100, "", nullptr));
}

// ---------------------------------------------------------------------------
// Volt Meter

ug_volt_meter::ug_volt_meter() { flags |= UGF_POLY_INPUT_OK | UGF_NO_POLY_MARKING; }

ug_base* ug_volt_meter::CreateObject() { return new ug_volt_meter(); }
ug_base* ug_volt_meter::Create() { return new ug_volt_meter(); }

void ug_volt_meter::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal in", DR_IN, DT_AUDIO, "0", "", 0x200,
                              "Input signal", &input_ptr));
    plugs.Add(InterfaceObject(&mode, M::Short, "Mode", DR_PARAMETER, DT_ENUM, "0", "DC,AC RMS", 0,
                              "Choose between DC Average Voltage, or AC RMS Voltage Readout", nullptr));
    plugs.Add(InterfaceObject(&update_rate, M::Short, "Update Rate", DR_PARAMETER, DT_ENUM, "0", "Regular=2, Fast=5",
                              0, "Chooses how often the display is updated", nullptr));
    plugs.Add(InterfaceObject(&midi_in_, M::MidiInput, "MIDI In", DR_IN, DT_MIDI, "0", "", 0x100, "", nullptr));
    plugs.Add(InterfaceObject(&midi_out_, M::MidiOutput, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0x100, "", nullptr));
}

void ug_volt_meter::SelectRoutine() {
    sampling_routine = mode == MODE_AC_RMS ? static_cast<ug_func>(&ug_volt_meter::RmsRoutine)
                                           : static_cast<ug_func>(&ug_volt_meter::DcRoutine);
    SetRoutine(sampling_routine);
}

// At 44100 the rates 2 and 5 give 22050 and 8820 samples. The corrected rate is stored back, so
// later divisions by update_rate cannot meet a 0.
int32_t ug_volt_meter::ReportInterval() {
    // A rate that no list offers (0 or below) counts as "Regular".
    if (update_rate <= 0) update_rate = 2;
    return std::max(1, TruncatedRate(SampleRate()) / update_rate);
}

int32_t ug_volt_meter::Open() {
    const int32_t status = ug_base::Open();
    SelectRoutine();
    display_value.store(-1.0f, std::memory_order_relaxed);
    ScheduleCall(clock, &ug_volt_meter::Report);
    reporting = true;
    return status;
}

void ug_volt_meter::OnPlugStateChange(int32_t time, connector* c, state_type state) {
    Resume();
    if (c == nullptr) return;
    // A new mode swaps the routine whatever the plug state and then falls through to restart the
    // reports, so the display follows even when the input is still.
    if (c->to == GetPlug(PN_MODE)) {
        SelectRoutine();
    } else if (state <= ST_STOP) {
        return;
    }
    SetRoutine(sampling_routine);
    if (!reporting) {
        reporting = true;
        if (update_rate <= 0) update_rate = 2;
        // A report one update period from now (the period in whole samples,
        // added to the clock without rounding it through a float).
        const float fs = SampleRate() >= 1.0f ? SampleRate() : 44100.0f;
        const float period = std::min(fs / static_cast<float>(update_rate), 2.0e9f);
        ScheduleCall(AddSampleTime(time, static_cast<int32_t>(period)), &ug_volt_meter::Report);
    }
    stop = false;
}

template <bool Squared>
void ug_volt_meter::Accumulate(int start, int count) {
    if (input_ptr == nullptr) return;
    const float* in = input_ptr + start;
    float avg = average;
    for (int done = 0; done < count;) {
        // Longer blocks are cut into steps: 2500 samples run as 1000, 1000 and 500, so the weight
        // of the old average never turns negative.
        const int n = std::min(kAverageStep, count - done);
        float s = 0.0f;
        for (int i = 0; i < n; ++i) s += Squared ? in[done + i] * in[done + i] : in[done + i];
        // With avg at 0, 64 samples of 0.5 sum to 32 and give 0.032. A full step of 1000 gives the
        // old average weight 0 and leaves the plain mean of those samples.
        avg = (s + static_cast<float>(kAverageStep - n) * avg) * 0.001f;
        done += n;
    }
    average = avg;
}

void ug_volt_meter::DcRoutine(int start, int count) { Accumulate<false>(start, count); }

void ug_volt_meter::RmsRoutine(int start, int count) { Accumulate<true>(start, count); }

void ug_volt_meter::Report() {
    const int32_t interval = ReportInterval();
    bool changed = false;
    const float display = GetDisplayValue();
    if (average != display) {
        // A not-a-number average is shown once. The next report finds display and average both
        // non-finite and clears the average, which could not recover by itself because even a
        // weight of 0 times not-a-number stays not-a-number.
        if (std::isfinite(display) || std::isfinite(average)) {
            display_value.store(average, std::memory_order_relaxed);
            if (handle > 0) RequestGuiRefresh();
            changed = true;
        } else {
            average = 0.0f;  // restarts from silence
        }
    }
    // Both conditions are needed: after the input stops, the average still drifts towards its
    // final value, and the reports have to follow it until two in a row agree.
    if (stop && !changed) {
        SetRoutine(&ug_base::SleepRoutine);
        reporting = false;
    } else {
        SetRoutine(sampling_routine);
        ScheduleCall(AddSampleTime(clock, interval), &ug_volt_meter::Report);
    }
    if (!InputRunning(this, PN_SIGNAL_IN)) stop = true;
}
