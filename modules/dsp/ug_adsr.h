// "ADSR" (ug_adsr): the attack, decay, sustain, release envelope. A rising
// "Gate" starts the attack (to 10 V at the "Attack" rate); the decay falls
// to "Sustain" at the "Decay" rate and holds there while the gate is high;
// a falling gate starts the release (to 0 at the "Release" rate). Rates: 0 V
// is the quickest (a full-scale change in about 9.8 ms), 10 V the slowest
// (about 10 s). The output is the envelope times "Overall Level" (10 V =
// unity). Built on the segment engine of ug_env_base.h.
//
// Audio thread only, except Open (graph build, engine stopped) and the
// factory lookup (user-interface thread, before the module database's first
// use).
#pragma once

#include "docmodel/interface_object.h"
#include "modules/dsp/ug_env_base.h"

#include <cstdint>

class ug_adsr : public ug_envelope {
public:
    // Plug numbers (their order in DescribePlugs).
    enum : int32_t {
        PN_GATE = 0,
        PN_ATTACK = 1,
        PN_DECAY = 2,
        PN_SUSTAIN = 3,
        PN_RELEASE = 4,
        PN_OVERALL_LEVEL = 5,
        PN_SIGNAL_OUT = 6,
    };
    // Segments: attack, decay (the sustain segment), release (the end).
    enum : int16_t {
        SEG_ATTACK = 0,
        SEG_DECAY = 1,
        SEG_RELEASE = 2,
    };

    ug_adsr();
    ~ug_adsr() override;

    // The factory registered for "ADSR".
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // Binds the segments to their plugs, then opens the envelope.
    int32_t Open() override;

    // ---- plug variables ----
    float* gate_in = nullptr;
    float* attack_ptr = nullptr;
    float* decay_ptr = nullptr;
    float* sustain_ptr = nullptr;
    float* release_ptr = nullptr;
    float* overall_level_in = nullptr;
    float* signal_out = nullptr;
};

// Fills *dsp, when it is still null, with the DSP factory of "ADSR" or
// "8 Stage Env" (neither has a document class of its own). A lookup for
// AddModuleFactoryLookup.
void LookUpEnvelopeFactories(const char* id, DocumentFactory* document, DspFactory* dsp);
