// "Multistage Env" (ug_envelope_ms): an envelope whose segments are drawn
// on its panel control. Each segment moves in a straight line to its
// breakpoint's level at its slope (level units per second); one breakpoint
// may be the sustain point, where the envelope holds while the gate is high;
// the last one ends the envelope at its own level.
//
// The panel control owns the breakpoints; the engine side keeps its own copy
// of the segment array (at most kMaxItems items). The panel side sends a new
// array through the user-interface-to-engine queue as "segs" (int32 count,
// then count items of float level, float slope, int32 kind: 0 ordinary,
// 1 sustain point, 2 end), followed by notification 7, which makes the
// envelope take it (SendEnvelopeSegments writes both). The arrays are
// never shared between the threads.
//
// Audio thread, except construction, plug description, Open (graph build)
// and SendEnvelopeSegments (user-interface thread).
#pragma once

#include "engine/message_streams.h"
#include "modules/dsp/ug_env_base.h"

#include <array>
#include <cstdint>

// "segs": a multistage envelope's segment array.
inline constexpr uint32_t kMsgEnvelopeSegments = MessageId("segs");

class ug_envelope_ms : public ug_envelope_base {
public:
    struct segment_item {
        float level = 0.0f;
        float slope = 10.0f;
        int32_t kind = 2;
    };
    enum : int32_t { KIND_ORDINARY = 0, KIND_SUSTAIN = 1, KIND_END = 2 };
    static constexpr int32_t kMaxItems = 128;
    // The notification that makes the envelope take the array last sent.
    static constexpr int kSegmentsChanged = 7;

    ug_envelope_ms();
    static ug_base* CreateObject();
    // A copy (a voice's) starts with this module's arrays.
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;
    // 7: the segments changed (this module and its voices' copies); other
    // codes go to ug_control.
    void OnNotify(int a, int b) override;
    // "segs" is kept (for this module and its copies) until notification 7.
    void OnMessage(int32_t id, my_input_stream* stream) override;
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    void StartSegment() override;
    void NextSegment() override;

    void LoadSegments();
    void OnSegmentsChanged();

    std::array<segment_item, kMaxItems> items{};
    int32_t item_count = 1;
    std::array<segment_item, kMaxItems> pending{};
    int32_t pending_count = 1;
};

// User-interface thread: queues the array to the envelope's twin, then
// notification 7. Items past kMaxItems are left out (the last one sent
// becomes the end). False when the queue took nothing.
bool SendEnvelopeSegments(ug_base* twin, const ug_envelope_ms::segment_item* items, int32_t count);

void LookUpMultistageEnvelopeFactories(const char* id, DocumentFactory* document, DspFactory* dsp);
