/*
 * Follows the level of an audio input sample by sample and reports it at a much slower rate.
 * SetCoefficients picks the measuring routine, which keeps a smoothed level in state_; the Update
 * call reads that level, hands a changed value to the subclass's Report and schedules the next
 * Update. Once the input no longer runs and the value has settled, this chain of calls ends and
 * the module sleeps. A later state change of the input starts it again, with update_scheduled_
 * preventing a second chain beside a live one.
 */
#include "engine/ug_level_modules.h"

#include "engine/denormal.h"

#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;

}  // namespace

ug_level_base::ug_level_base() {
    flags |= UGF_POLY_INPUT_OK | UGF_NO_POLY_MARKING;
    SetRoutine(&ug_base::SleepRoutine);
}

// The factor by which a distance shrinks per sample, so that it falls to 1/e (about 37 %) after t
// seconds. At 44100 Hz and 0.1 s it is exp(-1/4410), about 0.99977. Both arguments must be above
// zero; an instant response is set as a plain 0 instead.
float ug_level_base::Coefficient(float fs, float t) {
    return static_cast<float>(std::exp(-1.0 / (double(fs) * double(t))));
}

void ug_level_base::SetCoefficients() {
    const float fs = SampleRate() > 0.0f ? SampleRate() : 44100.0f;
    switch (response_) {
        case 0:  // VU
            attack_ = Coefficient(fs, 0.1f);
            release_ = Coefficient(fs, 0.1f);
            measure_ = static_cast<ug_func>(&ug_level_base::MeasureRms);
            break;
        case 1:  // PPM
            attack_ = Coefficient(fs, 0.017f);
            release_ = Coefficient(fs, 0.65f);
            measure_ = static_cast<ug_func>(&ug_level_base::MeasureRms);
            break;
        case 2:  // Peak
        case 3:  // HeadRoom
            // With a factor of 0 nothing remains of the distance on a rise, so the level jumps to
            // a new peak at once and only the fall is smoothed.
            attack_ = 0.0f;
            release_ = Coefficient(fs, 0.03f);
            measure_ = static_cast<ug_func>(&ug_level_base::MeasurePeak);
            break;
        case 5:  // DC Average
            attack_ = Coefficient(fs, volts_to_float_ ? 0.1f : 0.017f);
            // MeasureAverage smooths with this factor alone, in both directions.
            release_ = Coefficient(fs, volts_to_float_ ? 0.1f : 0.65f);
            measure_ = static_cast<ug_func>(&ug_level_base::MeasureAverage);
            break;
        case 6:  // Volts RMS
            attack_ = Coefficient(fs, 0.1f);
            release_ = Coefficient(fs, 0.1f);
            measure_ = static_cast<ug_func>(&ug_level_base::MeasureRms);
            break;
        default:  // 4 DC (Fast), and values no list offers
            attack_ = 0.0f;
            release_ = Coefficient(fs, 0.03f);
            // Nothing is measured per sample: Update reads the input's current value itself.
            measure_ = &ug_base::DoNothing;
            break;
    }
}

void ug_level_base::SetUpdatePeriod() {
    const float fs = SampleRate() > 0.0f ? SampleRate() : 44100.0f;
    // The 0.03 keeps a rate of 0 from dividing by zero; it gives about 1.47 million samples at
    // 44100 Hz, some 33 seconds. A rate of 10 gives 44100 / 10.03, cut to 4396 samples.
    double period = double(fs) / (double(update_rate_) + 0.03);
    // A rate below zero would give a period into the past, which would repeat
    // the update at the same sample for ever: at least one sample.
    if (!(period >= 1.0)) period = 1.0;
    // Limited before the cast, because converting a double beyond the int32_t range is undefined.
    if (period > 2147483647.0) period = 2147483647.0;
    update_period_ = static_cast<int32_t>(period);
}

int32_t ug_level_base::Open() {
    SetCoefficients();
    SetUpdatePeriod();
    const float fs = SampleRate() > 0.0f ? SampleRate() : 44100.0f;
    // One-pole low-pass at 100 Hz for the squared signal in MeasureRms, about 0.986 at 44100 Hz.
    power_coefficient_ = static_cast<float>(std::exp(-kTwoPi * 100.0 / double(fs)));
    // Far from any usual level, so that the first Update sees a change and reports.
    last_.store(-1000.0f, std::memory_order_relaxed);
    stop_ = true;
    // Set ahead of the ScheduleCall below, so that an input change arriving before the first
    // Update does not schedule another.
    update_scheduled_ = true;
    const int32_t status = ug_base::Open();
    SetRoutine(measure_);
    ScheduleCall(clock, &ug_level_base::Update);
    return status;
}

