// The obsolete modules of older patches: "Switch" (ug_obs_USwitch_v1),
// "Switch2" (ug_obs_USwitch2_v1) and "Button" (ug_obs_UPushButton). They
// keep their plugs, so such documents load with their wires, but do no
// processing: when the engine opens one it tells the user, naming the
// module, that it is disabled, and its outputs stay at 0 V.
//
// Audio thread (Open: graph build).
#pragma once

#include "engine/ug_base.h"
#include "engine/uplug.h"

#include <cstdint>

class ug_obsolete : public ug_base {
public:
    static constexpr const char* kMessage = " This patch contains an obsolete module, it will be disabled";
    int32_t Open() override;
};

class ug_obs_USwitch_v1 : public ug_obsolete {
public:
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;

    int16_t choice = 0;
    float* input_ptr = nullptr;
    float* output_ptr[4] = {};
};

class ug_obs_USwitch2_v1 : public ug_obsolete {
public:
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;

    int16_t choice = 0;
    float* input_ptr[4] = {};
    float* output_ptr = nullptr;
};

class ug_obs_UPushButton : public ug_obsolete {
public:
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;

    int16_t channel = -1;
    midi_input midi_in;
    midi_output midi_out;
    int16_t controller_id = 0;
    bool ignore_program_change = false;
    int16_t nrpn = 0;
    float* signal_out = nullptr;
    float* inverse_out = nullptr;
    float* lo_value = nullptr;
    float* hi_value = nullptr;
    bool toggle = false;
};

void LookUpObsoleteFactories(const char* id, DocumentFactory* document, DspFactory* dsp);
