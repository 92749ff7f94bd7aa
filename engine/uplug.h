// DSP plugs and what travels through them: UPlug (one pin of a module),
// connector (one wire), USampBlock (one sub-block of audio), the MIDI plug
// storage (midi_input, midi_output) and the MIDI record ring.
//
// Audio never moves between modules: an input keeps a pointer to its
// source's block. MIDI words go straight into the receivers' event lists.
// Every other datatype is one variable whose changes are announced as
// UET_STAT_CHANGE events.
//
// Plug binding (how a module's description points at its own members,
// see ug_base::DescribePlugs):
//  - audio plugs: the description's value member is a `float**`: the address
//    of a `float*` member of the module that receives the plug's sample
//    pointer when the module opens (UPlug::bound_slot); null binds nothing;
//  - other plugs: the description's parameter member is the address of the
//    module's variable of the plug's datatype (enum: int16_t, text: CString,
//    double: double, bool: bool, float: float, int: int32_t, MIDI: a
//    midi_input or midi_output member). The plug then uses that variable as
//    its storage and does not own it; with none the plug makes its own;
//  - a by-reference plug (descriptor flag 0x80) names a by_ref_storage
//    object: pass `static_cast<by_ref_storage*>(&member)` as the parameter
//    member.
//
// Audio thread only, except the graph build (user-interface thread, engine
// stopped).
#pragma once

#include "platform/collections.h"
#include "platform/cstring.h"

#include <cstdint>

class ug_base;
class UPlug;
class InterfaceObject;

// Characters every text plug's storage holds from the graph build on, so
// that a text value copied from plug to plug on the audio thread reuses it
// (a longer text given while the graph is built grows it there).
inline constexpr int32_t kPlugTextCapacity = 1024;

enum state_type : int32_t {
    ST_STOP = 0,    // nothing to announce
    ST_STATIC = 1,  // the value changed once (announced once, then back to ST_STOP)
    ST_RUN = 2,     // the value changes every sample
};

// UPlug::plug_flags.
enum : int32_t {
    UPF_POLY_PASSES = 0x2,        // polyphony may pass through this plug
    UPF_POLY_MARK = 0x4,          // carries a polyphonic signal
    UPF_BY_REFERENCE = 0x10,      // storage collects its sources itself; any number of connections
    UPF_DEFAULT_PENDING = 0x20,   // a default was written and is still to be announced
    UPF_OWNS_STORAGE = 0x40,
    UPF_PARAMETER = 0x80,         // a parameter plug
};

// One sub-block of float samples (a sample of 1.0 is 10 V): sub-block size
// plus 8 spare samples, 16-byte aligned, zero-filled, so that loops may run
// four samples at a time past the end.
class USampBlock {
public:
    static constexpr int32_t kSpareSamples = 8;
    explicit USampBlock(int32_t sub_block_size);
    virtual ~USampBlock();
    USampBlock(const USampBlock&) = delete;
    USampBlock& operator=(const USampBlock&) = delete;

    // Fill and Clear cover the sub-block samples (not the spare ones).
    void Fill(float value);
    void Clear();
    void FillRange(int32_t start, int32_t count, float value);
    float GetSample(int32_t i) const { return data[i]; }
    void SetSample(int32_t i, float v) { data[i] = v; }
    // Adds another block sample by sample.
    void Add(const USampBlock* other);
    int32_t GetBlockSize() const { return block_size; }

    int32_t reserved = 0;
    int32_t block_size;
    float* data;
};

class connector {
public:
    // Appends itself to both plugs' connection lists.
    connector(UPlug* from, UPlug* to);
    // Removes itself from both (UPlug::RemoveConnector); a connector whose
    // ends were cleared (both lists dropped it already) touches nothing.
    ~connector();
    connector(const connector&) = delete;
    connector& operator=(const connector&) = delete;

    UPlug* from;
    UPlug* to;
};

