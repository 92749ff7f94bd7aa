/*
 * Links incoming messages and controllers to the engine twins and carries their values back to the
 * user interface. OnMessage creates a twin and hands it to Adopt, which owns it from then on; the
 * filing list, the learn slot and the confirmation list hold plain pointers to such twins.
 * SetMidiController keeps the first two in step, and OnMidiController walks them. NoteConfirmation
 * records what was sent, and RetryConfirmations later settles or repeats it, so both work on the
 * same list.
 */
#include "engine/dsp_patch_manager.h"

#include "engine/dsp_patch_parameter.h"
#include "engine/message_streams.h"
#include "engine/ug_container.h"
#include "engine/wq_audio_master.h"
#include "params/patch_parameter.h"

#include <algorithm>

// A null container leaves the master null too; the manager then joins no list, registers no handle
// and finds no queue.
dsp_patch_manager::dsp_patch_manager(int32_t h, ug_container* container)
    : container_(container), master_(container != nullptr ? container->master : nullptr) {
    RegisterDspPatchParameterTypes();
    handle = h;
    if (master_ != nullptr && h != 0) {
        master_->RegisterTarget(this, h);
        registered_ = true;
    }
    // Joining the master's list does not depend on the handle, so a manager with handle 0 is
    // linked although it is not registered. The overflow count is taken here so that earlier
    // overflows are not read as losses of this manager.
    if (master_ != nullptr) {
        next_in_master_ = master_->patch_managers;
        master_->patch_managers = this;
        if (dsp_to_ui_que* queue = GetUiQueue()) seen_overflows_ = queue->OverflowCount();
    }
}

dsp_patch_manager::~dsp_patch_manager() {
    if (master_ != nullptr) {
        // Walking the links rather than the managers lets the head and a middle entry be removed
        // by the same assignment.
        for (dsp_patch_manager** link = &master_->patch_managers; *link != nullptr; link = &(*link)->next_in_master_) {
            if (*link == this) {
                *link = next_in_master_;
                break;
            }
        }
    }
    // The plain pointers are dropped before the twins they point to are deleted.
    confirming_.clear();
    learn_target_ = nullptr;
    filed_head_ = filed_tail_ = nullptr;
    // Resetting one by one fixes the order of deletion, which clearing the vector alone would not
    // promise.
    for (auto& p : parameters_) p.reset();
    parameters_.clear();
    // The lookup guards against removing another target that has since been registered under the
    // same handle.
    if (registered_ && master_ != nullptr && master_->FindTarget(handle) == this) master_->UnregisterTarget(handle);
}

dsp_to_ui_que* dsp_patch_manager::GetUiQueue() const {
    AudioMasterHost* host = master_ != nullptr ? master_->GetHost() : nullptr;
    return host != nullptr ? host->GetUiQueue() : nullptr;
}

void dsp_patch_manager::OnMessage(uint32_t id, my_input_stream* stream) {
    if (id != kMsgInit) return;
    const int32_t type = stream->ReadInt();
    std::unique_ptr<PersistentObject> made = CreatePersistentObject(type);
    // The cast gives null both when nothing was made and when the object is of some other kind; in
    // the second case the unique_ptr still deletes it.
    auto* twin = dynamic_cast<dsp_patch_parameter_base*>(made.get());
    if (twin == nullptr) {
        // The payload of an unknown type cannot be read past: everything
        // queued after it is dropped, so that no later byte is taken for
        // the start of a message.
        unsigned char sink[64];
        for (int32_t left = stream->Available(); left > 0; left = stream->Available()) {
            const int32_t n = left < int32_t(sizeof sink) ? left : int32_t(sizeof sink);
            if (stream->Read(sink, n) <= 0) break;
        }
        return;
    }
    made.release();
    // Ownership moves to the twin's own type, and adoption comes before Init so that the twin
    // already knows its manager while it reads its payload.
    Adopt(std::unique_ptr<dsp_patch_parameter_base>(twin))->Init(stream);
}

dsp_patch_parameter_base* dsp_patch_manager::Adopt(std::unique_ptr<dsp_patch_parameter_base> parameter) {
    parameter->SetManager(this);
    parameters_.push_back(std::move(parameter));
    confirming_.reserve(parameters_.size());
    return parameters_.back().get();
}

dsp_patch_parameter_base* dsp_patch_manager::FindParameter(int32_t h) const {
    for (const auto& p : parameters_)
        if (p->handle == h) return p.get();
    return nullptr;
}

// A missing neighbour means the twin was at that end of the list, so the head or tail moves
// instead. With A, B, C filed, removing A makes B the head and clears B's back link.
void dsp_patch_manager::Unfile(dsp_patch_parameter_base* p) {
    if (!p->filed) return;
    if (p->filed_prev != nullptr) p->filed_prev->filed_next = p->filed_next; else filed_head_ = p->filed_next;
    if (p->filed_next != nullptr) p->filed_next->filed_prev = p->filed_prev; else filed_tail_ = p->filed_prev;
    p->filed_prev = p->filed_next = nullptr;
    p->filed = false;
    p->filed_id = kMidiAutomationNone;
}

