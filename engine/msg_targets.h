// The receivers of queue messages: ui_msg_target on the user-interface side,
// dsp_msg_target on the engine side. Twins share one handle: the
// user-interface object's handle from its plug-in instance's HandleTable, under
// which the engine master registers the engine-side twin.
#pragma once

#include "engine/handle_table.h"
#include "engine/lock_free_fifo.h"
#include "engine/message_streams.h"

#include <cstdint>

// Base of every user-interface-side receiver. It registers itself in a
// HandleTable (the one given, or the current one) when constructed and
// unregisters when destroyed. User-interface thread only.
class ui_msg_target {
public:
    // Registers in HandleTable::Current(); without a current table the object
    // has handle 0 until RegisterIn.
    ui_msg_target();
    explicit ui_msg_target(HandleTable* table);
    // A copy is a new receiver with a handle of its own in the same table.
    ui_msg_target(const ui_msg_target& other);
    ui_msg_target& operator=(const ui_msg_target&) { return *this; }  // keeps its handle
    virtual ~ui_msg_target();

    // Moves the registration to another table (null: unregistered).
    void RegisterIn(HandleTable* table);

    // The handle the table gave this object; 0 when unregistered.
    int32_t GetHandle() const { return handle_; }
    HandleTable* GetHandleTable() const { return table_; }
    // The receiver registered under the handle in the table, or null.
    static ui_msg_target* FromHandle(const HandleTable& table, int32_t handle);

    // Reads the payload of a message addressed to this object. The base reads
    // nothing and ignores the message.
    virtual void OnMessage(uint32_t id, my_input_stream* stream);

private:
    HandleTable* table_ = nullptr;
    int32_t handle_ = 0;
};

// Base of every engine-side receiver (modules, the master, the patch manager
// and its parameters). The engine master sets the handle when it registers the
// target (the handle of its user-interface twin). Audio thread (or the
// sending thread while no audio block can run).
class dsp_msg_target {
public:
    dsp_msg_target() = default;
    virtual ~dsp_msg_target() = default;

    // Reads the payload of a message addressed to this object. The base reads
    // nothing and ignores the message.
    virtual void OnMessage(uint32_t id, my_input_stream* stream);

    int32_t GetHandle() const { return handle; }
    void SetHandle(int32_t h) { handle = h; }

    int32_t handle = 0;
};

// Hands the messages committed in a queue when the drain starts to their
// engine-side receivers: for each, reads the handle, asks find(handle) for the
// receiver, reads the id and calls its OnMessage, which reads the payload.
// When no receiver has the handle, the payload's length cannot be known: the
// rest of the committed data is dropped and the drain ends, so the stream
// stays aligned on message boundaries. Returns the number of messages handed
// on. Audio thread (or the sending thread under the block exclusion);
// allocates nothing.
template <class FindTarget>
int32_t DrainDspQueue(lock_free_fifo& queue, FindTarget&& find) {
    my_msg_que_input_stream stream(&queue);
    const int64_t budget = queue.BytesAvailable();  // messages committed later wait
    int32_t handled = 0;
    // Each round consumes at least one byte while the budget lasts, so the
    // drain ends however the payloads are read.
    while (stream.Consumed() < budget) {
        const int32_t handle = stream.ReadInt();
        dsp_msg_target* target = find(handle);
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

// The user-interface thread's drain of the engine-to-panel queue: first leaves
// discard mode (dropping everything committed) when the queue overflowed, then
// hands every message committed at the start to the receiver that the handle
// table knows under its handle. An unknown handle (an object already gone)
// drops the rest of the committed data, as on the engine side. Returns the
// number of messages handed on. User-interface thread only.
int32_t DrainUiQueue(dsp_to_ui_que& queue, const HandleTable& table);
