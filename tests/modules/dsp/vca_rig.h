// The VCA tests' layer on the module rig: the source drives "Signal",
// "Volume" and "Response Curve", and a recorder keeps the VCA's output by
// sample time together with every state the output announced.
#pragma once

#include "modules/dsp/ug_vca.h"
#include "tests/modules/dsp/module_rig.h"

#include <cstdint>
#include <vector>

namespace vca_rig {

using module_rig::Recorder;
using module_rig::Signal;

// Outputs of the source, in the VCA's input order.
enum Input : int {
    SIGNAL = 0,
    VOLUME,
    CURVE,
    INPUT_COUNT,
};

inline constexpr int32_t kVcaPlugOf[INPUT_COUNT] = {ug_vca::PN_SIGNAL, ug_vca::PN_VOLUME,
                                                    ug_vca::PN_RESPONSE_CURVE};

// One engine: the scripted source, one VCA and a recorder of its output.
struct Rig : module_rig::ModuleRig<ug_vca> {
    explicit Rig(int32_t host_block = 512, float sample_rate = 44100.0f)
        : ModuleRig({ug_vca::PN_OUTPUT}, sample_rate, host_block) {
        // The VCA's plug defaults: Signal 0 V, Volume 8 V, Exponential.
        AddInput(DT_AUDIO, kVcaPlugOf[SIGNAL], 0.0f);
        AddInput(DT_AUDIO, kVcaPlugOf[VOLUME], 0.8f);
        AddInput(DT_ENUM, kVcaPlugOf[CURVE], ug_vca::RC_EXPONENTIAL);
        // Only what the VCA announces is recorded.
        recorders[0]->keep_own_initial_events = false;
    }
    // What the output announced after the start (at time 0 the initial
    // values of the inputs arrive one by one, and each may be announced).
    std::vector<Recorder::Announcement> Later() const {
        std::vector<Recorder::Announcement> later;
        for (const auto& a : Announcements())
            if (a.time > 0) later.push_back(a);
        return later;
    }
    bool VcaAsleep() const { return Asleep(); }

    ug_vca& vca = Module();
};

}  // namespace vca_rig
