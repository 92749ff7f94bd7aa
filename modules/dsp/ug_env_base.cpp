// The segment engine of the envelopes.
#include "modules/dsp/ug_env_base.h"

#include "engine/voice.h"
#include "engine/wq_audio_master.h"
#include "modules/dsp/sample_time.h"
#include "modules/dsp/ug_env_note_source.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Unsigned subtraction keeps the distance right when the clock wraps: from 2147483647 to
// -2147483647 is 2.
inline int32_t ClockDistance(int32_t later, int32_t earlier) {
    return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}

// Samples of a straight segment from its distance and step: the quotient cut
// to an integer, 0 when it is not a number or infinite, never below 1 and
// never beyond the range of the count.
int32_t SegmentLength(float distance, float step) {
    const float q = distance / step;
    int32_t n = 0;
    if (std::isfinite(q)) {
        // Casting a value of 2147483648 or more would be undefined, and 2147483520 is the largest
        // float below that.
        n = q >= 2147483520.0f ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(q);
    }
    // A segment that starts on its target still gets one sample to end on.
    return std::max(n, int32_t{1});
}

}  // namespace

// ===========================================================================
// ug_envelope_base

ug_envelope_base::ug_envelope_base() : inner_routine(static_cast<ug_func>(&ug_envelope_base::IdleRoutine)) {
    // Envelopes do not follow program changes.
    ignore_program_change = true;
    SetRoutine(&ug_envelope_base::PlainLoop);
}

ug_envelope_base::~ug_envelope_base() = default;

int32_t ug_envelope_base::Open() {
    const int32_t status = ug_control::Open();

    if (Voice* voice = GetVoice(); voice != nullptr && voice->note_source != nullptr) {
        if (auto* source = dynamic_cast<envelope_note_source*>(voice->note_source)) source->AddEnvelope(this);
    }

    // The envelope opens as finished: at the end segment with step 0, StartSegment sets up an
    // output of 0.
    current_segment = end_segment;
    step = 0.0f;

    out_plug = FindPlugByName("Signal Out");
    gate_plug = FindPlugByName("Gate");
    overall_level_plug = FindPlugByName("Overall Level");

    // Inputs without a source read 0 V; an output without a block renders
    // into a scratch block.
    const int32_t block = GetBlockSize() > 0 ? GetBlockSize() : WqAudioMaster::kDefaultBlockSize;
    // silence_ and scratch_out_ lend their storage to the sample pointers below, so they must not
    // be resized while those pointers are in use.
    silence_.assign(static_cast<size_t>(block) + USampBlock::kSpareSamples, 0.0f);
    auto samples_of = [this](const UPlug* p) -> float* {
        float* s = p != nullptr ? p->GetSamplePointer() : nullptr;
        return s != nullptr ? s : silence_.data();
    };
    gate_ptr = samples_of(gate_plug);
    overall_level_ptr = samples_of(overall_level_plug);
    out_ptr = out_plug != nullptr ? out_plug->GetSamplePointer() : nullptr;
    if (out_ptr == nullptr) {
        scratch_out_.assign(silence_.size(), 0.0f);
        out_ptr = scratch_out_.data();
    }
    for (Segment& s : segments) {
        if (s.rate_samples != nullptr && *s.rate_samples == nullptr) *s.rate_samples = silence_.data();
        if (s.level_samples != nullptr && *s.level_samples == nullptr) *s.level_samples = silence_.data();
    }

    ResetStaticCountdown();
    StartSegment();
    return status;
}

void ug_envelope_base::Wake() {
    ug_base::Wake();
    // Back to the finished state that Open sets up. StartSegment reads these fields, so it comes
    // last.
    level = 0.0f;
    step = 0.0f;
    current_segment = end_segment;
    Resume();
    StartSegment();
}

void ug_envelope_base::HandleEvent(ug_event* e) {
    if (e->type == UET_NOTE_CUT) {
        CutNote();
        return;
    }
    ug_control::HandleEvent(e);
}

