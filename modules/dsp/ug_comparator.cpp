/*
 * Turns audio signals into two-level outputs: one module compares two inputs, the other answers a
 * rising edge with a pulse of set length. In both, a plug state change picks the routine that then
 * fills the output run by run, and a still module counts down to sleep. The pulse module splits
 * each run where the pulse ends or the input crosses a threshold, so that each piece has one
 * output value. Its clock moves along with the pieces, and the trigger and pulse end read it to
 * find their sample. A pulse can be started by a state change or by the scan, and ended by the
 * routine or by a scheduled call.
 */
#include "modules/dsp/ug_comparator.h"

#include "docmodel/module_info.h"
#include "engine/uplug.h"
#include "modules/dsp/gate.h"
#include "modules/dsp/sample_time.h"

#include <algorithm>
#include <cstring>

void LookUpComparatorFactories(const char* id, DocumentFactory*, DspFactory* dsp) {
    if (id == nullptr || dsp == nullptr || *dsp != nullptr) return;
    if (std::strcmp(id, "Comparator") == 0) *dsp = &ug_comparator::CreateObject;
    if (std::strcmp(id, "Monostable") == 0) *dsp = &ug_monostable::CreateObject;
}

// ===========================================================================
// ug_comparator

ug_comparator::ug_comparator() { SetRoutine(&ug_comparator::StaticRoutine); }

ug_base* ug_comparator::CreateObject() { return new ug_comparator; }

ug_base* ug_comparator::Create() { return new ug_comparator; }

void ug_comparator::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Input A", DR_IN, DT_AUDIO, "8", "", 0x1,
                              "The 2 inputs are compared.  The output goes either high or low depending", &input_a));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Input B", DR_IN, DT_AUDIO, "8", "", 0x1, "", &input_b));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Output", DR_OUT, DT_AUDIO, "0", "", 0, "", &output));
    plugs.Add(InterfaceObject(&high_value, M::Double, "Hi Out Val", DR_PARAMETER, DT_DOUBLE, "5", "", 0, "", nullptr));
    plugs.Add(InterfaceObject(&low_value, M::Double, "Lo Out Val", DR_PARAMETER, DT_DOUBLE, "-5", "", 0, "", nullptr));
}

int32_t ug_comparator::Open() {
    const int32_t status = ug_base::Open();
    silence_.Prepare(GetBlockSize());
    silence_.Cover(input_a);
    silence_.Cover(input_b);
    silence_.CoverOutput(output);
    return status;
}

void ug_comparator::BothRunningRoutine(int start, int count) {
    // The two values are in volts and samples are in tenths of that, so 5 V is written as 0.5.
    // Scaling once per run picks up a changed parameter at the next run.
    const auto h = static_cast<float>(high_value * 0.1);
    const auto l = static_cast<float>(low_value * 0.1);
    const float* a = input_a + start;
    const float* b = input_b + start;
    float* out = output + start;
    for (int k = 0; k < count; ++k) out[k] = a[k] > b[k] ? h : l;
}

void ug_comparator::BStaticRoutine(int start, int count) {
    const auto h = static_cast<float>(high_value * 0.1);
    const auto l = static_cast<float>(low_value * 0.1);
    const float* a = input_a + start;
    // Input B is still, so its first sample serves the whole run; AStaticRoutine does the same
    // with A.
    const float b = input_b[start];
    float* out = output + start;
    for (int k = 0; k < count; ++k) out[k] = a[k] > b ? h : l;
}

void ug_comparator::AStaticRoutine(int start, int count) {
    const auto h = static_cast<float>(high_value * 0.1);
    const auto l = static_cast<float>(low_value * 0.1);
    const float a = input_a[start];
    const float* b = input_b + start;
    float* out = output + start;
    for (int k = 0; k < count; ++k) out[k] = a > b[k] ? h : l;
}

void ug_comparator::StaticRoutine(int start, int count) {
    // Equal inputs give the low value, as in the running routines.
    const auto v = static_cast<float>((input_a[start] > input_b[start] ? high_value : low_value) * 0.1);
    std::fill(output + start, output + start + count, v);
    static_countdown -= count;
    if (static_countdown <= 0) SetRoutine(&ug_base::SleepRoutine);
}

void ug_comparator::OnPlugStateChange(int32_t time, connector*, state_type) {
    const UPlug* a = GetPlug(PN_INPUT_A);
    const UPlug* b = GetPlug(PN_INPUT_B);
    const state_type sa = a != nullptr ? a->GetState() : ST_STOP;
    const state_type sb = b != nullptr ? b->GetState() : ST_STOP;
    state_type s = std::max(sa, sb);
    if (s == ST_RUN) {
        // At least one input runs here, so if A does not, B must, and the remaining tests need
        // look only at B.
        if (sa != ST_RUN) {
            SetRoutine(&ug_comparator::AStaticRoutine);
        } else if (sb != ST_RUN) {
            SetRoutine(&ug_comparator::BStaticRoutine);
        } else {
            SetRoutine(&ug_comparator::BothRunningRoutine);
        }
    } else {
        SetRoutine(&ug_comparator::StaticRoutine);
        ResetStaticCountdown();
        // A new "Hi Out Val" or "Lo Out Val" changes a still output too.
        s = ST_STATIC;
    }
    if (UPlug* out = GetPlug(PN_OUTPUT)) out->SetState(time, s);
}

// ===========================================================================
// ug_monostable

ug_monostable::ug_monostable() { SetRoutine(&ug_monostable::ProcessRoutine); }

ug_base* ug_monostable::CreateObject() { return new ug_monostable; }

ug_base* ug_monostable::Create() { return new ug_monostable; }