void dsp_patch_manager::SetMidiController(dsp_patch_parameter_base* p, int32_t id) {
    if (p == nullptr) return;
    // Unfiling first keeps a twin from being linked twice; filing it again, even under the same
    // id, moves it to the end.
    Unfile(p);
    if (learn_target_ == p) learn_target_ = nullptr;
    if (id >= 0) {
        p->filed = true;
        p->filed_id = id;
        p->filed_prev = filed_tail_;
        p->filed_next = nullptr;
        if (filed_tail_ != nullptr) filed_tail_->filed_next = p; else filed_head_ = p;
        filed_tail_ = p;
    } else if (id == kMidiAutomationLearn) {
        // One slot: a second parameter set to learn replaces the first.
        learn_target_ = p;
    }
}

std::vector<dsp_patch_parameter_base*> dsp_patch_manager::GetFiled(int32_t id) const {
    std::vector<dsp_patch_parameter_base*> found;
    for (dsp_patch_parameter_base* p = filed_head_; p != nullptr; p = p->filed_next)
        if (p->filed_id == id) found.push_back(p);
    return found;
}

void dsp_patch_manager::OnMidiController(int32_t time, int32_t id, float value) {
    if (id < 0) return;
    if (dsp_patch_parameter_base* target = learn_target_) {
        // This call also empties the learn slot, hence the local copy of the pointer. As the twin
        // is filed before the walk below, the controller movement that taught it also moves it.
        SetMidiController(target, id);
        target->automation_id = id;
        if (dsp_to_ui_que* queue = GetUiQueue()) {
            my_msg_que_output_stream out(queue, target->handle, kMsgLearn);
            out.WriteInt(id);
            out.Send();
        }
    }
    for (dsp_patch_parameter_base* p = filed_head_; p != nullptr;) {
        // The successor is read before the call, because unfiling p during it would clear p's
        // links and end the walk early.
        dsp_patch_parameter_base* next = p->filed_next;
        if (p->filed_id == id) p->OnMidiController(time, value);
        p = next;
    }
}

void dsp_patch_manager::NoteConfirmation(dsp_patch_parameter_base* p, bool sent, bool no_host_report,
                                         const UPlug* plug) {
    using state = dsp_patch_parameter_base::gui_confirmation;
    if (!p->confirmation_listed) {
        // Room for every adopted twin was made with it; a twin from elsewhere
        // goes untracked rather than allocating here.
        if (confirming_.size() >= confirming_.capacity()) return;
        confirming_.push_back(p);
        p->confirmation_listed = true;
    }
    // A twin already listed is overwritten, not added again, so one entry stands for its latest
    // send only.
    p->confirmation = sent ? state::in_flight : state::unsent;
    p->confirmation_no_host_report = no_host_report;
    p->confirmation_plug = plug;
}

void dsp_patch_manager::RetryConfirmations() {
    using state = dsp_patch_parameter_base::gui_confirmation;
    if (confirming_.empty()) return;
    dsp_to_ui_que* queue = GetUiQueue();
    if (queue == nullptr) return;
    const uint32_t overflows = queue->OverflowCount();
    // Testing for a difference rather than a greater count keeps this right when the counter
    // wraps.
    if (overflows != seen_overflows_) {
        // The next drain throws away what the queue held: those values are lost.
        seen_overflows_ = overflows;
        for (dsp_patch_parameter_base* p : confirming_)
            if (p->confirmation == state::in_flight) p->confirmation = state::unsent;
    } else if (!queue->InDiscardMode() && queue->BytesAvailable() == 0) {
        // The user interface has read every "ppc" queued so far.
        for (dsp_patch_parameter_base* p : confirming_)
            if (p->confirmation == state::in_flight) p->confirmation = state::none;
    }
    if (!queue->InDiscardMode()) {
        // Nothing of this thread's is being written now, so the free bytes
        // are the size less one less what is committed and unread (the
        // reader can only free more meanwhile).
        const int32_t reserve = queue->Size() / kConfirmationQueueReserve;
        int32_t free_bytes = queue->Size() - 1 - queue->BytesAvailable();
        for (dsp_patch_parameter_base* p : confirming_) {
            if (p->confirmation != state::unsent) continue;
            const UPlug* plug = p->confirmation_plug;
            // The counting stream measures the value first, so the room is known before anything
            // is written to the queue.
            my_counting_output_stream value;
            if (plug != nullptr)
                p->WritePlugValue(&value, plug);
            else
                p->WriteValue(&value);
            const int64_t need = 8 + 1 + value.Count();  // handle, id, flag, value
            if (free_bytes - need < reserve) continue;  // a shorter value may fit
            if (plug != nullptr)
                p->SendPlugValueToGui(plug);
            else
                p->SendValueToGui(p->confirmation_no_host_report);
            if (p->confirmation == state::unsent) break;  // the queue took nothing
            free_bytes -= int32_t(need);
        }
    }
    // Those that need nothing more leave the list, the others keep their order.
    size_t kept = 0;
    // Compacts in place: kept never overtakes the reading position, so no unread entry is
    // overwritten. From none, unsent, none, in_flight the second and fourth remain, and kept ends
    // at 2.
    for (dsp_patch_parameter_base* p : confirming_) {
        if (p->confirmation == state::none)
            p->confirmation_listed = false;
        else
            confirming_[kept++] = p;
    }
    // Shrinking leaves the capacity as it was, which NoteConfirmation relies on for adding without
    // allocation.
    confirming_.resize(kept);
}
