// "Sound In" (ug_soundcard_in) and "Sound Out" (ug_soundcard_out): the
// modules through which a patch would reach a sound card directly. Inside
// the plug-in the host owns the audio device, so both exist for their plugs
// only: patches that hold them load, wire and run, "Sound In" gives silence
// and "Sound Out" ignores what it is given. Audio reaches the patch through
// the host-facing input and output modules instead.
//
// Their bases are the bases of the WAV modules too ("Audio In" and "Wave
// Player" derive from ug_soundcard_in_base, "Audio Out" and "Wave Recorder"
// from ug_soundcard_out_base).
//
// Audio thread, except construction, DescribePlugs and Open (graph build).
#pragma once

#include "engine/ug_base.h"

#include <cstdint>

class ug_soundcard_in_base : public ug_base {
public:
    ug_base* Create() override = 0;
    // Where a device would start delivering; nothing calls it here.
    virtual void StartInput() = 0;
};

class ug_soundcard_out_base : public ug_base {
public:
    static constexpr int32_t kMaxDeviceChannels = 12;

    ug_base* Create() override = 0;
    // Seconds of output so far; 0 in the base.
    virtual double GetTime();
    // Ends the output; nothing in the base.
    virtual void StopOutput();
    // Where a device would be handed the next piece; nothing here.
    virtual void FlushDevice();

    // ---- fields ----
    float gain = 0.0f;
    // Gain change per sample.
    float gain_increment = 0.0f;
    // Per-channel buffers of a device (none inside the plug-in).
    float* channel_buffers[kMaxDeviceChannels] = {};
    // The output device (none inside the plug-in).
    void* output_device = nullptr;
    int16_t channel_count = 0;
};

// "Sound In": 12 audio outputs named "1" .. "12" that are never written.
class ug_soundcard_in : public ug_soundcard_in_base {
public:
    static constexpr int32_t kChannels = 12;

    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    void StartInput() override {}

    float* outputs[kChannels] = {};
};

// "Sound Out": 12 audio inputs named "1" .. "12" that are never read.
class ug_soundcard_out : public ug_soundcard_out_base {
public:
    static constexpr int32_t kChannels = 12;

    ug_soundcard_out();
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;

    float* inputs[kChannels] = {};
};
