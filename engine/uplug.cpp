/*
 * Implements the wiring between modules: plugs own or borrow their storage, connectors link them,
 * and changes reach the receivers as queued events. An audio output allocates a block and hands
 * its address to the inputs already connected, which read the samples in place. SetState queues
 * the announcements on the receiving modules, and midi_output::Send queues MIDI records there
 * directly. A connector sits in the lists of both its plugs, so its destructor has to remove it
 * from both, and a plug's connectors must be gone before the plug is destroyed.
 */
#include "engine/uplug.h"

#include "docmodel/interface_object.h"
#include "docmodel/utilities.h"
#include "engine/container_seams.h"
#include "engine/ug_base.h"
#include "engine/wq_audio_master.h"

#include <algorithm>
#include <cstring>
#include <new>

// ---------------------------------------------------------------- USampBlock

USampBlock::USampBlock(int32_t sub_block_size) : block_size(sub_block_size > 0 ? sub_block_size : 1) {
    // The spare samples are allocated and zeroed but lie outside block_size: a block of 64 has 72
    // floats, of which Fill, FillRange and Add touch 64.
    const size_t count = static_cast<size_t>(block_size) + kSpareSamples;
    data = static_cast<float*>(::operator new[](count * sizeof(float), std::align_val_t(16)));
    std::memset(data, 0, count * sizeof(float));
}

// Must name the same alignment as the allocation; a plain delete[] would not match the aligned
// operator new[].
USampBlock::~USampBlock() { ::operator delete[](data, std::align_val_t(16)); }

void USampBlock::Fill(float value) { std::fill(data, data + block_size, value); }

void USampBlock::Clear() { Fill(0.0f); }

void USampBlock::FillRange(int32_t start, int32_t count, float value) {
    // A negative start is refused outright rather than clipped, while a range running past the end
    // is shortened: in a block of 64, start 60 with count 10 writes 4 samples.
    if (start < 0 || count <= 0 || start >= block_size) return;
    count = std::min(count, block_size - start);
    std::fill(data + start, data + start + count, value);
}

void USampBlock::Add(const USampBlock* other) {
    if (other == nullptr) return;
    // The shorter block sets the length, so blocks of different sizes can be added without running
    // past either.
    const int32_t n = std::min(block_size, other->block_size);
    for (int32_t i = 0; i < n; ++i) data[i] += other->data[i];
}

// ----------------------------------------------------------------- connector

connector::connector(UPlug* from_plug, UPlug* to_plug) : from(from_plug), to(to_plug) {
    // Only the two lists are filled here; the receiver's block pointer is not touched. New
    // connectors go to the tail, so the head is the oldest one, which HasRealConnection and
    // SetDefaultFromText look at.
    from->connections.AddTail(this);
    to->connections.AddTail(this);
}

connector::~connector() {
    // Both end pointers stay set while the plugs unhook, because the receiving plug still reads
    // c->from to tell its storage which source has left.
    if (from != nullptr) from->RemoveConnector(this);
    if (to != nullptr) to->RemoveConnector(this);
}

// ------------------------------------------------------------ MIDI records

void midi_message_ring::Init() {
    SetCapacity(kCapacity);
    read_index = 0;
    write_index = 0;
}

void midi_message_ring::Push(const midi_message_rec& rec) {
    // A ring without entries drops the record; the modulo below would otherwise divide by zero.
    if (capacity <= 0) return;
    entries[write_index] = rec;
    write_index = (write_index + 1) % capacity;
}

midi_message_rec midi_message_ring::PeekAt(int32_t reader_index) const {
    // An empty ring and an invalid index both give a zero record, which a caller cannot tell from
    // a stored one. Compare the reader index with write_index first, as ug_vst_out::TakeHostMidi
    // does.
    if (capacity <= 0 || reader_index == write_index || reader_index < 0 || reader_index >= capacity) {
        return midi_message_rec{};
    }
    return entries[reader_index];
}

