/*
 * Carries a signal from one module to another through a shared staging block instead of a wire.
 * Samples pass by the output half reading the input half's audio_out through its partner pointer,
 * while changes of state travel as UET_DELAY_PARTNER events timed one sub-block ahead. Each half
 * counts down on its own after the input stops running, then sleeps. The partner pointers have to
 * mirror each other, so pairing, cloning and both destructors update the two sides together.
 */
#include "engine/ug_feedback_delay.h"

#include "docmodel/feedback_delay_doc.h"
#include "engine/ug_container.h"

#include <algorithm>

namespace {

// Adds as unsigned because signed overflow is undefined in C++. With t = 2147483640 and n = 16 the
// clock wraps to -2147483640.
inline int32_t AddTime(int32_t t, int32_t n) {
    return static_cast<int32_t>(static_cast<uint32_t>(t) + static_cast<uint32_t>(n));
}

const char kDelayTimeHelp[] = "The delay in milliseconds that this module adds to the signal (OUTPUT ONLY).";

}  // namespace

// ------------------------------------------------------------ input half

ug_feedback_delay::~ug_feedback_delay() {
    if (partner == nullptr) return;
    // Cleared before the delete below, so that the partner's destructor finds no half to write
    // back to.
    partner->partner = nullptr;
    // A partner that no container adopted has no other owner.
    if (partner->container == nullptr) delete partner;
}

ug_base* ug_feedback_delay::CreateObject() { return new ug_feedback_delay(); }

ug_base* ug_feedback_delay::Create() { return new ug_feedback_delay(); }

void ug_feedback_delay::DescribePlugs(InterfaceObjectArray& plugs) {
    plugs.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "Audio In", DR_IN, DT_AUDIO, "0", "",
                              PF_SIGNAL_PATH, "", &audio_in));
    plugs.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlock, "Audio Out", DR_OUT, DT_AUDIO, "5", "", 0, "",
                              &audio_out));
    plugs.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlock, "Delay Time Out", DR_OUT, DT_AUDIO, "5", "", 0,
                              kDelayTimeHelp, &delay_time_out));
}

ug_feedback_delay_out* ug_feedback_delay::CreatePartner(CUG* document) {
    if (partner != nullptr) return partner;
    auto* out = new ug_feedback_delay_out();
    // Only the input half is the document module's twin: the output half
    // gets its plugs from the document module but no document object, so
    // it never takes the twin's message handle (the master gives it an
    // engine-private one when it opens).
    out->master = master;
    out->CreatePlugs(document);
    partner = out;
    out->partner = this;
    // One index serves both halves because their output plugs sit at the same positions, 1 and 2.
    for (int32_t i : {kAudioOut, kDelayTimeOut}) {
        UPlug* mine = GetPlug(i);
        if (mine != nullptr) mine->linked = out->GetPlug(i);
    }
    return out;
}

bool ug_feedback_delay::BuildPartner(CUG* document, ug_container* voices, ug_container* patch_container) {
    ug_feedback_delay_out* out = CreatePartner(document);
    // A null document or one of another class fails the cast, and the output half is then simply
    // not recorded.
    if (auto* doc = dynamic_cast<CFeedbackDelay*>(document)) doc->SetOutputHalf(out);
    // Without voices the output half is left unadopted here, and this half's destructor deletes it
    // if it still has no container by then.
    if (voices != nullptr) {
        voices->AdoptModule(out);
        out->program_container = patch_container;
    }
    return true;
}

void ug_feedback_delay::AdoptPartner() {
    if (partner == nullptr || container == nullptr) return;
    container->AdoptModule(partner);
    partner->program_container = program_container;
}

int32_t ug_feedback_delay::Open() {
    const int32_t status = ug_midi_device::Open();
    const UPlug* in = GetPlug(kAudioIn);
    if (in != nullptr && in->IsConnected()) {
        SetRoutine(&ug_feedback_delay::CopyRoutine);
    } else {
        // Nothing will ever announce a state: one block of silence, then sleep.
        ResetStaticCountdown();
        SetRoutine(&ug_feedback_delay::CopyCountdownRoutine);
    }
    return status;
}

