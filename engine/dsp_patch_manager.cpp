#include "engine/dsp_patch_manager.h"

#include "engine/dsp_patch_parameter.h"
#include "engine/message_streams.h"
#include "engine/ug_container.h"
#include "engine/wq_audio_master.h"
#include "params/patch_parameter.h"

#include <algorithm>

dsp_patch_manager::dsp_patch_manager(int32_t h, ug_container* container)
    : container_(container), master_(container != nullptr ? container->master : nullptr) {
    RegisterDspPatchParameterTypes();
    handle = h;
    if (master_ != nullptr && h != 0) {
        master_->RegisterTarget(this, h);
        registered_ = true;
    }
}

dsp_patch_manager::~dsp_patch_manager() {
    learn_target_ = nullptr;
    filed_head_ = filed_tail_ = nullptr;
    for (auto& p : parameters_) p.reset();
    parameters_.clear();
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
    Adopt(std::unique_ptr<dsp_patch_parameter_base>(twin))->Init(stream);
}

dsp_patch_parameter_base* dsp_patch_manager::Adopt(std::unique_ptr<dsp_patch_parameter_base> parameter) {
    parameter->SetManager(this);
    parameters_.push_back(std::move(parameter));
    return parameters_.back().get();
}

dsp_patch_parameter_base* dsp_patch_manager::FindParameter(int32_t h) const {
    for (const auto& p : parameters_)
        if (p->handle == h) return p.get();
    return nullptr;
}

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
        SetMidiController(target, id);
        target->automation_id = id;
        if (dsp_to_ui_que* queue = GetUiQueue()) {
            my_msg_que_output_stream out(queue, target->handle, kMsgLearn);
            out.WriteInt(id);
            out.Send();
        }
    }
    for (dsp_patch_parameter_base* p = filed_head_; p != nullptr;) {
        dsp_patch_parameter_base* next = p->filed_next;
        if (p->filed_id == id) p->OnMidiController(time, value);
        p = next;
    }
}
