/*
 * Connects user-interface objects with their engine twins through shared message handles. Patch
 * receivers and document modules are each represented by an entry in the handle table, which
 * forwards engine messages to the object behind it; Send goes the other way, through the master's
 * queue. A patch manager must be registered before CreateDspManager is called, since its container
 * is found through that handle. The link owns the entries and the engine-side managers, while the
 * objects behind the entries are held by plain pointers.
 */
#include "engine/patch_engine_link.h"

#include "docmodel/container.h"
#include "docmodel/observers.h"
#include "docmodel/ug.h"
#include "engine/dsp_patch_manager.h"
#include "engine/message_streams.h"
#include "engine/msg_targets.h"
#include "engine/ug_container.h"
#include "engine/wq_audio_master.h"
#include "params/patch_manager.h"

// Reads a queue message's payload for a user-interface receiver.
class queue_payload_reader : public PatchMessageReader {
public:
    explicit queue_payload_reader(my_input_stream* stream) : stream_(stream) {}
    size_t ReadBytes(void* out, size_t n) override {
        return static_cast<size_t>(stream_->Read(out, static_cast<int32_t>(n)));
    }
    size_t Available() const override {
        const int32_t n = stream_->Available();
        // A negative count would turn into a huge size_t, so it is reported as 0.
        return n > 0 ? static_cast<size_t>(n) : 0;
    }

private:
    my_input_stream* stream_;
};

// The handle-table entry of one receiver: engine messages addressed to its
// handle are handed to the receiver.
class patch_engine_link::receiver_target : public ui_msg_target {
public:
    receiver_target(HandleTable* table, PatchMessageReceiver* receiver) : ui_msg_target(table), receiver_(receiver) {}
    void OnMessage(uint32_t id, my_input_stream* stream) override {
        // The reader lives on the stack for this one call, so a receiver must take what it needs
        // from it before returning.
        queue_payload_reader payload(stream);
        receiver_->OnPatchMessage(id, payload);
    }
    PatchMessageReceiver* Receiver() const { return receiver_; }

private:
    PatchMessageReceiver* receiver_;
};

// The handle-table entry of a document module: its twin's messages go to
// the module. A module deleted while its twin still runs takes the entry out
// of the handle table, so that its twin's messages meet an unknown handle
// (the drain drops the rest of what is committed, as for any object gone).
class patch_engine_link::module_target : public ui_msg_target, public Notifiable {
public:
    // Attaching brings the module's destruction notice to OnNotify, which keeps module_ from
    // dangling.
    module_target(HandleTable* table, CUG* module) : ui_msg_target(table), module_(module) { module_->Attach(this); }
    ~module_target() override {
        if (module_ != nullptr) module_->Detach(this);
    }
    void OnMessage(uint32_t id, my_input_stream* stream) override {
        if (module_ != nullptr) module_->OnUiMessage(id, stream);
    }
    void OnNotify(Notifier* subject, int id, void*) override {
        // The cast to Notifier goes by way of Notifier2, so the subject is compared with the
        // address of that particular base.
        if (module_ == nullptr || subject != static_cast<Notifier*>(static_cast<Notifier2*>(module_))) return;
        if (id != kNotifySubjectDestroyed) return;
        // Detach needs the pointer, so it comes before the reset; the null then keeps the
        // destructor from detaching again. The entry itself stays in modules_ until the link goes.
        module_->Detach(this);
        module_ = nullptr;
        RegisterIn(nullptr);
    }

private:
    CUG* module_;
};

patch_engine_link::patch_engine_link(WqAudioMaster* master, HandleTable* table) : master_(master), table_(table) {}

patch_engine_link::~patch_engine_link() {
    // The managers go first, while the receiver and module entries still exist. Implicit member
    // destruction would run in reverse order of declaration and delete the modules before them.
    managers_.clear();
    receivers_.clear();
    modules_.clear();
}

void patch_engine_link::AddressModule(CUG* module) {
    ug_base* twin = module != nullptr ? module->GetUg() : nullptr;
    if (twin == nullptr || twin->handle != 0 || master_ == nullptr || table_ == nullptr) return;
    auto target = std::make_unique<module_target>(table_, module);
    const int32_t handle = target->GetHandle();
    // Without a handle the new entry is destroyed on return, which also detaches it from the
    // module.
    if (handle == 0) return;
    // The twin is registered under the entry's own number, so one handle names both sides.
    master_->RegisterTarget(twin, handle);
    modules_.push_back(std::move(target));
}

int32_t patch_engine_link::RegisterReceiver(PatchMessageReceiver* receiver) {
    if (receiver == nullptr || table_ == nullptr) return 0;
    auto target = std::make_unique<receiver_target>(table_, receiver);
    const int32_t handle = target->GetHandle();
    if (handle == 0) return 0;
    receivers_[handle] = std::move(target);
    return handle;
}

// Erasing destroys the entry, and its base destructor takes the handle out of the table. An
// unknown handle changes nothing.
void patch_engine_link::UnregisterReceiver(int32_t handle) { receivers_.erase(handle); }

PatchMessageReceiver* patch_engine_link::FindReceiver(int32_t handle) const {
    auto it = receivers_.find(handle);
    return it != receivers_.end() ? it->second->Receiver() : nullptr;
}

bool patch_engine_link::Send(int32_t handle, uint32_t id, const std::vector<uint8_t>& payload) {
    if (master_ == nullptr) return false;
    // The constructor writes the handle and id, 8 bytes, ahead of the payload: 12 payload bytes
    // make a message of 20.
    my_msg_que_output_stream out(&master_->GetGuiQueue(), handle, id);
    if (!payload.empty()) out.Write(payload.data(), static_cast<int32_t>(payload.size()));
    return out.Send();
}

void patch_engine_link::CreateDspManager(int32_t managerHandle) {
    // A dynamic_cast of null gives null, so an unknown handle and a receiver of another kind both
    // end at the twin check below.
    auto* manager = dynamic_cast<CPatchManager*>(FindReceiver(managerHandle));
    CContainer* owner = manager != nullptr ? manager->GetOwner() : nullptr;
    auto* twin = owner != nullptr ? dynamic_cast<ug_container*>(owner->GetUg()) : nullptr;
    if (twin == nullptr) return;
    managers_.push_back(std::make_unique<dsp_patch_manager>(managerHandle, twin));
    // The twin only borrows the pointer; managers_ keeps the ownership.
    twin->patch_manager = managers_.back().get();
}

int32_t patch_engine_link::GetModuleHandle(const CDocOb* module) {
    const auto* ug = dynamic_cast<const CUG*>(module);
    ug_base* twin = ug != nullptr ? ug->GetUg() : nullptr;
    if (twin == nullptr || master_ == nullptr) return 0;
    // The handle is read back from the twin afterwards, so the result stays 0 if none was
    // assigned.
    if (twin->handle == 0) master_->EnsureHandle(twin);
    return twin->handle;
}