// Moves the envelope on. The render routines call it at the end of a segment; OnGate and CutNote
// call it after setting current_segment, usually to one below the segment they want. step serves
// here as a flag for StartSegment, 0 for holding and 1 for moving, and the real step is worked out
// there. At the end of the end segment it stays 0, so the envelope rests.
void ug_envelope_base::NextSegment() {
    step = 0.0f;
    if (current_segment < end_segment) {
        // The sustain segment holds while the gate is high, unless cut.
        if (current_segment != sustain_segment || !gate_state || cut) {
            ++current_segment;
            step = 1.0f;
        }
    } else {
        cut = false;
    }
    if (!IsGateRunning()) SetRoutine(&ug_envelope_base::PlainLoop);
    StartSegment();
}

void ug_envelope_base::OnGate(float sample) {
    const bool high = sample > 0.0f;
    if (high == gate_state) return;
    // Stored before NextSegment runs, which would otherwise still see a high gate and hold at the
    // sustain segment.
    gate_state = high;
    if (high) {
        if (!released) return;
        cut = false;
        released = false;
        // Segment 0 starts from the level the envelope has.
        current_segment = -1;
        NextSegment();
        return;
    }
    // After CutNote the note is already released, and the later fall of its gate must not start
    // the end segment again.
    if (released) return;
    released = true;
    // Falling before (or without) the sustain segment goes straight to the
    // end segment; falling in it plays the segments after it.
    if (current_segment != sustain_segment || !(sustain_segment < end_segment))
        current_segment = static_cast<int16_t>(end_segment - 1);
    // With sustain 2 and end 4, a gate that falls in segment 1 sets current_segment to 3 and lands
    // in 4; one that falls in segment 2 goes on to 3, then 4.
    NextSegment();
}

void ug_envelope_base::CutNote() {
    released = true;
    // A finished envelope at level 0 is left alone. Otherwise cut must be set before NextSegment:
    // it gets past a sustain segment just before the end while the gate is still high, and makes
    // StartSegment use the fall set by kCutStepFraction.
    if (current_segment < end_segment || level != 0.0f) {
        current_segment = static_cast<int16_t>(end_segment - 1);
        cut = true;
        NextSegment();
    }
}

const ug_envelope_base::Segment* ug_envelope_base::SegmentAt(int32_t index) const {
    if (index < 0 || index >= segment_count || index >= kMaxSegments) return nullptr;
    return &segments[index];
}

float ug_envelope_base::ValueAt(const float* samples) const {
    if (samples == nullptr) return 0.0f;
    int32_t pos = GetBlockPosition();
    const int32_t block = GetBlockSize() > 0 ? GetBlockSize() : WqAudioMaster::kDefaultBlockSize;
    if (pos < 0 || pos >= block) pos = 0;
    return samples[pos];
}

void ug_envelope_base::ChooseOuterRoutine() {
    if (IsGateRunning()) {
        SetRoutine(&ug_envelope_base::GateSplitLoop);
    } else {
        SetRoutine(&ug_envelope_base::PlainLoop);
    }
}

// ---------------------------------------------------------------------------
// Outer routines. The inner routines advance the clock as they render (a
// segment started in the middle of a run announces its state at its own
// sample); the clock is put back at the end, where the base advances it for
// the whole run.

void ug_envelope_base::RunInner(int start, int count) {
    // Progress is read from the clock, so an inner routine may render less than asked, or nothing
    // if it leaves another routine in its place. With 64 samples asked and 10 remaining, a linear
    // routine renders 10, its next call renders none but starts the next segment, and the routine
    // of that segment is asked for the other 54.
    int done = 0;
    while (done < count) {
        const int32_t before = clock;
        (this->*inner_routine)(start + done, count - done);
        done += ClockDistance(clock, before);
    }
}

void ug_envelope_base::PlainLoop(int start, int count) {
    const int32_t saved = clock;
    RunInner(start, count);
    clock = saved;
}

// Cuts the run at each gate crossing so that the segment changes on the exact sample: a gate
// rising at sample 20 of 64 gives 20 samples of the old segment and 44 from the new one on.
void ug_envelope_base::GateSplitLoop(int start, int count) {
    const int32_t saved = clock;
    const float* gate = gate_ptr;
    const int end = start + count;
    int pos = start;
    while (pos < end) {
        int k = pos;
        while (k < end && (gate[k] > 0.0f) == gate_state) ++k;
        if (k > pos) RunInner(pos, k - pos);
        if (k >= end) break;
        // The gate crossed at sample k (the clock stands there).
        OnGate(gate[k]);
        // OnGate has made gate_state match gate[k], so the next scan passes this sample and the
        // loop cannot stall.
        pos = k;
    }
    clock = saved;
}

