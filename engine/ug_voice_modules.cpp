/*
 * Watches the summed inputs of a voice and asks for the voice to be suspended once they have gone
 * quiet after its release. State-change events update the input states and restart a countdown of
 * one block; Process runs it down while no input is running. When it has passed and the release is
 * old enough, UET_SUSPEND goes to the voice's note source.
 */
#include "engine/ug_voice_modules.h"

#include "engine/ug_container.h"
#include "engine/voice.h"

// ---- ug_voice_combiner ----

ug_voice_combiner::ug_voice_combiner() { flags |= UGF_NO_POLY_MARKING; }

ug_base* ug_voice_combiner::CreateObject() { return new ug_voice_combiner(); }

ug_base* ug_voice_combiner::Create() { return new ug_voice_combiner(); }

// ---- ug_voice_monitor ----

namespace {

// The voice may sleep only once its release lies more than this many
// samples back.
constexpr int32_t kReleaseGuardSamples = 30;
// UpdateRunning after opening, in samples.
constexpr int32_t kFirstUpdateDelay = 4;

}  // namespace

ug_voice_monitor::ug_voice_monitor() { sort_order = 0; }

ug_base* ug_voice_monitor::CreateObject() { return new ug_voice_monitor(); }

ug_base* ug_voice_monitor::Create() { return new ug_voice_monitor(); }

int32_t ug_voice_monitor::Open() {
    const int32_t status = ug_adder::Open();
    SetRoutine(&ug_base::DoNothing);
    // Counts as running until the first UpdateRunning, so the countdown cannot start before the
    // inputs have been looked at.
    running = 2;
    ScheduleCall(static_cast<int32_t>(static_cast<uint32_t>(clock) + kFirstUpdateDelay), &ug_voice_monitor::UpdateRunning);
    return status;
}

// Each call restarts the full countdown, so any state change, even to static, delays the suspend.
void ug_voice_monitor::UpdateRunning() {
    countdown = GetBlockSize();
    running = 0;
    for (int32_t i = 0; i < inputs.GetCount(); ++i)
        if (inputs.GetState(i) == ST_RUN) running = 2;
}

void ug_voice_monitor::HandleEvent(ug_event* e) {
    if (e->type == UET_STAT_CHANGE) {
        // The new state must be stored first, because UpdateRunning reads the states back from
        // inputs.
        if (auto* c = static_cast<connector*>(e->ptr)) inputs.SetState(c, static_cast<state_type>(e->parm1));
        UpdateRunning();
        return;
    }
    ug_base::HandleEvent(e);
}

void ug_voice_monitor::Process(int sample_count) {
    ug_base::Process(sample_count);
    if (running != 0) return;
    // Once below 0 it stays there (no overflow however long a note is held).
    if (countdown >= 0) countdown -= sample_count;
    if (voice == nullptr || voice->note_source == nullptr) return;
    // The test is below 0, not at 0: with a block size of 96 and calls of 96 samples, the
    // countdown goes 96, 0, -96 and the second call is the first that can post.
    if (countdown < 0 && voice->ReleasedMoreThan(clock, kReleaseGuardSamples))
        voice->note_source->PostEvent(clock, UET_SUSPEND, 0, 0, voice, true);
}

ug_base* ug_voice_monitor::Clone(ug_clone_lookup* lookup) {
    ug_base* clone = ug_base::Clone(lookup);
    if (auto* m = dynamic_cast<ug_voice_monitor*>(clone); m != nullptr && container != nullptr)
        m->voice = container->GetLastVoice();
    return clone;
}
