/*
 * Keeps user-interface receivers registered in a handle table and delivers queued messages to
 * them. Constructors, destructor and table changes go through RegisterIn, which keeps the table
 * and handle of an object in step. The drain reads a handle, finds its receiver, reads the id and
 * leaves the payload to OnMessage.
 */
#include "engine/msg_targets.h"

namespace {
// Kind tag of ui_msg_target entries in a HandleTable.
const char kUiTargetKind = 0;
}

ui_msg_target::ui_msg_target() { RegisterIn(HandleTable::Current()); }

ui_msg_target::ui_msg_target(HandleTable* table) { RegisterIn(table); }

ui_msg_target::ui_msg_target(const ui_msg_target& other) { RegisterIn(other.table_); }

ui_msg_target::~ui_msg_target() { RegisterIn(nullptr); }

void ui_msg_target::RegisterIn(HandleTable* table) {
    // Must come before table_ changes, because the old handle has a meaning only in the old table.
    if (table_ != nullptr) table_->Unregister(handle_);
    table_ = table;
    handle_ = table_ != nullptr ? table_->Register(this, &kUiTargetKind) : 0;
}

ui_msg_target* ui_msg_target::FromHandle(const HandleTable& table, int32_t handle) {
    // The cast relies on RegisterIn having stored a ui_msg_target pointer under this same tag
    // address.
    return static_cast<ui_msg_target*>(table.Find(handle, &kUiTargetKind));
}

void ui_msg_target::OnMessage(uint32_t, my_input_stream*) {}

void dsp_msg_target::OnMessage(uint32_t, my_input_stream*) {}

int32_t DrainUiQueue(dsp_to_ui_que& queue, const HandleTable& table) {
    queue.DiscardIfOverflowed();
    my_msg_que_input_stream stream(&queue);
    // Measured after the discard and fixed for the whole drain, so messages committed by a handler
    // wait for the next one.
    const int64_t budget = queue.BytesAvailable();
    int32_t handled = 0;
    while (stream.Consumed() < budget) {
        const int32_t handle = stream.ReadInt();
        ui_msg_target* target = ui_msg_target::FromHandle(table, handle);
        if (target == nullptr) {
            queue.SkipToCommitted();
            break;
        }
        const uint32_t id = static_cast<uint32_t>(stream.ReadInt());
        target->OnMessage(id, &stream);
        ++handled;
    }
    return handled;
}