// ---------------------------------------------------------------------------
// Shared inner routines

void ug_envelope_base::IdleRoutine(int, int count) { clock = AddSampleTime(clock, count); }

void ug_envelope_base::StaticHoldRoutine(int start, int count) {
    // When the countdown is shorter than the run, RunInner passes the samples left over to
    // IdleRoutine.
    const int n = std::max(0, std::min(count, static_countdown));
    const float v = overall_level_value * level;
    std::fill(out_ptr + start, out_ptr + start + n, v);
    static_countdown -= n;
    clock = AddSampleTime(clock, n);
    if (static_countdown <= 0) {
        // The constant fills a whole sub-block: nothing to do until an event.
        if (!IsGateRunning()) SetRoutine(&ug_base::SleepRoutine);
        // With a running gate the outer routine stays GateSplitLoop, so the gate is still scanned
        // for its next crossing while the inner routine idles.
        SetInnerRoutine(&ug_envelope_base::IdleRoutine);
    }
}

void ug_envelope_base::HoldRunningLevelRoutine(int start, int count) {
    const float* ol = overall_level_ptr + start;
    float* out = out_ptr + start;
    const float l = level;
    for (int k = 0; k < count; ++k) out[k] = ol[k] * l;
    clock = AddSampleTime(clock, count);
}

void ug_envelope_base::LinearStaticLevelRoutine(int start, int count) {
    if (remaining <= 0) {
        NextSegment();
        return;
    }
    const int n = std::min(count, remaining);
    float* out = out_ptr + start;
    // The overall level is steady here, so it is multiplied in beforehand and a sample costs one
    // addition.
    float s = scaled_level;
    const float ds = scaled_step;
    for (int k = 0; k < n; ++k) {
        s += ds;
        out[k] = s;
    }
    scaled_level = s;
    // level is kept up to date without the overall level, because StartSegment resumes from it
    // when an input changes state in mid-segment.
    level += step * static_cast<float>(n);
    remaining -= n;
    if (remaining == 0) {
        // The segment ends exactly on its target.
        level = target;
        scaled_level = target * overall_level_value;
        // Replaces the last sample, which rounding and the truncated segment length can leave
        // beside the target. n is at least 1, as RunInner never asks for an empty run.
        out[n - 1] = scaled_level;
    }
    clock = AddSampleTime(clock, n);
}

void ug_envelope_base::LinearRunningLevelRoutine(int start, int count) {
    if (remaining <= 0) {
        NextSegment();
        return;
    }
    const int n = std::min(count, remaining);
    float* out = out_ptr + start;
    const float* ol = overall_level_ptr + start;
    float l = level;
    const float d = step;
    for (int k = 0; k < n; ++k) {
        l += d;
        out[k] = l * ol[k];
    }
    level = l;
    remaining -= n;
    if (remaining == 0) {
        level = target;
        out[n - 1] = target * ol[n - 1];
    }
    clock = AddSampleTime(clock, n);
}

// ===========================================================================
// ug_envelope

ug_envelope::ug_envelope() = default;
ug_envelope::~ug_envelope() = default;

// Each volt doubles the time of a full rise from 0 to 1: about 0.0098 s at 0 V and 10.08 s at 10
// V.
double ug_envelope::FullScaleSeconds(double volts) { return std::exp2((volts * 1200.0 - 8000.0) / 1200.0); }

float ug_envelope::RateToStep(float rate, float fs) {
    // A rate that is not a number would make every later level one.
    const double volts = std::isfinite(rate) ? static_cast<double>(rate) * 10.0 : 0.0;
    // A rate fixes the slope, not the duration. 2 V at 44100 Hz needs about 1736 samples for the
    // full scale, a step of about 0.000576; a segment over half that distance takes half the time.
    const double step = 1.0 / (FullScaleSeconds(volts) * static_cast<double>(fs));
    // Far beyond 10 V the step would round to 0, and a segment of step 0
    // would end at once: the slowest rate keeps the smallest step instead.
    return static_cast<float>(std::max(step, static_cast<double>(kSmallestStep)));
}

float ug_envelope::EngineRate() const {
    const float fs = SampleRate();
    // Without the fallback, a sample rate of 0 would make the step infinite.
    return fs > 0.0f ? fs : WqAudioMaster::kDefaultSampleRate;
}

