// Output smoothing: jumps and linear or S-shaped ramps to new values.
#include "engine/smart_output.h"

#include "engine/ug_base.h"
#include "engine/uplug.h"
#include "engine/wq_audio_master.h"

#include <algorithm>

void smart_output::Init(int32_t ramp_mode, int32_t default_ramp_length) {
    mode = ramp_mode;
    default_ramp = default_ramp_length;
    value = 0.0f;
    plug = nullptr;
    buffer = nullptr;
    countdown = 0;
    still = true;
    target = 0.0f;
    ramp_value = 0.0f;
    delta = delta2 = delta3 = 0.0f;
    remaining = 0;
}

int32_t smart_output::SubBlockSize() const {
    return (plug != nullptr && plug->owner != nullptr) ? plug->owner->GetBlockSize() : 0;
}

void smart_output::Attach(UPlug* output) {
    plug = output;
    buffer = output != nullptr ? output->GetSamplePointer() : nullptr;
    // Set after plug, because SubBlockSize finds the block size through it; without an owner the
    // countdown is 0.
    countdown = SubBlockSize();
}

void smart_output::ResetStaticCountdown() {
    // Restarts only a countdown that is still running; one that has run out stays so.
    if (countdown > 0) countdown = SubBlockSize();
}

void smart_output::SetValueRamped(int32_t time, float new_target, int32_t n) {
    // A settled output ignores its own target. During a ramp the same target is not ignored: it
    // starts a new ramp from the current value.
    if (still && new_target == target) return;
    still = false;
    int32_t m = mode;
    // A length below 1 becomes a jump with n = 1, which also keeps the divisions below from
    // dividing by zero.
    if (n < 1) m = SMART_JUMP;
    if (m == SMART_JUMP) n = 1;
    target = new_target;
    remaining = n - 1;
    if (m == SMART_SCURVE) {
        // Forward differences of value + d (3 (k/n)^2 - 2 (k/n)^3), k = 1..n.
        const float d = new_target - value;
        const float fn = static_cast<float>(n);
        const float n3 = fn * fn * fn;
        // From 0 to 1 with n = 4, n3 is 64: the first value is 10/64, delta 22/64, delta2 0 and
        // delta3 -12/64. The samples are 10/64, 32/64 and 54/64, and the fourth is the target
        // itself.
        delta3 = -12.0f * d / n3;
        ramp_value = value + d * (3.0f * fn - 2.0f) / n3;
        delta = d * (9.0f * fn - 14.0f) / n3;
        delta2 = d * (6.0f * fn - 24.0f) / n3;
    } else {
        delta2 = 0.0f;
        delta3 = 0.0f;
        delta = (new_target - value) / static_cast<float>(n);
        ramp_value = value + delta;
    }
    if (n > 1 && plug != nullptr) plug->SetState(time, ST_RUN);
}

void smart_output::SetValue(int32_t time, float new_target) { SetValueRamped(time, new_target, default_ramp); }

void smart_output::Fill(int32_t start, int32_t count, float v) {
    if (buffer == nullptr || count <= 0) return;
    std::fill(buffer + start, buffer + start + count, v);
}

bool smart_output::RenderRamp(int32_t start, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        if (remaining == 0) {
            // The last sample of the ramp carries exactly the target.
            value = target;
            ramp_value = target;
            Fill(start + k, count - k, target);
            if (plug != nullptr && plug->owner != nullptr && plug->owner->master != nullptr) {
                // Added as unsigned, where an overflow wraps around instead of being undefined.
                const uint32_t time = static_cast<uint32_t>(plug->owner->master->GetGridBoundary()) +
                                      static_cast<uint32_t>(start + k);
                plug->SetState(static_cast<int32_t>(time), ST_STATIC);
            }
            return false;
        }
        if (buffer != nullptr) buffer[start + k] = ramp_value;
        --remaining;
        // Each difference is used before it is advanced; another order would bend the curve.
        ramp_value += delta;
        delta += delta2;
        delta2 += delta3;
    }
    // Keeps the next value due, from which a ramp set before the next block starts.
    value = ramp_value;
    return true;
}

void smart_output::Process(int32_t start, int32_t count, bool& active) {
    if (!still) {
        active = false;
        if (!RenderRamp(start, count)) {
            still = true;
            // The ramp's earlier samples are still in the buffer, so the settled value is written
            // for one more block length.
            countdown = SubBlockSize();
        }
        return;
    }
    if (countdown > 0) {
        Fill(start, std::min(countdown, count), value);
        // May go below zero, which counts as finished: a countdown of 10 with count 64 fills 10
        // samples and leaves -54.
        countdown -= count;
        active = false;
    }
}
