/*
 * Plays an envelope whose straight segments come from an array sent by the panel. The
 * user-interface thread queues the array and then a notification; OnMessage stores the array as
 * pending for the module and its voices' copies, and OnNotify makes each of them take it through
 * LoadSegments. Open loads pending too, before the base opens. During play NextSegment picks the
 * segment and StartSegment turns it into a step, a sample count and a routine. The two communicate
 * through step: 0 asks for a hold, another value for a move.
 */
#include "modules/dsp/ug_envelope_ms.h"

#include "docmodel/module_info.h"
#include "engine/uplug.h"
#include "engine/wq_audio_master.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

void LookUpMultistageEnvelopeFactories(const char* id, DocumentFactory*, DspFactory* dsp) {
    if (id != nullptr && dsp != nullptr && *dsp == nullptr && std::strcmp(id, "Multistage Env") == 0)
        *dsp = &ug_envelope_ms::CreateObject;
}

namespace {

// Samples of a straight segment: the quotient cut to an integer, 0 when it
// is not a number or infinite (a slope of 0), never below 1.
int32_t SegmentLength(float distance, float step) {
    // Both arguments have the same sign, so the quotient is not negative. A distance of 1.0 at
    // slope 10 and 44100 Hz has a step of about 0.000227 and lasts about 4410 samples.
    const float q = distance / step;
    int32_t n = 0;
    // 2147483520 is the largest float below 2^31; anything above it would overflow the cast, so
    // the int32 maximum is used.
    if (std::isfinite(q)) n = q >= 2147483520.0f ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(q);
    return std::max(n, int32_t{1});
}

}  // namespace

bool SendEnvelopeSegments(ug_base* twin, const ug_envelope_ms::segment_item* items, int32_t count) {
    if (twin == nullptr || twin->master == nullptr || items == nullptr || count < 0) return false;
    WqAudioMaster* master = twin->master;
    master->EnsureHandle(twin);
    if (twin->handle == 0) return false;
    count = std::min(count, ug_envelope_ms::kMaxItems);
    my_msg_que_output_stream s(&master->GetGuiQueue(), twin->handle, kMsgEnvelopeSegments);
    s.WriteInt(count);
    for (int32_t i = 0; i < count; ++i) {
        s.WriteInt(items[i].level);
        s.WriteInt(items[i].slope);
        s.WriteInt(items[i].kind);
    }
    // The notification must follow the array, because OnNotify takes whatever is pending by then;
    // without the array it would only reload the old one.
    if (!s.Send()) return false;
    twin->SendNotify(ug_envelope_ms::kSegmentsChanged, 0);
    return true;
}

ug_envelope_ms::ug_envelope_ms() {
    // Unlike the other envelopes, program changes follow the plug.
    ignore_program_change = false;
    SetInnerRoutine(&ug_envelope_base::StaticHoldRoutine);
}

ug_base* ug_envelope_ms::CreateObject() { return new ug_envelope_ms; }

// The copy needs pending as well as items, because its own Open loads from pending and would
// otherwise start with the default segment.
ug_base* ug_envelope_ms::Create() {
    auto* copy = new ug_envelope_ms;
    copy->items = items;
    copy->item_count = item_count;
    copy->pending = pending;
    copy->pending_count = pending_count;
    return copy;
}

void ug_envelope_ms::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    // The base's Open finds Gate, Overall Level and Signal Out by these names, so no member is
    // given here and the names must stay.
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Gate", DR_IN, DT_AUDIO, "1", "", 1,
                              "Triggers the Attack phase when greater then 0 V ", nullptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Overall Level", DR_IN, DT_AUDIO, "10", "", 1,
                              "Controls the overall output level.  Handy for adding Velocity sensitivity", nullptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal Out", DR_OUT, DT_AUDIO, "0", "", 0, "",
                              nullptr));
    plugs.Add(InterfaceObject(&ignore_program_change, M::Bool, "Ignore Program Change", DR_PARAMETER, DT_BOOL, "0",
                              "", 0, "Prevents this control responding to patch changes from 'Patch Select' module",
                              nullptr));
}

int32_t ug_envelope_ms::Open() {
    // The base opens finished (current = end, step 0) and starts that
    // segment; the array taken here then finishes it past its end.
    LoadSegments();
    const int32_t status = ug_envelope_base::Open();
    step = 0.0f;
    // One past the end with step 0 is a finished state, so the StartSegment call below chooses a
    // hold.
    current_segment = static_cast<int16_t>(end_segment + 1);
    StartSegment();
    return status;
}

void ug_envelope_ms::LoadSegments() {
    items = pending;
    item_count = std::clamp(pending_count, int32_t{0}, kMaxItems);
    if (item_count == 0) {
        items[0] = segment_item{};
        item_count = 1;
    }
    int32_t sustain = -1;
    int32_t end = item_count - 1;
    // The first end point closes the envelope and later items are ignored; of several sustain
    // points before it the last wins. Kinds 0, 1, 0, 2 give sustain 1, end 3 and a segment count
    // of 4.
    for (int32_t i = 0; i < item_count; ++i) {
        if (items[static_cast<size_t>(i)].kind == KIND_END) {
            end = i;
            break;
        }
        if (items[static_cast<size_t>(i)].kind == KIND_SUSTAIN) sustain = i;
    }
    end_segment = static_cast<int16_t>(end);
    segment_count = static_cast<int16_t>(end + 1);
    // Without a sustain point the index equals the end, where NextSegment finishes before it looks
    // at the gate.
    sustain_segment = static_cast<int16_t>(sustain < 0 ? end : sustain);
}