midi_message_rec midi_message_ring::PopAt(int32_t& reader_index) {
    if (capacity <= 0 || reader_index == write_index || reader_index < 0 || reader_index >= capacity) {
        return midi_message_rec{};
    }
    midi_message_rec rec = entries[reader_index];
    reader_index = (reader_index + 1) % capacity;
    // The reader's own index decides what is read; read_index is only a copy of the latest
    // position.
    read_index = reader_index;
    return rec;
}

void midi_message_ring::SetCapacity(int32_t n) {
    // The old entries go first, so with n of 0 or less the ring ends up without storage and Push,
    // PeekAt and PopAt do nothing.
    FreeEntries();
    if (n <= 0) return;
    entries = new midi_message_rec[static_cast<size_t>(n)]();
    capacity = n;
    // Each index is checked on its own against the new size: with n = 200, an index of 300 becomes
    // 0 while one of 150 stays.
    if (read_index >= n) read_index = 0;
    if (write_index >= n) write_index = 0;
}

void midi_message_ring::FreeEntries() {
    delete[] entries;
    entries = nullptr;
    // The zero capacity is what the other methods test, so it must be cleared along with the
    // pointer.
    capacity = 0;
}

bool midi_input::Accepts(int32_t message) const {
    if (channel == -1) return true;
    const int32_t status = message & 0xFF;
    // System messages carry no channel in the low nibble and so pass every filter. With channel 3,
    // status 0x93 is accepted, 0x95 refused and 0xF8 accepted.
    return status >= 0xF0 || (status & 0x0F) == channel;
}

void midi_output::Send(const midi_message_rec& rec) {
    // The connection list is reached through the plug, so nothing is delivered until that pointer
    // is set; AllocateStorage sets it for storage it creates.
    if (plug == nullptr) return;
    POSITION pos = plug->connections.GetHeadPosition();
    while (pos != nullptr) {
        connector* c = plug->connections.GetNext(pos);
        const midi_input* in = c->to->GetMidiInput();
        // An input without storage of its own takes every channel.
        if (in != nullptr && !in->Accepts(rec.message)) continue;
        c->to->owner->QueueMidiEvent(rec.time, rec.message, c->to);
    }
}

void midi_output::Send(int32_t time, int32_t message) {
    midi_message_rec rec;
    rec.time = time;
    rec.message = message;
    Send(rec);
}

// --------------------------------------------------------------------- UPlug

namespace {

int32_t PlugFlagsFromDescription(const InterfaceObject& d) {
    int32_t f = 0;
    // This bit is inverted: polyphony passes when the description's flag is clear.
    if (d.IsFlag200Clear()) f |= UPF_POLY_PASSES;
    if (d.GetFlags() & PF_BY_REFERENCE) f |= UPF_BY_REFERENCE;
    if (d.GetFlags() & (PF_GUI_PATCH_PARAMETER | PF_PATCH_PARAMETER)) f |= UPF_PARAMETER;
    return f;
}

// Parameter plugs take defaults the way inputs do.
bool IsInputSide(int32_t direction) { return direction == DR_IN || direction == DR_PARAMETER; }

}  // namespace

// Storage named by the description belongs to the module, so UPF_OWNS_STORAGE stays clear and the
// destructor leaves it alone.
UPlug::UPlug(ug_base* owner_module, const InterfaceObject& description)
    : owner(owner_module),
      data(description.GetParameterMember()),
      bound_slot(static_cast<float**>(description.GetValueMember())),
      direction(description.GetDirection()),
      datatype(description.GetDatatype()),
      plug_flags(PlugFlagsFromDescription(description)),
      name(description.GetName()) {
    own_value.ptr = nullptr;
}

UPlug::UPlug(ug_base* owner_module, int32_t dir, int32_t type) : owner(owner_module), direction(dir), datatype(type) {
    own_value.ptr = nullptr;
}

// The two masked flags describe the prototype's own storage and its unannounced default. The copy
// has neither, as its data stays null until AllocateStorage runs.
UPlug::UPlug(ug_base* owner_module, const UPlug& prototype)
    : owner(owner_module),
      direction(prototype.direction),
      datatype(prototype.datatype),
      plug_flags(prototype.plug_flags & ~(UPF_OWNS_STORAGE | UPF_DEFAULT_PENDING)),
      name(prototype.name) {
    own_value.ptr = nullptr;
}