void ug_level_base::OnPlugStateChange(int32_t time, connector* c, state_type state) {
    if (c == nullptr) return;
    UPlug* to = c->to;
    if (to == GetPlug(pn_response_)) {
        SetCoefficients();
        if (update_scheduled_) SetRoutine(measure_);
    } else if (to == GetPlug(pn_update_rate_)) {
        SetUpdatePeriod();
    } else if (to == GetPlug(pn_input_)) {
        if (state == ST_STATIC || state == ST_RUN) {
            SetRoutine(measure_);
            if (!update_scheduled_) {
                // The first look comes a whole period later, which gives the measuring routine
                // samples to work on.
                ScheduleCall(time + update_period_, &ug_level_base::Update);
                update_scheduled_ = true;
            }
            // Withdraws a pending stop, so the next Update schedules at least one more.
            stop_ = false;
        }
    }
}

void ug_level_base::Update() {
    UPlug* in = GetPlug(pn_input_);
    float value = state_;
    // Headroom is what is left below full scale: a level of 0.25 gives 0.75. With volts_to_float_
    // the plain level is passed on, since that Report turns the sign of the decibels instead.
    if (response_ == 3 && !volts_to_float_) value = 1.0f - state_;
    if (response_ == 4 || measure_ == static_cast<ug_func>(&ug_base::DoNothing))
        value = in != nullptr ? in->GetValueAtPosition() : 0.0f;

    // Changes below 1e-8 count as settled. A value that is not a number fails this test too and is
    // not reported.
    if (std::fabs(last_.load(std::memory_order_relaxed) - value) >= 1e-8f) {
        last_.store(value, std::memory_order_relaxed);
        stop_ = false;
        Report(value);
    }
    if (stop_) {
        update_scheduled_ = false;
        SetRoutine(&ug_base::SleepRoutine);
    } else {
        ScheduleCall(clock + update_period_, &ug_level_base::Update);
    }
    // Set after the decision above, so it takes effect only in the next call. A level still
    // falling after the input stopped clears it again each time, and the chain ends at the first
    // Update that finds no change.
    if (in == nullptr || in->GetState() != ST_RUN) stop_ = true;
}

void ug_level_base::MeasureRms(int start, int count) {
    if (input_ == nullptr) return;  // an input without a source block
    const float* x = input_ + start;
    const float k = power_coefficient_;
    float power = power_;
    float state = state_;
    for (int i = 0; i < count; ++i) {
        const float x2 = x[i] * x[i];
        // Smooths the square first, so that the root below follows the mean power and not the
        // single samples. Flushing keeps a fading tail out of the very small denormal numbers,
        // which many processors handle slowly.
        power = FlushDenormal(x2 + k * (power - x2));
        const float r = std::sqrt(power);
        // Negative when the level has risen, which selects the attack factor. Falling from 0.5
        // towards 0.3 with a release factor of 0.9, d is 0.2, becomes 0.18, and the new state is
        // 0.48.
        float d = state - r;
        d *= d < 0.0f ? attack_ : release_;
        state = FlushDenormal(r + d);
    }
    // Written back so that the next call goes on where this one ended, however the block is split.
    power_ = power;
    state_ = state;
}

void ug_level_base::MeasurePeak(int start, int count) {
    if (input_ == nullptr) return;  // an input without a source block
    const float* x = input_ + start;
    float state = state_;
    for (int i = 0; i < count; ++i) {
        const float a = std::fabs(x[i]);
        float d = state - a;
        d *= d < 0.0f ? attack_ : release_;
        state = FlushDenormal(a + d);
    }
    state_ = state;
}

void ug_level_base::MeasureAverage(int start, int count) {
    if (input_ == nullptr) return;  // an input without a source block
    const float* x = input_ + start;
    float state = state_;
    // Keeps the sign, so the two halves of a symmetrical wave cancel and the steady offset
    // remains.
    for (int i = 0; i < count; ++i) state = FlushDenormal(x[i] + release_ * (state - x[i]));
    state_ = state;
}

