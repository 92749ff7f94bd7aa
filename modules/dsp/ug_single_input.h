// The base of the one-input modules of this library that follow a signal
// sample by sample: "Signal in" (plug 0) is read and "Signal Out" (plug 1)
// written by ProcessSamples. While the input runs, ProcessSamples runs every
// block; on any other input state the output takes that state, is computed
// for one more static countdown and the module sleeps.
//
// Audio thread.
#pragma once

#include "engine/ug_base.h"

#include <cstdint>

class ug_single_input : public ug_base {
public:
    enum : int32_t { PN_SIGNAL_IN = 0, PN_SIGNAL_OUT = 1 };

    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    // Output samples start .. start + count - 1 from the input samples at
    // the same offsets.
    virtual void ProcessSamples(int start, int count) = 0;

    // The routines that run ProcessSamples (the subclass's, whichever it is).
    void RunRoutine(int start, int count);
    void StaticRoutine(int start, int count);

    float* input_ptr = nullptr;
    float* output_ptr = nullptr;
};