// The storage object of a by-reference input: it collects its sources
// itself (an adder's collecting input).
class by_ref_storage {
public:
    virtual ~by_ref_storage() = default;
    virtual void OnSourceConnected(UPlug* source) = 0;
    virtual void OnSourceDisconnected(UPlug* source) = 0;
};

// One MIDI record: time, a reserved word, the MIDI word
// (status | data1 << 8 | data2 << 16).
struct midi_message_rec {
    int32_t time = 0;
    int32_t reserved = 0;
    int32_t message = 0;
};
static_assert(sizeof(midi_message_rec) == 12, "midi_message_rec is three 32-bit words");

// A ring of MIDI records with one writer and one reader (audio thread).
// Overflow policy: none, by design. The ring never tests for fullness: a
// writer that runs kCapacity records ahead of a reader overwrites unread
// records (and at exactly kCapacity the ring looks empty to the reader).
class midi_message_ring {
public:
    static constexpr int32_t kCapacity = 400;
    midi_message_ring() = default;
    ~midi_message_ring() { FreeEntries(); }
    midi_message_ring(const midi_message_ring&) = delete;
    midi_message_ring& operator=(const midi_message_ring&) = delete;

    // Both indices 0, capacity kCapacity, zeroed records. User-interface thread.
    void Init();
    void Push(const midi_message_rec& rec);
    // The record at the reader's index, or an all-zero record when that
    // index equals the write index.
    midi_message_rec PeekAt(int32_t reader_index) const;
    // As PeekAt; when a record was returned the index advances (modulo the
    // capacity) and is also stored as the ring's read index.
    midi_message_rec PopAt(int32_t& reader_index);
    // Replaces the records by n zeroed ones (indices kept as they are when
    // they fit, else 0). User-interface thread.
    void SetCapacity(int32_t n);
    void FreeEntries();

    int32_t read_index = 0;
    int32_t write_index = 0;
    int32_t capacity = 0;
    midi_message_rec* entries = nullptr;
};

// Storage of a MIDI output plug.
class midi_output {
public:
    // Delivers the record to every connection whose midi_input accepts it
    // (ug_base::QueueMidiEvent on the receiving module, which wakes it).
    void Send(const midi_message_rec& rec);
    void Send(int32_t time, int32_t message);

    UPlug* plug = nullptr;
};

// Storage of a MIDI input plug.
class midi_input {
public:
    // Channel -1 takes every channel; otherwise a message is taken when its
    // status byte's low nibble equals the channel, or the status is 0xF0 or
    // above (system messages).
    bool Accepts(int32_t message) const;

    UPlug* plug = nullptr;
    int16_t channel = -1;
};

class UPlug {
public:
    // From a plug description: storage from its parameter member, bound slot
    // from its value member, direction, datatype and flags from it.
    UPlug(ug_base* owner, const InterfaceObject& description);
    // A bare plug: owner, direction and datatype only.
    UPlug(ug_base* owner, int32_t direction, int32_t datatype);
    // The copy for a clone: direction, datatype, flags and name of the
    // prototype's plug, nothing else.
    UPlug(ug_base* owner, const UPlug& prototype);
    // Frees owned storage (text, MIDI, double, audio block). Connectors must
    // have been deleted first (ug_base::DeletePlugs does it).
    virtual ~UPlug();
    UPlug(const UPlug&) = delete;
    UPlug& operator=(const UPlug&) = delete;

    // Storage by datatype; a plug whose storage is already set keeps it,
    // except audio plugs (an output gets an owned block of the owner's
    // engine's sub-block size, an input points at own_value, which receives
    // its source's block); a by-reference input keeps its storage object.
    // Text storage, owned or the module's own, is given kPlugTextCapacity.
    // Give the owner its master first: an output allocated without one gets
    // a block of the default size, which ug_base::Open remakes (and points
    // the receivers at) when the engine's sub-block is larger.
    void AllocateStorage();

