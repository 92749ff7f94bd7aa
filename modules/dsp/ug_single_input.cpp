/*
 * Ties the block routine to the state of the input plug: OnPlugStateChange hands the state on to
 * the output and picks a routine, and StaticRoutine goes through RunRoutine, so both share its
 * test of the pointers.
 */
#include "modules/dsp/ug_single_input.h"

void ug_single_input::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal in", DR_IN, DT_AUDIO, "0", "", 0x1, "",
                              &input_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal Out", DR_OUT, DT_AUDIO, "", "", 0, "",
                              &output_ptr));
}

int32_t ug_single_input::Open() {
    SetRoutine(&ug_single_input::RunRoutine);
    return ug_base::Open();
}

void ug_single_input::OnPlugStateChange(int32_t time, connector* c, state_type state) {
    Resume();
    if (c == nullptr || c->to != GetPlug(PN_SIGNAL_IN)) return;
    if (UPlug* out = GetPlug(PN_SIGNAL_OUT)) out->SetState(time, state);
    if (state == ST_RUN) {
        SetRoutine(&ug_single_input::RunRoutine);
    } else {
        // Restarts the count that StaticRoutine lowers; a count left at zero or below would put
        // the module to sleep after a single call.
        ResetStaticCountdown();
        SetRoutine(&ug_single_input::StaticRoutine);
    }
}

void ug_single_input::RunRoutine(int start, int count) {
    if (input_ptr == nullptr || output_ptr == nullptr) return;
    ProcessSamples(start, count);
}

void ug_single_input::StaticRoutine(int start, int count) {
    RunRoutine(start, count);
    static_countdown -= count;
    if (static_countdown <= 0) SetRoutine(&ug_base::SleepRoutine);
}