UPlug::~UPlug() {
    // Only storage made by AllocateStorage is deleted. Each case casts back to the type created
    // there, since deleting through a void pointer would run no destructor; values held in
    // own_value need no freeing.
    if (!(plug_flags & UPF_OWNS_STORAGE) || data == nullptr) return;
    switch (datatype) {
        case DT_AUDIO: delete static_cast<USampBlock*>(data); break;
        case DT_MIDI:
            if (direction == DR_OUT) delete static_cast<midi_output*>(data);
            else delete static_cast<midi_input*>(data);
            break;
        case DT_TEXT: delete static_cast<CString*>(data); break;
        case DT_DOUBLE: delete static_cast<double*>(data); break;
        default: break;
    }
}

void UPlug::AllocateStorage() {
    switch (datatype) {
        case DT_AUDIO: {
            if (direction == DR_OUT) {
                const int32_t size = owner != nullptr && owner->GetBlockSize() > 0 ? owner->GetBlockSize()
                                                                                   : WqAudioMaster::kDefaultBlockSize;
                auto* block = static_cast<USampBlock*>(data);
                // An owned block that is large enough is kept, so the pointers receivers hold to
                // it stay valid: a block of 128 still serves a size of 64.
                if ((plug_flags & UPF_OWNS_STORAGE) && block != nullptr && block->block_size >= size) return;
                USampBlock* fresh = new USampBlock(size);
                if (plug_flags & UPF_OWNS_STORAGE) delete block;
                data = fresh;
                plug_flags |= UPF_OWNS_STORAGE;
                // Receivers connected before the block existed (or before it
                // was remade for the engine's size) point at it now.
                POSITION pos = connections.GetHeadPosition();
                // These inputs would otherwise keep the address of the block just deleted.
                // By-reference inputs are passed over because they do not keep a source block in
                // own_value.
                while (pos != nullptr) {
                    connector* c = connections.GetNext(pos);
                    if (c->from == this && !c->to->IsByReference()) c->to->own_value.ptr = fresh;
                }
            } else if (!IsByReference()) {
                // An audio input has no samples of its own; own_value.ptr holds the address of its
                // source's block.
                data = &own_value;
            }
            return;
        }
        case DT_MIDI:
            if (data != nullptr) return;
            if (direction == DR_OUT) {
                auto* out = new midi_output;
                // Send needs this link back to find the connections.
                out->plug = this;
                data = out;
            } else {
                data = new midi_input;
            }
            plug_flags |= UPF_OWNS_STORAGE;
            return;
        case DT_TEXT:
            if (data != nullptr && IsByReference()) return;  // a by_ref_storage, not a text
            if (data == nullptr) {
                data = new CString;
                plug_flags |= UPF_OWNS_STORAGE;
            }
            static_cast<CString*>(data)->str().reserve(size_t(kPlugTextCapacity));
            return;
        case DT_DOUBLE:
            if (data != nullptr) return;
            data = new double(0.0);
            plug_flags |= UPF_OWNS_STORAGE;
            return;
        default:
            // The remaining datatypes fit into the plug's own union, so nothing is allocated and
            // no ownership flag is set.
            if (data == nullptr) data = &own_value;
            return;
    }
}

void UPlug::SetState(int32_t time, state_type new_state) {
    // Repeating ST_RUN or ST_STOP queues nothing, while ST_STATIC passes because each one can
    // stand for a new value.
    if (new_state == state && new_state != ST_STATIC) return;
    // For audio, a second ST_STATIC at the same sample time is dropped because the receivers
    // already have that event. A plug that was running still gets through, as its receivers must
    // learn that it has settled.
    if (datatype == DT_AUDIO && new_state == ST_STATIC && static_time == time && state != ST_RUN) return;
    state = new_state;
    POSITION pos = connections.GetHeadPosition();
    while (pos != nullptr) {
        connector* c = connections.GetNext(pos);
        // The test keeps an input plug from sending events over the connections that feed it.
        if (c->from == this) c->to->owner->QueueStateChange(time, c, new_state);
    }
    if (new_state == ST_STATIC) {
        static_time = time;
        // Dropping back to ST_STOP means a following ST_STOP announces nothing.
        state = ST_STOP;
    } else {
        static_time = 0;
    }
}