    // Announces a state to every receiver (UET_STAT_CHANGE events). Ignored
    // when the state equals the current one and is not ST_STATIC, and when
    // an audio plug already sent ST_STATIC at this very time while not
    // running. After ST_STATIC the plug drops back to ST_STOP.
    void SetState(int32_t time, state_type new_state);
    state_type GetState() const { return state; }

    // The block behind an audio plug (an output's own, an input's source's);
    // null for a by-reference or unconnected input.
    USampBlock* GetBlock() const;
    float* GetSamplePointer() const;
    // The input's sample at the owner's current block position.
    float GetValueAtPosition() const;

    bool IsConnected() const { return !connections.IsEmpty(); }
    // False for an input whose first connection comes from a container's IO module.
    bool HasRealConnection() const;
    bool IsByReference() const { return (plug_flags & UPF_BY_REFERENCE) != 0; }
    bool IsParameter() const { return (plug_flags & UPF_PARAMETER) != 0; }
    // Index in the owner's plug array; -1 when the plug is not in it (the
    // class library raised an error here; the engine never throws).
    int32_t GetIndex() const;
    UPlug* GetProxy() const { return proxy; }
    const CString& GetName() const { return name; }

    // Removes a connector from the list (the connector calls it when it is
    // destroyed): a by-reference plug (not MIDI) tells its storage object;
    // the owner's pending type-0 events of the connector are deleted.
    void RemoveConnector(connector* c);
    void DeleteConnectors();
    // Moves every connection of this plug onto its linked plug, in the same
    // direction.
    void DisconnectAll();
    // Resumes every module this plug feeds.
    void WakeReceivers();
    void MarkPolyAndPropagate();
    void PropagateUpstream();

    // Writes a text value into the variable by datatype (numbers in the C
    // locale; audio: the block is filled with the value in volts x 0.1).
    void ParseValue(const CString& text);
    // Applies a document default (see ug_base::ApplyDocumentDefaults).
    void SetDefaultFromText(const CString& text);

    // Typed access to the storage (datatype must match).
    float GetFloat() const { return *static_cast<const float*>(data); }
    int32_t GetInt() const { return *static_cast<const int32_t*>(data); }
    int16_t GetEnum() const { return *static_cast<const int16_t*>(data); }
    bool GetBool() const { return *static_cast<const bool*>(data); }
    double GetDouble() const { return *static_cast<const double*>(data); }
    const CString& GetText() const { return *static_cast<const CString*>(data); }
    void SetFloat(float v) { *static_cast<float*>(data) = v; }
    void SetInt(int32_t v) { *static_cast<int32_t*>(data) = v; }
    void SetEnum(int16_t v) { *static_cast<int16_t*>(data) = v; }
    void SetBool(bool v) { *static_cast<bool*>(data) = v; }
    void SetDouble(double v) { *static_cast<double*>(data) = v; }
    void SetText(const CString& v) { *static_cast<CString*>(data) = v; }
    midi_input* GetMidiInput() const { return static_cast<midi_input*>(data); }
    midi_output* GetMidiOutput() const { return static_cast<midi_output*>(data); }
    by_ref_storage* GetByRefStorage() const { return static_cast<by_ref_storage*>(data); }

    // The 32-bit snapshot of the value that a UET_STAT_CHANGE carries: enum
    // sign-extended, bool 0 or 1, float and int their bits; 0 otherwise
    // (text and double are copied from the source when the event applies).
    int32_t ValueSnapshot() const;
    // Copies the source's current value into this plug's variable by
    // datatype (audio and MIDI: nothing).
    void CopyValueFrom(const UPlug& source);

    ug_base* owner;
    void* data = nullptr;
    float** bound_slot = nullptr;
    int32_t direction;
    int32_t datatype;
    UPlug* proxy = nullptr;
    int32_t plug_flags = 0;
    UPlug* linked = nullptr;
    CList<connector*> connections;
    union OwnValue {
        void* ptr;
        int32_t i32;
        float f32;
        int16_t i16;
        bool b;
    } own_value;
    state_type state = ST_STOP;
    int32_t static_time = -1;
    CString name;
};