UPlug* ug_envelope::LevelPlugOf(int32_t index) const {
    // The end segment falls to 0, so its level plug counts as absent and its changes restart
    // nothing. RateSamplesOf has no such test, since the end segment does use its rate.
    if (index >= end_segment) return nullptr;
    const Segment* s = SegmentAt(index);
    return s != nullptr ? s->level_plug : nullptr;
}

float* ug_envelope::RateSamplesOf(int32_t index) const {
    const Segment* s = SegmentAt(index);
    return s != nullptr && s->rate_samples != nullptr ? *s->rate_samples : nullptr;
}

float* ug_envelope::LevelSamplesOf(int32_t index) const {
    if (index >= end_segment) return nullptr;
    const Segment* s = SegmentAt(index);
    return s != nullptr && s->level_plug != nullptr && s->level_samples != nullptr ? *s->level_samples : nullptr;
}

float ug_envelope::FindTarget() const {
    if (current_segment >= end_segment) return 0.0f;
    if (const float* l = LevelSamplesOf(current_segment)) return ValueAt(l);
    const Segment* s = SegmentAt(current_segment);
    return s != nullptr ? s->fixed_level : 0.0f;
}

void ug_envelope::OnPlugStateChange(int32_t, connector* c, state_type state) {
    const UPlug* p = c->to;
    if (p == gate_plug) {
        if (state == ST_RUN) {
            // From now on GateSplitLoop finds the crossings sample by sample, so the gate is not
            // read here.
            SetRoutine(&ug_envelope_base::GateSplitLoop);
            return;
        }
        OnGate(ValueAt(gate_ptr));
        // If the gate crossed, NextSegment may already have gone back to PlainLoop. This covers a
        // gate that settled without a crossing: StartSegment chooses the outer routine again and
        // carries on from the present level.
        if (routine == static_cast<ug_func>(&ug_envelope_base::GateSplitLoop)) StartSegment();
        return;
    }
    if (IsFinished()) return;
    const Segment* s = SegmentAt(current_segment);
    // Changes on the plugs of other segments are ignored; those values are read when their
    // segments start.
    const bool rate_or_level = s != nullptr && (p == s->rate_plug || p == LevelPlugOf(current_segment));
    if (p == overall_level_plug || rate_or_level) StartSegment();
}

// Picks the routine for the present segment by which inputs run, and is called again when one of
// them changes state. It works from level, not from where the segment began, so a call in
// mid-segment continues the ramp from where it stands.
void ug_envelope::StartSegment() {
    target = FindTarget();
    const UPlug* level_plug = LevelPlugOf(current_segment);
    const bool level_runs = level_plug != nullptr && level_plug->GetState() == ST_RUN;
    const bool overall_runs = IsOverallLevelRunning();
    ChooseOuterRoutine();

    state_type out_state = ST_RUN;
    if (step == 0.0f) {
        // Holding: at the sustain segment, or finished.
        if (level_runs) {
            SetInnerRoutine(&ug_envelope::FollowLevelRoutine);
        } else if (overall_runs && current_segment == sustain_segment) {
            // A finished envelope stays at 0 whatever the overall level does, so it takes the
            // static branch instead.
            SetInnerRoutine(&ug_envelope_base::HoldRunningLevelRoutine);
        } else {
            overall_level_value = ValueAt(overall_level_ptr);
            level = target;
            SetInnerRoutine(&ug_envelope_base::StaticHoldRoutine);
            ResetStaticCountdown();
            out_state = ST_STATIC;
        }
    } else {
        const Segment* s = SegmentAt(current_segment);
        const bool rate_runs = s != nullptr && s->rate_plug != nullptr && s->rate_plug->GetState() == ST_RUN;
        bool linear = false;
        // Tested first, since a moving target rules out a length worked out in advance.
        // RateAndLevelRoutine reads the rate per sample and so serves a steady rate too.
        if (level_runs) {
            SetInnerRoutine(&ug_envelope::RateAndLevelRoutine);
        } else if (!overall_runs && !rate_runs) {
            SetInnerRoutine(&ug_envelope_base::LinearStaticLevelRoutine);
            linear = true;
        } else if (rate_runs) {
            SetInnerRoutine(&ug_envelope::RateRoutine);
        } else {
            SetInnerRoutine(&ug_envelope_base::LinearRunningLevelRoutine);
            linear = true;
        }
        if (linear) step = RateToStep(ValueAt(RateSamplesOf(current_segment)), EngineRate());
        if (cut) {
            target = 0.0f;
            // The step is proportional to the level, so a cut from any level above 0 takes about 1
            // / kCutStepFraction samples. It overrides the rate and the routine chosen above.
            step = level * kCutStepFraction;
            if (overall_runs) {
                SetInnerRoutine(&ug_envelope_base::LinearRunningLevelRoutine);
            } else {
                SetInnerRoutine(&ug_envelope_base::LinearStaticLevelRoutine);
            }
            linear = true;
        }
        if (linear) {
            // RateToStep gives a positive step; taking the sign of the distance makes the quotient
            // in SegmentLength positive. From 1.0 down to 0.6 with a step of 0.001, step becomes
            // -0.001 and the length about 400 samples.
            step = std::copysign(std::fabs(step), target - level);
            remaining = SegmentLength(target - level, step);
            overall_level_value = ValueAt(overall_level_ptr);
            scaled_step = overall_level_value * step;
            scaled_level = overall_level_value * level;
        } else {
            // The per-sample routines fix their way at the first sample;
            // step keeps marking the segment as moving.
            direction = target >= level ? 1.0f : -1.0f;
            step = direction;
        }
    }
    if (out_plug != nullptr) out_plug->SetState(clock, out_state);
}