USampBlock* UPlug::GetBlock() const {
    if (datatype != DT_AUDIO) return nullptr;
    if (direction == DR_OUT) return static_cast<USampBlock*>(data);
    if (IsByReference()) return nullptr;
    // Null until a source block has been assigned.
    return static_cast<USampBlock*>(own_value.ptr);
}

float* UPlug::GetSamplePointer() const {
    USampBlock* b = GetBlock();
    return b != nullptr ? b->data : nullptr;
}

float UPlug::GetValueAtPosition() const {
    USampBlock* b = GetBlock();
    if (b == nullptr || owner == nullptr) return 0.0f;
    const int32_t i = owner->GetBlockPosition();
    // The spare samples count as readable: with a block of 64, positions 0 to 71 return a sample
    // and others give 0.
    return i >= 0 && i < b->block_size + USampBlock::kSpareSamples ? b->data[i] : 0.0f;
}

bool UPlug::HasRealConnection() const {
    if (connections.IsEmpty()) return false;
    if (direction != DR_IN) return true;
    const connector* first = connections.GetHead();
    // Only the first connection is examined; an output with any connection has already returned
    // true above.
    return (first->from->owner->flags & UGF_IO_MODULE) == 0;
}

int32_t UPlug::GetIndex() const {
    if (owner == nullptr) return -1;
    for (int32_t i = 0; i < owner->GetPlugCount(); ++i) {
        if (owner->plugs[static_cast<size_t>(i)].get() == this) return i;
    }
    return -1;
}

void UPlug::RemoveConnector(connector* c) {
    POSITION pos = connections.Find(c);
    // A connector no longer in the list is ignored, so the notifications below happen once at
    // most.
    if (pos == nullptr) return;
    connections.RemoveAt(pos);
    if (c->to == this) {
        // MIDI plugs are excluded because their data is a midi_input, and the cast to
        // by_ref_storage would be wrong.
        if (IsByReference() && datatype != DT_MIDI && data != nullptr) GetByRefStorage()->OnSourceDisconnected(c->from);
        // Queued events still refer to the connector, which is about to be destroyed, so they must
        // go with it.
        if (owner != nullptr) owner->DropConnectorEvents(c);
    }
}

// Each deletion shortens the list through the connector's destructor, so the head is fetched anew
// instead of holding a position across the change.
void UPlug::DeleteConnectors() {
    while (!connections.IsEmpty()) delete connections.GetHead();
}

void UPlug::DisconnectAll() {
    while (!connections.IsEmpty()) {
        connector* c = connections.GetHead();
        const bool outgoing = c->from == this;
        // The far end and the direction must be read before the connector is deleted. With no
        // linked plug the connections are simply removed.
        UPlug* far = outgoing ? c->to : c->from;
        delete c;
        if (linked == nullptr) continue;
        if (outgoing) ug_base::ConnectPlugs(linked, far);
        else ug_base::ConnectPlugs(far, linked);
    }
}

void UPlug::WakeReceivers() {
    POSITION pos = connections.GetHeadPosition();
    while (pos != nullptr) {
        connector* c = connections.GetNext(pos);
        if (c->from == this) c->to->owner->Resume();
    }
}

void UPlug::MarkPolyAndPropagate() {
    plug_flags |= UPF_POLY_MARK;
    if (owner != nullptr) owner->MarkPolyDownstream();
}

void UPlug::PropagateUpstream() {
    if (owner != nullptr) owner->MarkPolyUpstream();
}