void ug_envelope_ms::OnMessage(int32_t id, my_input_stream* stream) {
    if (static_cast<uint32_t>(id) != kMsgEnvelopeSegments || stream == nullptr) {
        ug_envelope_base::OnMessage(id, stream);
        return;
    }
    const int32_t count = stream->ReadInt();
    // A bad count is dropped before anything is stored, so pending stays as it was.
    if (count < 0 || count > kMaxItems) return;
    std::array<segment_item, kMaxItems> read{};
    for (int32_t i = 0; i < count; ++i) {
        segment_item& it = read[static_cast<size_t>(i)];
        it.level = stream->ReadFloat();
        it.slope = stream->ReadFloat();
        it.kind = stream->ReadInt();
        if (!std::isfinite(it.level)) it.level = 0.0f;
        if (!std::isfinite(it.slope)) it.slope = 0.0f;
    }
    for (ug_base* m = this; m != nullptr; m = m->next_clone) {
        if (auto* e = dynamic_cast<ug_envelope_ms*>(m)) {
            e->pending = read;
            e->pending_count = count;
        }
    }
}

void ug_envelope_ms::OnNotify(int a, int b) {
    if (a != kSegmentsChanged) {
        ug_control::OnNotify(a, b);
        return;
    }
    for (ug_base* m = this; m != nullptr; m = m->next_clone) {
        auto* e = dynamic_cast<ug_envelope_ms*>(m);
        if (e == nullptr) continue;
        // An open envelope may be asleep, so it is resumed before its segment restarts; one not
        // yet open only loads.
        if (e->flags & UGF_OPEN) {
            e->Resume();
            e->OnSegmentsChanged();
        } else {
            e->LoadSegments();
        }
    }
}

void ug_envelope_ms::OnSegmentsChanged() {
    LoadSegments();
    if (current_segment > end_segment) current_segment = end_segment;
    // While the envelope holds at the sustain point, target is still the old level. The nonzero
    // step makes StartSegment move to the new level at that segment's slope, for example from 0.5
    // to 0.7, instead of jumping.
    if (current_segment == sustain_segment && current_segment >= 0 &&
        target != items[static_cast<size_t>(current_segment)].level) {
        step = 1.0f;
        ChooseOuterRoutine();
    }
    if (current_segment < end_segment || level != 0.0f) StartSegment();
}

void ug_envelope_ms::OnPlugStateChange(int32_t, connector* c, state_type state) {
    const UPlug* p = c != nullptr ? c->to : nullptr;
    if (p != nullptr && p == gate_plug) {
        if (state == ST_RUN) {
            SetRoutine(&ug_envelope_base::GateSplitLoop);
        } else {
            // A settled gate needs no edge search, so its final value is passed to OnGate here.
            SetRoutine(&ug_envelope_base::PlainLoop);
            OnGate(ValueAt(gate_ptr));
        }
    }
    StartSegment();
}

void ug_envelope_ms::NextSegment() {
    step = 0.0f;
    if (current_segment >= end_segment) {
        cut = false;
    } else if (current_segment != sustain_segment || !gate_state || cut) {
        ++current_segment;
        // This 1 only marks a move; StartSegment replaces it with the real step.
        step = 1.0f;
    }
    if (!IsGateRunning()) SetRoutine(&ug_envelope_base::PlainLoop);
    StartSegment();
}

void ug_envelope_ms::StartSegment() {
    const bool overall_runs = IsOverallLevelRunning();
    state_type out_state = ST_RUN;
    if (step == 0.0f) {
        if (overall_runs) {
            SetInnerRoutine(&ug_envelope_base::HoldRunningLevelRoutine);
        } else {
            overall_level_value = ValueAt(overall_level_ptr);
            SetInnerRoutine(&ug_envelope_base::StaticHoldRoutine);
            ResetStaticCountdown();
            out_state = ST_STATIC;
        }
    } else {
        if (overall_runs) {
            SetInnerRoutine(&ug_envelope_base::LinearRunningLevelRoutine);
        } else {
            overall_level_value = ValueAt(overall_level_ptr);
            scaled_level = overall_level_value * level;
            SetInnerRoutine(&ug_envelope_base::LinearStaticLevelRoutine);
        }
        const auto index = static_cast<size_t>(std::clamp<int32_t>(current_segment, 0, item_count - 1));
        const float fs = SampleRate() > 0.0f ? SampleRate() : WqAudioMaster::kDefaultSampleRate;
        step = items[index].slope / fs;
        target = items[index].level;
        // A cut ignores the slope and drops a fifteenth of the present level per sample, reaching
        // 0 in about 15 samples.
        if (cut) {
            target = 0.0f;
            step = level * kCutStepFraction;
        }
        // The direction comes from target and level, so the sign of the slope does not matter.
        step = std::copysign(std::fabs(step), target - level);
        remaining = SegmentLength(target - level, step);
        scaled_step = step * overall_level_value;
        // A slope of 0 leaves step 0: the segment still takes its one sample.
        if (step == 0.0f) step = target >= level ? 1e-30f : -1e-30f;
    }
    if (out_plug != nullptr) out_plug->SetState(clock, out_state);
}
