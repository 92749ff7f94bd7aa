// The "ADSR" module and the envelopes' factory lookup.
#include "modules/dsp/ug_adsr.h"

#include "modules/dsp/ug_env_8_stage.h"

#include <cstring>

ug_adsr::ug_adsr() {
    // The segment engine in the base classes is shared, so these three values tell it this
    // envelope's layout. They must agree with the rows filled in Open: three segments, holding at
    // the decay and finishing with the release.
    sustain_segment = SEG_DECAY;
    end_segment = SEG_RELEASE;
    segment_count = 3;
}

ug_adsr::~ug_adsr() = default;

// Static, so that its address can stand in the factory table below; Create is the virtual way to
// the same result from an existing object.
ug_base* ug_adsr::CreateObject() { return new ug_adsr(); }
ug_base* ug_adsr::Create() { return new ug_adsr(); }

void ug_adsr::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    // The order of these rows gives the plug numbers, so it must match the PN_ enum that Open uses
    // with GetPlug.
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Gate", DR_IN, DT_AUDIO, "1", "", 1,
                              "Triggers the Attack phase when greater then 0 V ", &gate_in));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Attack", DR_IN, DT_AUDIO, "0", "", 1,
                              "Controls the rate of the attack, 0 V is quickest, 10 V slowest", &attack_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Decay", DR_IN, DT_AUDIO, "5", "", 1, "The Decay rate",
                              &decay_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Sustain", DR_IN, DT_AUDIO, "7", "", 1,
                              "The 'hold' level, while the gate is high (key is down)", &sustain_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Release", DR_IN, DT_AUDIO, "4", "", 1,
                              "The Release rate", &release_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Overall Level", DR_IN, DT_AUDIO, "10", "", 1,
                              "Controls the overall output level.  Handy for adding Velocity sensitivity",
                              &overall_level_in));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal Out", DR_OUT, DT_AUDIO, "0", "", 0, "",
                              &signal_out));
}

int32_t ug_adsr::Open() {
    // Each row gives the rate plug, the level plug if there is one, the addresses of their sample
    // pointers and a fixed level. Attack has no level plug and aims at 1.0, which is 10 V; decay
    // takes its level from "Sustain". The rows are filled before the base Open runs.
    segments[SEG_ATTACK] = {GetPlug(PN_ATTACK), nullptr, &attack_ptr, nullptr, 1.0f};
    segments[SEG_DECAY] = {GetPlug(PN_DECAY), GetPlug(PN_SUSTAIN), &decay_ptr, &sustain_ptr, 0.0f};
    segments[SEG_RELEASE] = {GetPlug(PN_RELEASE), nullptr, &release_ptr, nullptr, 0.0f};
    return ug_envelope_base::Open();
}

// ---------------------------------------------------------------------------

namespace {

struct EnvelopeFactoryRow {
    const char* id;
    DspFactory dsp;
};

const EnvelopeFactoryRow kEnvelopeFactories[] = {
    {"ADSR", &ug_adsr::CreateObject},
    {"8 Stage Env", &ug_8_stage::CreateObject},
};

}  // namespace

void LookUpEnvelopeFactories(const char* id, DocumentFactory*, DspFactory* dsp) {
    if (id == nullptr || dsp == nullptr) return;
    // An entry already found, here or by an earlier lookup, is kept.
    for (const EnvelopeFactoryRow& row : kEnvelopeFactories)
        if (std::strcmp(row.id, id) == 0 && *dsp == nullptr) *dsp = row.dsp;
}