void UPlug::ParseValue(const CString& text) {
    if (datatype == DT_AUDIO) {
        // The text is in volts and 10 V is a sample of 1.0, so "5" fills the block with 0.5. For
        // an input, GetBlock returns the source's block, so that is the one filled.
        if (USampBlock* b = GetBlock()) b->Fill(static_cast<float>(StringToDouble(text) * 0.1));
        return;
    }
    // By-reference storage is a collecting object and not a variable, so writing a value through
    // data would corrupt it.
    if (data == nullptr || IsByReference()) return;
    switch (datatype) {
        case DT_ENUM: SetEnum(static_cast<int16_t>(StringToLong(text, 10))); break;
        case DT_INT: SetInt(StringToLong(text, 10)); break;
        case DT_BOOL: SetBool(StringToLong(text, 10) != 0); break;
        case DT_DOUBLE: SetDouble(StringToDouble(text)); break;
        case DT_FLOAT: SetFloat(static_cast<float>(StringToDouble(text))); break;
        case DT_TEXT: SetText(text); break;
        default: break;  // MIDI carries no value
    }
}

void UPlug::SetDefaultFromText(const CString& text) {
    if (datatype == DT_MIDI) return;
    if (IsInputSide(direction)) {
        // This redirect comes before the connection test, so the default goes to the plug linked
        // to the proxy even if this input is connected.
        if (proxy != nullptr && proxy->linked != nullptr) {
            proxy->linked->SetDefaultFromText(text);
            return;
        }
        if (!connections.IsEmpty()) {
            // A connected input gets its value from the source, so the default is written there
            // and flagged for announcement later.
            UPlug* source = connections.GetHead()->from;
            source->ParseValue(text);
            source->plug_flags |= UPF_DEFAULT_PENDING;
            source->owner->SendNotify(1, 0);
            return;
        }
        // A hidden source carries the value: on the container's
        // patch-parameter setter for a parameter plug, else on its IO module.
        // The root has no container to hold one: its own variable takes the
        // value.
        if (owner == nullptr) return;
        if (owner->container == nullptr) {
            if (datatype != DT_AUDIO) ParseValue(text);
            return;
        }
        // A later default for the same plug finds the connection made below and updates this
        // source, so no second hidden plug is added.
        ug_base* home = IsParameter() ? ContainerGetPatchParamSetter(owner->container)
                                      : ContainerGetIoModule(owner->container);
        if (home == nullptr) return;
        auto* hidden = new UPlug(home, DR_OUT, datatype);
        home->AppendPlug(hidden);
        // Storage must exist before the text is parsed, or the value would have nowhere to go; the
        // connection comes last, when the source already holds its value.
        hidden->AllocateStorage();
        hidden->ParseValue(text);
        ug_base::ConnectPlugs(hidden, this);
        return;
    }
    // Among outputs only audio ones take a default here; for other datatypes the text is ignored.
    if (direction == DR_OUT && datatype == DT_AUDIO) {
        if (USampBlock* b = GetBlock()) b->Fill(static_cast<float>(StringToDouble(text) * 0.1));
        plug_flags |= UPF_DEFAULT_PENDING;
        if (owner != nullptr) owner->SendNotify(1, 0);
    }
}

int32_t UPlug::ValueSnapshot() const {
    if (data == nullptr || IsByReference()) return 0;
    switch (datatype) {
        case DT_ENUM: return GetEnum();
        case DT_BOOL: return GetBool() ? 1 : 0;
        case DT_FLOAT: {
            int32_t bits;
            // Copies the bits without converting the number: 1.0f is returned as 0x3F800000.
            std::memcpy(&bits, data, 4);
            return bits;
        }
        case DT_INT: return GetInt();
        default: return 0;
    }
}

void UPlug::CopyValueFrom(const UPlug& source) {
    if (data == nullptr || source.data == nullptr || IsByReference() || source.IsByReference()) return;
    // The source's datatype sets how many bytes are copied, so both plugs must have the same one.
    // An enum copies just 2 bytes because the module's variable is an int16_t.
    switch (source.datatype) {
        case DT_ENUM: std::memcpy(data, source.data, 2); break;
        // Text is an object with its own buffer and must be assigned; copying its raw bytes would
        // leave two strings sharing one buffer.
        case DT_TEXT: SetText(source.GetText()); break;
        case DT_DOUBLE: std::memcpy(data, source.data, 8); break;
        case DT_BOOL: std::memcpy(data, source.data, 1); break;
        case DT_FLOAT:
        case DT_INT: std::memcpy(data, source.data, 4); break;
        default: break;  // audio and MIDI carry no variable
    }
}