void ug_feedback_delay::OnPlugStateChange(int32_t time, connector* c, state_type state) {
    if (c == nullptr || c->to != GetPlug(kAudioIn)) return;
    // The event is late by the same sub-block as the samples: with a block size of 96, a change at
    // time 100 reaches the output half at 196, together with the first sample it applies to.
    if (partner != nullptr)
        partner->PostEvent(AddTime(time, GetBlockSize()), UET_DELAY_PARTNER, state, 0, nullptr, true);
    if (state == ST_RUN) {
        SetRoutine(&ug_feedback_delay::CopyRoutine);
    } else {
        // The countdown makes every position of the staging block hold the settled signal. If the
        // input stops at position 40 of a 96-sample block, positions 40 to 95 are copied now and 0
        // to 39 in the next block; without that second part the old samples would stay there and
        // be played again.
        ResetStaticCountdown();
        SetRoutine(&ug_feedback_delay::CopyCountdownRoutine);
    }
}

void ug_feedback_delay::CopyRoutine(int start, int count) {
    float* to = audio_out;
    if (to == nullptr || count <= 0) return;
    if (audio_in != nullptr)
        std::copy(audio_in + start, audio_in + start + count, to + start);
    else
        std::fill(to + start, to + start + count, 0.0f);
}

void ug_feedback_delay::CopyCountdownRoutine(int start, int count) {
    CopyRoutine(start, count);
    // Counts samples, not calls, so the host's splits do not matter: 96 goes to 56 and then 0
    // after pieces of 40 and 56. The piece is copied first, so the one that ends the countdown is
    // still written.
    static_countdown -= count;
    if (static_countdown <= 0) SetRoutine(&ug_base::SleepRoutine);
}

void ug_feedback_delay::MarkPolyDownstream() {
    ug_midi_device::MarkPolyDownstream();
    // No wire leads to the output half, so a walk along the wires would end here. This half
    // forwards only the downstream direction and the output half only the upstream one, so a
    // forwarded call is not handed straight back.
    if (partner != nullptr) partner->MarkPolyDownstream();
}

void ug_feedback_delay::PropagateVoiceDown(int32_t voice) {
    ug_midi_device::PropagateVoiceDown(voice);
    if (partner != nullptr) partner->PropagateVoiceDown(voice);
}

ug_base* ug_feedback_delay::Clone(ug_clone_lookup* lookup) {
    auto* clone = static_cast<ug_feedback_delay*>(ug_midi_device::Clone(lookup));
    if (lookup != nullptr && partner != nullptr) {
        ug_base* found = lookup->Lookup(partner);
        // The half that is cloned first may find no clone of its partner and stays unpaired until
        // the other is cloned, which then sets both pointers. Getting the original partner back is
        // refused, because pairing with it would tear the original pair apart.
        if (found != nullptr && found != partner) {
            if (auto* other = dynamic_cast<ug_feedback_delay_out*>(found)) {
                clone->partner = other;
                other->partner = clone;
            }
        }
    }
    return clone;
}

// ----------------------------------------------------------- output half

ug_feedback_delay_out::ug_feedback_delay_out() { SetRoutine(&ug_feedback_delay_out::OutputRoutine); }

ug_feedback_delay_out::~ug_feedback_delay_out() {
    // The input half may outlive this one; with its pointer cleared it posts no more events here.
    if (partner != nullptr) partner->partner = nullptr;
}

ug_base* ug_feedback_delay_out::Create() { return new ug_feedback_delay_out(); }

void ug_feedback_delay_out::DescribePlugs(InterfaceObjectArray& plugs) {
    // Takes index 0, where the input half has "Audio In", so that the two outputs get the same
    // indexes in both halves.
    plugs.Add(InterfaceObject(&placeholder, PlugMemberType::Short, "", DR_IN, DT_ENUM, "0", "", 0, "", nullptr));
    plugs.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlock, "Audio Out", DR_OUT, DT_AUDIO, "5", "", 0, "",
                              &audio_out));
    plugs.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlock, "Delay Time Out", DR_OUT, DT_AUDIO, "5", "", 0,
                              kDelayTimeHelp, &delay_time_out));
}

