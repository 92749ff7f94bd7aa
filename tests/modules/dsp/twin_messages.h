// Stands in, for the tests, for the panel side's end of a module's twin
// handle: a receiver in the instance's handle table that hands what the
// engine sends to a module twin ("refr", "updt" ...) to its document object,
// and gives the twin that handle.
#pragma once

#include "docmodel/ug.h"
#include "engine/handle_table.h"
#include "engine/message_streams.h"
#include "engine/msg_targets.h"
#include "engine/ug_base.h"
#include "engine/wq_audio_master.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace twin_messages {

class document_end : public ui_msg_target {
public:
    document_end(HandleTable* table, WqAudioMaster* master, CUG* module) : ui_msg_target(table), module_(module) {
        ug_base* twin = module->GetUg();
        if (twin != nullptr && master != nullptr) {
            if (twin->handle != 0) master->UnregisterTarget(twin->handle);
            master->RegisterTarget(twin, GetHandle());
        }
    }
    void OnMessage(uint32_t id, my_input_stream* stream) override {
        ids.push_back(id);
        if (id == kMsgRefresh) {
            module_->Refresh();
        } else {
            module_->OnUiMessage(id, stream);
        }
    }
    std::vector<uint32_t> ids;

private:
    CUG* module_;
};

}  // namespace twin_messages
