// The envelope tests' layer on the module rig: the source drives every audio
// input of one envelope (from the plug defaults, values in volts), can cut
// the envelope's note at exact samples, and a recorder keeps the envelope's
// output by sample time together with the output states it announced.
#pragma once

#include "modules/dsp/ug_env_base.h"
#include "platform/c_locale.h"
#include "tests/modules/dsp/module_rig.h"

#include <cstdint>
#include <vector>

namespace env_rig {

using module_rig::Recorder;
using module_rig::Signal;

// One engine with a scripted source, an envelope of type Env fed by it on
// all its audio inputs (at their default values until set), and a recorder
// of its "Signal Out". The source has one output per plug of the envelope,
// numbered as the envelope's plugs (outputs for other plugs exist but stay
// unconnected).
template <class Env>
struct Rig : module_rig::ModuleRig<Env> {
    using Base = module_rig::ModuleRig<Env>;

    explicit Rig(float sample_rate = 44100.0f, int32_t host_block = 512)
        : Base({AudioOutput()}, sample_rate, host_block), recorder(*this->recorders[0]) {
        InterfaceObjectArray d;
        env.DescribePlugs(d);
        for (int32_t i = 0; i < d.GetSize(); ++i) {
            const InterfaceObject& p = d[i];
            const bool input = p.GetDatatype() == DT_AUDIO && p.GetDirection() == DR_IN;
            this->AddInput(DT_AUDIO, input ? i : -1,
                           input ? static_cast<float>(CAtof(p.GetDefaultValue().GetString()) * 0.1) : 0.0f);
        }
    }
    // Values in volts.
    void SetStatic(int input, double volts) { Base::SetStatic(input, V(volts)); }
    void ChangeStatic(int32_t time, int input, double volts) { Base::ChangeStatic(time, input, V(volts)); }
    // The note cut of the voice allocator, on the envelope at this sample.
    void CutAt(int32_t time) {
        this->ActAt(time, [this](int32_t t) { env.PostEvent(t, UET_NOTE_CUT, 0, 0, nullptr, true); });
    }

    float Out(int32_t t) const { return recorder.samples[static_cast<size_t>(t)]; }
    // The last state announced at or before time t.
    state_type StateAt(int32_t t) const { return this->AnnouncedAt(t); }

    static float V(double volts) { return static_cast<float>(volts * 0.1); }

    Env& env = this->Module();
    Recorder& recorder;

private:
    // The plug number of the envelope's audio output.
    static int32_t AudioOutput() {
        Env probe;
        InterfaceObjectArray d;
        probe.DescribePlugs(d);
        int32_t output = -1;
        for (int32_t i = 0; i < d.GetSize(); ++i)
            if (d[i].GetDatatype() == DT_AUDIO && d[i].GetDirection() == DR_OUT) output = i;
        return output;
    }
};

}  // namespace env_rig
