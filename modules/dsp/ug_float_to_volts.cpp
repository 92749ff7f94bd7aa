/*
 * Turns a float control value into a voltage signal, smoothing its changes. A change at the input
 * gives output a new target and starts OutputRoutine, which runs until output needs no more
 * processing; the module then sleeps until the next change.
 */
#include "modules/dsp/ug_float_to_volts.h"

#include "engine/uplug.h"
#include "engine/wq_audio_master.h"

ug_float_to_volts::ug_float_to_volts() { output.Init(SMART_LINEAR, 4); }

ug_base* ug_float_to_volts::CreateObject() { return new ug_float_to_volts; }

ug_base* ug_float_to_volts::Create() { return new ug_float_to_volts; }

void ug_float_to_volts::BindPlugVariable(int32_t pin_index, UPlug* plug) {
    if (plug == nullptr) return;
    if (pin_index == PN_SMOOTHING && plug->datatype == DT_ENUM) plug->data = &smoothing;
    if (pin_index == PN_FLOAT_IN && plug->datatype == DT_FLOAT) plug->data = &float_in;
}

// A change at time 0 jumps straight to its value. Slow smoothing takes 1/32 second, 1378 samples
// at 44100 Hz.
int32_t ug_float_to_volts::RampLength(int32_t time) const {
    if (time == 0 || smoothing == kSmoothNone) return 0;
    if (smoothing == kSmoothFast) return 4;
    const float rate = master != nullptr ? master->SampleRate() : 44100.0f;
    return static_cast<int32_t>(rate) / 32;
}

void ug_float_to_volts::OnPlugStateChange(int32_t time, connector* c, state_type state) {
    (void)state;
    if (c == nullptr || c->to != GetPlug(PN_FLOAT_IN)) return;
    output.SetValueRamped(time, float_in * 0.1f, RampLength(time));
    SetRoutine(&ug_float_to_volts::OutputRoutine);
}

int32_t ug_float_to_volts::Open() {
    const int32_t status = ug_base::Open();
    output.Attach(GetPlug(PN_VOLTS_OUT));
    SetRoutine(&ug_base::SleepRoutine);
    return status;
}

void ug_float_to_volts::Wake() {
    ug_base::Wake();
    output.ResetStaticCountdown();
}

void ug_float_to_volts::OutputRoutine(int start, int count) {
    // Process may clear this flag; if it stays true, nothing is left to write.
    bool active = true;
    output.Process(start, count, active);
    if (active) SetRoutine(&ug_base::SleepRoutine);
}