int32_t ug_feedback_delay_out::Open() {
    const int32_t status = ug_base::Open();
    // Copying starts off: the staging block is not read until the input half's first
    // UET_DELAY_PARTNER event arrives.
    copy_running = false;
    copy_countdown = 0;
    SetRoutine(&ug_feedback_delay_out::OutputRoutine);
    if (UPlug* p = GetPlug(kDelayTimeOut)) p->SetState(0, ST_STATIC);
    return status;
}

void ug_feedback_delay_out::HandleEvent(ug_event* e) {
    if (e->type == UET_DELAY_PARTNER) {
        const auto state = static_cast<state_type>(e->parm1);
        // The input half's samples follow this state one sub-block late:
        // copy them while they run, and one full sub-block after they stop.
        copy_running = state == ST_RUN;
        // The countdown matches the input half's extra block, so the settled samples written after
        // the stop are all passed on. A new stop restarts it at the full length, whatever was left
        // from before.
        if (!copy_running) copy_countdown = GetBlockSize();
        SetRoutine(&ug_feedback_delay_out::OutputRoutine);
        if (UPlug* p = GetPlug(kAudioOut)) p->SetState(e->time, state);
        return;
    }
    ug_base::HandleEvent(e);
}

float ug_feedback_delay_out::DelayTimeValue() const {
    const float rate = SampleRate();
    if (rate <= 0.0f) return 0.0f;
    // With 96 samples at 48000 Hz this gives 0.2, which stands for 2 V and so 2 ms. The cast keeps
    // the division out of integer arithmetic, where it could come to 0.
    return static_cast<float>(GetBlockSize()) / rate * 100.0f;
}

void ug_feedback_delay_out::OutputRoutine(int start, int count) {
    bool active = false;
    // The two countdowns are independent: the delay value can be finished while audio is still
    // copied, or the other way round.
    if (static_countdown > 0) {
        if (delay_time_out != nullptr && count > 0)
            std::fill(delay_time_out + start, delay_time_out + start + count, DelayTimeValue());
        static_countdown -= count;
        active = true;
    }
    if (copy_running || copy_countdown > 0) {
        // The staging block still holds what the input half wrote at these
        // positions one sub-block ago: this half runs before it.
        const float* from = partner != nullptr ? partner->audio_out : nullptr;
        if (audio_out != nullptr && count > 0) {
            if (from != nullptr)
                std::copy(from + start, from + start + count, audio_out + start);
            else
                std::fill(audio_out + start, audio_out + start + count, 0.0f);
        }
        if (!copy_running) copy_countdown -= count;
        active = true;
    }
    // The call that uses up a countdown still counts as active, so sleep begins only with a later
    // call that finds nothing left to write.
    if (!active) SleepRoutine(start, count);
}

void ug_feedback_delay_out::MarkPolyUpstream() {
    ug_base::MarkPolyUpstream();
    if (partner != nullptr) partner->MarkPolyUpstream();
}

void ug_feedback_delay_out::PropagateVoiceUp(int32_t voice) {
    ug_base::PropagateVoiceUp(voice);
    if (partner != nullptr) partner->PropagateVoiceUp(voice);
}

ug_base* ug_feedback_delay_out::Clone(ug_clone_lookup* lookup) {
    auto* clone = static_cast<ug_feedback_delay_out*>(ug_base::Clone(lookup));
    if (lookup != nullptr && partner != nullptr) {
        ug_base* found = lookup->Lookup(partner);
        if (found != nullptr && found != partner) {
            if (auto* other = dynamic_cast<ug_feedback_delay*>(found)) {
                clone->partner = other;
                other->partner = clone;
            }
        }
    }
    return clone;
}