// ---------------------------------------------------------------------------
// Routines for running inputs

void ug_envelope::FollowLevelRoutine(int start, int count) {
    const float* l = LevelSamplesOf(current_segment);
    if (l == nullptr) l = silence_.data();
    l += start;
    const float* ol = overall_level_ptr + start;
    float* out = out_ptr + start;
    for (int k = 0; k < count; ++k) out[k] = l[k] * ol[k];
    // Keeps the last value of the level plug, so that a release ramps from there.
    if (count > 0) level = l[count - 1];
    clock = AddSampleTime(clock, count);
}

void ug_envelope::RateRoutine(int start, int count) {
    const float* rate = RateSamplesOf(current_segment);
    if (rate == nullptr) rate = silence_.data();
    rate += start;
    const float* ol = overall_level_ptr + start;
    float* out = out_ptr + start;
    const float fs = EngineRate();
    const float t = target;
    const float dir = direction;
    float l = level;
    for (int k = 0; k < count; ++k) {
        const float next = l + dir * RateToStep(rate[k], fs);
        // The sample that would reach or pass the target gets the target itself: from 0.95 to 1.0
        // with a step of 0.03 the samples are 0.98 and 1.0.
        if (dir > 0.0f ? next >= t : next <= t) {
            level = t;
            out[k] = t * ol[k];
            clock = AddSampleTime(clock, k + 1);
            // level and clock must be set before this call, because StartSegment ramps from the
            // one and stamps the output state with the other. RunInner then renders the rest of
            // the run with the new routine.
            NextSegment();
            return;
        }
        l = next;
        out[k] = l * ol[k];
    }
    level = l;
    clock = AddSampleTime(clock, count);
}

void ug_envelope::RateAndLevelRoutine(int start, int count) {
    const float* rate = RateSamplesOf(current_segment);
    if (rate == nullptr) rate = silence_.data();
    rate += start;
    const float* to = LevelSamplesOf(current_segment);
    if (to == nullptr) to = silence_.data();
    to += start;
    const float* ol = overall_level_ptr + start;
    float* out = out_ptr + start;
    const float fs = EngineRate();
    // The direction stays as it was at the start of the segment, even if the level plug moves to
    // the other side. The test below then succeeds at once: rising at 0.5 while to[k] drops to
    // 0.3, the output jumps to 0.3 and the segment ends.
    const float dir = direction;
    float l = level;
    for (int k = 0; k < count; ++k) {
        const float next = l + dir * RateToStep(rate[k], fs);
        if (dir > 0.0f ? next >= to[k] : next <= to[k]) {
            level = to[k];
            target = to[k];
            out[k] = to[k] * ol[k];
            clock = AddSampleTime(clock, k + 1);
            NextSegment();
            return;
        }
        l = next;
        out[k] = l * ol[k];
    }
    level = l;
    clock = AddSampleTime(clock, count);
}