// ---------------------------------------------------------------------------
// "Patch Parameter - Level Out"

ug_param_float_out::ug_param_float_out() {
    // The base class finds its plugs only through these numbers, so each subclass sets them in its
    // constructor.
    pn_input_ = PN_SIGNAL_IN;
    pn_response_ = PN_RESPONSE;
    pn_update_rate_ = PN_UPDATE_RATE;
}

ug_base* ug_param_float_out::CreateObject() { return new ug_param_float_out(); }
ug_base* ug_param_float_out::Create() { return new ug_param_float_out(); }

void ug_param_float_out::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal in", DR_IN, DT_AUDIO, "0", "", 0x200,
                              "Input signal", &input_));
    plugs.Add(InterfaceObject(&midi_in_, M::MidiInput, "MIDI In", DR_IN, DT_MIDI, "0", "", 0x100, "", nullptr));
    plugs.Add(InterfaceObject(&midi_out_, M::MidiOutput, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0x100, "", nullptr));
    // The default counts from 0 and so selects "DC (Fast)". The position in the list is the number
    // SetCoefficients switches on, so entries must keep their order.
    plugs.Add(InterfaceObject(&response_, M::Short, "Response", DR_PARAMETER, DT_ENUM, "4",
                              "VU,PPM,Peak,HeadRoom, DC (Fast), DC Average", 0, "", nullptr));
    // These entries carry explicit values, so the variable holds the rate in Hz itself.
    plugs.Add(InterfaceObject(&update_rate_, M::Short, "Update Rate", DR_PARAMETER, DT_ENUM, "10",
                              "1 Hz=1,5 Hz=5,10 Hz=10,20 Hz=20,40 Hz=40", 0, "", nullptr));
}

void ug_param_float_out::Report(float) {
    // Only a module whose panel side has a message handle can be refreshed:
    // a "refr" to an engine-private handle (negative) finds no receiver, and
    // the panel's drain would drop every message queued after it.
    if (handle > 0) RequestGuiRefresh();
}

// ---------------------------------------------------------------------------
// "VoltsToFloat"

ug_volts_to_float::ug_volts_to_float() {
    pn_input_ = PN_VOLTS_IN;
    pn_response_ = PN_RESPONSE;
    pn_update_rate_ = PN_UPDATE_RATE;
    volts_to_float_ = true;
}

ug_base* ug_volts_to_float::CreateObject() { return new ug_volts_to_float(); }
ug_base* ug_volts_to_float::Create() { return new ug_volts_to_float(); }

void ug_volts_to_float::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Volts In", DR_IN, DT_AUDIO, "",
                              "None,Fast (4 samp),Smooth (30ms)", 0x200, "", &input_));
    plugs.Add(InterfaceObject(&response_, M::Short, "Response", DR_IN, DT_ENUM, "4",
                              "dB VU,dB PPM,dB Peak,dB HeadRoom, Volts DC (Fast), Volts DC Average, Volts RMS", 0, "",
                              nullptr));
    plugs.Add(InterfaceObject(&update_rate_, M::Short, "Update Rate", DR_IN, DT_ENUM, "10",
                              "1 Hz=1,5 Hz=5,10 Hz=10,20 Hz=20,40 Hz=40", 0, "", nullptr));
    plugs.Add(InterfaceObject(&output_, M::Float, "Float Out", DR_OUT, DT_FLOAT, "", "", 0, "", nullptr));
}

void ug_volts_to_float::Report(float value) {
    if (response_ >= 0 && response_ <= 3) {
        // The floor keeps zero away from the logarithm and joins on smoothly, as 1e-8 is exactly
        // -160 dB.
        const float db = value < 1e-8f ? -160.0f : 20.0f * std::log10(value);
        // The 10 dB offset makes a level of 0.1 read -10 and 1.0 read +10; as headroom, 0.1 reads
        // 10.
        output_ = response_ == 3 ? -(db + 10.0f) : db + 10.0f;
    } else {
        // The remaining responses give volts, a sample of 0.5 being 5 V.
        output_ = value * 10.0f;
    }
    // The value is stored first, so that it is already in place when the change is announced.
    if (UPlug* out = GetPlug(PN_FLOAT_OUT)) out->SetState(clock, ST_STATIC);
}