void ug_monostable::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal in", DR_IN, DT_AUDIO, "0", "", 0x1, "", &input));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Pulse Length", DR_IN, DT_AUDIO, "0.1", "", 0x1,
                              "10 Volt = 1 Second", &pulse_length));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal Out", DR_OUT, DT_AUDIO, "", "", 0, "", &output));
}

int32_t ug_monostable::Open() {
    const int32_t status = ug_base::Open();
    silence_.Prepare(GetBlockSize());
    silence_.Cover(input);
    silence_.Cover(pulse_length);
    silence_.CoverOutput(output);
    return status;
}

void ug_monostable::OnPlugStateChange(int32_t, connector* c, state_type state) {
    // Comes before the plug test, so a change on either input resumes the module, though only
    // "Signal in" goes further.
    Resume();
    if (c == nullptr || c->to != GetPlug(PN_SIGNAL_IN)) return;
    input_state = state;
    // While the input runs, ProcessRoutine finds the edges itself. A still input changes by a step
    // at this moment, so it is checked once, here.
    if (state == ST_RUN) {
        SetRoutine(&ug_monostable::ProcessRoutine);
    } else {
        Trigger();
    }
}

void ug_monostable::Trigger() {
    // The position follows from the clock, so the clock must stand on the sample to be tested;
    // Scan moves it there before calling.
    const int32_t pos = GetBlockPosition();
    if (!UpdateGateState(input[pos], input_level)) return;
    // Leaves on a falling edge or while a pulse is running. The new input level has been stored by
    // then, so the next rising edge is still seen.
    if (!input_level || output_value != 0.0f) return;
    output_value = 0.5f;
    SetRoutine(&ug_monostable::ProcessRoutine);
    ResetStaticCountdown();
    if (UPlug* out = GetPlug(PN_SIGNAL_OUT)) out->SetState(clock, ST_STATIC);
    float n = pulse_length[pos] * SampleRate();
    if (!(n >= 1.0f)) n = 1.0f;  // also a length that is not a number
    // The limit is applied before the conversion, since converting a float too large for the
    // integer type is undefined. At 2^30 the count also stays positive as a signed number in the
    // block size test below.
    n = std::min(n, kLongestPulse);
    const auto samples = static_cast<uint32_t>(n);
    // Unsigned, so the sum may wrap with the clock. With 5 V (0.5) at 48000 Hz and the clock at
    // 1000, the pulse takes 24000 samples and ends at 25000.
    pulse_end = static_cast<uint32_t>(clock) + samples;
    // A pulse that fits in a block gets no scheduled call and is ended by ProcessRoutine.
    if (static_cast<int32_t>(samples) > GetBlockSize())
        ScheduleCall(static_cast<int32_t>(pulse_end), &ug_monostable::EndPulse);
}

void ug_monostable::EndPulse() {
    // The pulse may already have ended inside a run (a call scheduled for a
    // pulse that the routine ended first finds nothing to do).
    if (pulse_end == kNoPulse) return;
    output_value = 0.0f;
    pulse_end = kNoPulse;
    // The routine and countdown start afresh so that the zero level is written out before the
    // module sleeps again.
    SetRoutine(&ug_monostable::ProcessRoutine);
    ResetStaticCountdown();
    if (UPlug* out = GetPlug(PN_SIGNAL_OUT)) out->SetState(clock, ST_STATIC);
}

void ug_monostable::ProcessRoutine(int start, int count) {
    // The pieces below advance the clock so that edges and pulse ends get their exact time; the
    // caller must find it as it was.
    const int32_t saved = clock;
    int pos = start;
    int left = count;
    while (left > 0 && routine == static_cast<ug_func>(&ug_monostable::ProcessRoutine)) {
        // Unsigned subtraction gives the distance even across the wrap: an end of 5 with the clock
        // at 2^32 - 5 gives 10.
        const uint32_t to_end = pulse_end - static_cast<uint32_t>(clock);
        if (pulse_end != kNoPulse && to_end == 0) {
            EndPulse();
            continue;
        }
        // Cuts the run at the pulse end. With 64 samples left and the end 10 away, 10 are written
        // at 0.5, EndPulse runs, and the other 54 are written at 0 if no new edge comes.
        const int piece = (pulse_end != kNoPulse && to_end < static_cast<uint32_t>(left)) ? static_cast<int>(to_end)
                                                                                            : left;
        // May return 0 when the first sample is a crossing. The loop still moves on, because
        // Trigger has flipped the input level and the next scan passes that sample. This relies on
        // both using the same thresholds.
        const int written = Scan(pos, piece);
        pos += written;
        left -= written;
    }
    clock = saved;
}

int ug_monostable::Scan(int start, int count) {
    const float* in = input + start;
    int k = 0;
    // The tests are negated so that a sample that is not a number does not count as a crossing.
    if (input_level) {
        while (k < count && !(in[k] < kGateLowThreshold)) ++k;
    } else {
        while (k < count && !(in[k] > kGateHighThreshold)) ++k;
    }
    std::fill(output + start, output + start + k, output_value);
    // Moved on before Trigger is called, which reads the input at the clock's position.
    clock = AddSampleTime(clock, k);
    if (input_state < ST_RUN) {
        static_countdown -= k;
        if (static_countdown <= 0) SetRoutine(&ug_base::SleepRoutine);
    }
    if (k < count) {
        // The crossing sample is written by the next piece, with the value
        // the trigger leaves.
        Trigger();
        if (routine != static_cast<ug_func>(&ug_monostable::ProcessRoutine)) {
            // Asleep before the crossing: nothing more to write.
            return count;
        }
    }
    return k;
}
