// The "8 Stage Env" module.
#include "modules/dsp/ug_env_8_stage.h"

namespace {

// Defaults of the segment plugs, in volts.
const char* const kRateDefaults[ug_envelope_base::kMaxSegments] = {"2", "5", "6", "3", "6", "6", "6", "6"};
// With the default sustain segment 2 and end segment 4, a held note goes to 10 V, 6 V and 8 V and
// stays there; on release it goes to 2 V and then to 0. The zeros from segment 4 on are not used
// until "End Seg" is raised.
const char* const kLevelDefaults[ug_envelope_base::kMaxSegments] = {"10", "6", "8", "2", "0", "0", "0", "0"};

CString SegmentPlugName(const char* kind, int32_t segment) {
    CString name;
    name.Format("%s %d", kind, static_cast<int>(segment));
    return name;
}

}  // namespace

ug_8_stage::ug_8_stage() {
    // The plugs' defaults until their values arrive.
    sustain_segment = 2;
    end_segment = 4;
    // SegmentAt returns null from this count on, so it must cover each segment bound in Open.
    segment_count = kMaxSegments;
}

ug_8_stage::~ug_8_stage() = default;

ug_base* ug_8_stage::CreateObject() { return new ug_8_stage(); }
ug_base* ug_8_stage::Create() { return new ug_8_stage(); }

void ug_8_stage::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Gate", DR_IN, DT_AUDIO, "1", "", 1,
                              "Triggers the Attack phase when greater then 0 V ", &gate_in));
    // Rate and level alternate because RatePlug and LevelPlug compute 1 + 2i and 2 + 2i; segment 3
    // has plugs 7 and 8.
    for (int32_t i = 0; i < kMaxSegments; ++i) {
        plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, SegmentPlugName("Rate", i), DR_IN, DT_AUDIO,
                                  kRateDefaults[i], "", 1, "Segment rate ( 0 - fastest, 10 - slowest )",
                                  &rate_ptr[i]));
        plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, SegmentPlugName("Level", i), DR_IN, DT_AUDIO,
                                  kLevelDefaults[i], "", 1, "End level    (0 - 10V)", &level_ptr[i]));
    }
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Overall Level", DR_IN, DT_AUDIO, "10", "", 1,
                              "Controls the overall output level.  Handy for adding Velocity sensitivity",
                              &overall_level_in));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal Out", DR_OUT, DT_AUDIO, "0", "", 0, "",
                              &signal_out));
    // "None" is 10, which no current_segment reaches as "End Seg" stops at 7, so the envelope runs
    // through to its end without holding.
    plugs.Add(InterfaceObject(&sustain_segment, M::Short, "Sus Seg", DR_IN, DT_ENUM, "2", "None=10,0=0,1,2,3,4,5,6,7", 0,
                              "Which segment to 'hold' at until key is released", nullptr));
    plugs.Add(InterfaceObject(&end_segment, M::Short, "End Seg", DR_IN, DT_ENUM, "4", "range 0,7", 0,
                              "Which segment to stop at, subsequent segments are ignored.", nullptr));
}

// The binding must come first: the base Open replaces null sample pointers through these addresses
// and then starts a segment that reads them.
int32_t ug_8_stage::Open() {
    for (int32_t i = 0; i < kMaxSegments; ++i)
        segments[i] = {GetPlug(RatePlug(i)), GetPlug(LevelPlug(i)), &rate_ptr[i], &level_ptr[i], 0.0f};
    return ug_envelope_base::Open();
}
