// "8 Stage Env" (ug_8_stage): an envelope of eight straight segments, each
// with its own rate ("Rate 0" .. "Rate 7", 0 V quickest, 10 V slowest) and
// end level ("Level 0" .. "Level 7"). "Sus Seg" names the segment the
// envelope holds at while the gate is high ("None" holds nowhere); "End Seg"
// the segment that falls to 0 and ends the envelope (its level plug is not
// used; later segments are never played). Built on the segment engine of
// ug_env_base.h.
//
// Audio thread only, except Open (graph build, engine stopped).
#pragma once

#include "modules/dsp/ug_env_base.h"

#include <cstdint>

class ug_8_stage : public ug_envelope {
public:
    // Plug numbers: "Gate", then "Rate i" at 1 + 2i and "Level i" at 2 + 2i,
    // then the rest.
    enum : int32_t {
        PN_GATE = 0,
        PN_FIRST_RATE = 1,
        PN_FIRST_LEVEL = 2,
        PN_OVERALL_LEVEL = 17,
        PN_SIGNAL_OUT = 18,
        PN_SUS_SEG = 19,
        PN_END_SEG = 20,
    };
    // The "Sus Seg" value that holds nowhere.
    static constexpr int16_t kNoSustain = 10;

    static constexpr int32_t RatePlug(int32_t segment) { return PN_FIRST_RATE + 2 * segment; }
    static constexpr int32_t LevelPlug(int32_t segment) { return PN_FIRST_LEVEL + 2 * segment; }

    ug_8_stage();
    ~ug_8_stage() override;

    // The factory registered for "8 Stage Env".
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // Binds the segments to their plugs, then opens the envelope.
    int32_t Open() override;

    // ---- plug variables ("Sus Seg" and "End Seg" are the base's sustain
    // and end segment) ----
    float* gate_in = nullptr;
    float* rate_ptr[kMaxSegments] = {};
    float* level_ptr[kMaxSegments] = {};
    float* overall_level_in = nullptr;
    float* signal_out = nullptr;
};
