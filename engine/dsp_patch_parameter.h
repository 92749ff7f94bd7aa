// The engine side of a patch parameter: dsp_patch_parameter<T,MD> holds the
// parameter's current value, delivers it to its module's plug as a
// sample-accurate value event, reports values that changed in the engine
// back to the user interface and is the receiving end of MIDI automation.
//
// Five value types, created by the persistence registry under their engine
// type ids (see RegisterDspPatchParameterTypes):
//     20 text   CString + file type
//     21 enum   int16   + enum list
//     22 float  float   + lower and upper bound
//     23 bool   bool
//     24 int    int32
//
// Messages addressed to a twin (its handle is the one of its user-interface
// parameter): "ppc" (flag byte, value) from the panel or a program recall;
// "ppca" (float, normalised) from the host on the automation queue; "CCID"
// (int32 automation id); "meta" (the metadata). Any other id is ignored.
// Messages sent to the user interface: "ppc" (flag byte, value), flag 1
// meaning "store it but do not report it to the host". The user interface
// always ends up with a twin's latest value: a "ppc" that the engine-to-panel
// queue did not take, or that the queue discarded when it overflowed, is
// sent again with the value then current (see dsp_patch_manager).
//
// A twin is unbound until Init finds its module and plug, or stays unbound
// for good (a disabled module); it then keeps its value and answers messages
// but delivers nothing.
//
// Threads: Init runs while the graph is built (user-interface thread, engine
// stopped). Everything else runs where the engine master drains its queues:
// the audio thread, or the sending thread while no block can run. The audio
// thread paths allocate nothing, with one exception that only panel edits
// cause: a new enum list ("meta"). A text value lives in storage made while
// the graph is built: the twin's own text (kTextValueCapacity characters, or
// the length of the text "init" gave when longer) and the text storage of
// the plugs it passes through (kPlugTextCapacity). A longer text arriving
// later is cut to the twin's storage.
#pragma once

#include "engine/msg_targets.h"
#include "params/bindings.h"
#include "params/patch_parameter.h"
#include "platform/cstring.h"

#include <cstdint>
#include <vector>

class UPlug;
class dsp_patch_manager;
class my_input_stream;
class my_output_stream;

// Characters a text twin holds without allocating (see the header comment).
inline constexpr int32_t kTextValueCapacity = 1024;

// What the MIDI automation output module of a container does with patch
// parameter changes (it sends them out as controllers). Audio thread.
class patch_parameter_change_listener {
public:
    // normalised 0..1; program_recall: the change comes from a program
    // change (the listener passes it on only when set to send on patch
    // changes).
    virtual void OnParameterChange(float normalised, int32_t automation_id, bool program_recall) = 0;

protected:
    ~patch_parameter_change_listener() = default;
};

class dsp_patch_parameter_base : public dsp_msg_target, public PersistentObject {
public:
    dsp_patch_parameter_base() = default;
    // Unregisters from the engine master when registered.
    ~dsp_patch_parameter_base() override;
    dsp_patch_parameter_base(const dsp_patch_parameter_base&) = delete;
    dsp_patch_parameter_base& operator=(const dsp_patch_parameter_base&) = delete;

    // ---- virtual operations ----

    // "ppc", "ppca", "CCID", "meta"; others ignored.
    void OnMessage(uint32_t id, my_input_stream* stream) override;
    // A mapped controller moved (value 0..1).
    virtual void OnMidiController(int32_t time, float value) = 0;
    // Reads the "init" payload (after the type id) and binds.
    virtual void Init(my_input_stream* stream);
    // The value in message form.
    virtual void ReadValue(my_input_stream* stream) = 0;
    virtual void WriteValue(my_output_stream* stream) = 0;
    // float: lower then upper; enum: the list; text: the file type; bool
    // and int: nothing.
    virtual void ReadMetaData(my_input_stream* stream) = 0;
    // The value held by a DSP plug of this parameter's type, in message form.
    virtual void WritePlugValue(my_output_stream* stream, const UPlug* plug) = 0;
    // The value as event words: 32 bits; for text 0, and text points at the
    // twin's own text (null for the other types).
    virtual void GetRawValue(int32_t& bits, const CString*& text) = 0;
    // float and enum: 0..1 by the metadata; bool 1 or 0; int 0; text -1.
    virtual float GetNormalised() = 0;
    // A host automation value.
    virtual void SetNormalisedFromHost(float x) = 0;

    // ---- operations ----

    // Delivers the value to the bound input plug through the source of its
    // first connection (woken, stamped with its clock), then tells the
    // container's MIDI automation output. Nothing when unbound, for an
    // output plug or a plug without a connection.
    void SendValueToPlug(bool program_recall);
    // A value event for the bound input plug's source at the time (wakes
    // the source module). Nothing when unbound, for an output plug, or
    // without a connection. A text goes into the source plug's storage at
    // once; its event carries no block and only announces it.
    void QueueValueEvent(int32_t time);
    // "ppc" to the user interface: flag byte (1 = not to be reported to the
    // host), value.
    void SendValueToGui(bool no_host_report);
    // "ppc" with flag 0 and the plug's value (a watched module output).
    void SendPlugValueToGui(const UPlug* plug);

    int32_t GetModuleHandle() const { return module_handle; }
    UPlug* GetPlug() const { return plug; }
    bool IsBound() const { return plug != nullptr; }
    dsp_patch_manager* GetManager() const { return manager; }
    void SetManager(dsp_patch_manager* m) { manager = m; }
    int32_t GetAutomationId() const { return automation_id; }

    // ---- fields ----
    int32_t module_handle = 0;
    UPlug* plug = nullptr;
    dsp_patch_manager* manager = nullptr;
    int32_t automation_id = kMidiAutomationNone;
    // True while Init reads the value (graph build: a text may grow its
    // storage then).
    bool initialising = false;

    // The manager's filing of this parameter under its automation id: a list
    // threaded through the parameters in filing order (never allocates).
    dsp_patch_parameter_base* filed_prev = nullptr;
    dsp_patch_parameter_base* filed_next = nullptr;
    bool filed = false;
    int32_t filed_id = kMidiAutomationNone;

    // Whether the user interface has this twin's latest value. in_flight: a
    // "ppc" with it lies in the engine-to-panel queue; unsent: that queue
    // did not take it, or discarded it, and the manager sends the value
    // again. The manager keeps the twins that are not `none` in a list made
    // with the twins. Where the master drains its queues.
    enum class gui_confirmation : uint8_t { none, in_flight, unsent };
    gui_confirmation confirmation = gui_confirmation::none;
    // The flag of the latest "ppc" (1: not to be reported to the host).
    bool confirmation_no_host_report = false;
    bool confirmation_listed = false;  // in the manager's list
    // The watched output whose value the latest "ppc" carried; null when it
    // carried the twin's own value.
    const UPlug* confirmation_plug = nullptr;

private:
    bool registered_ = false;
};

// The enum list of an enum twin, with the normalised mappings precomputed
// when the list is set, so that controller and host values map without
// parsing the list on the audio thread. The results are those of
// NormalizedToEnumValue and EnumValueToNormalized (enum_list.h).
class dsp_enum_mapping {
public:
    void SetList(const CString& list);
    const CString& GetList() const { return list_; }
    int32_t FromNormalised(float x) const;
    float ToNormalised(int32_t value) const;

private:
    CString list_;
    int32_t count_ = 0;  // it_enum_list::Count
    bool range_ = false;
    int32_t lo_ = 0;
    int32_t hi_ = 0;
    std::vector<int32_t> value_at_index_;  // list form: the value of each index below count
    struct entry {
        int32_t value;
        int32_t index;
    };
    std::vector<entry> first_index_of_value_;  // list form, sorted by value
};

template <class T, class MD>
class dsp_patch_parameter : public dsp_patch_parameter_base {
public:
    dsp_patch_parameter();

    void OnMidiController(int32_t time, float value) override;
    void ReadValue(my_input_stream* stream) override;
    void WriteValue(my_output_stream* stream) override;
    void ReadMetaData(my_input_stream* stream) override;
    void WritePlugValue(my_output_stream* stream, const UPlug* plug) override;
    void GetRawValue(int32_t& bits, const CString*& text) override;
    float GetNormalised() override;
    void SetNormalisedFromHost(float x) override;

    const T& GetValue() const { return value_; }
    void SetValue(const T& v) { value_ = v; }
    MD& GetMetaData() { return metadata_; }

private:
    MD metadata_;
    T value_{};
};

// The metadata of the enum twin is the precomputed mapping.
using dsp_patch_parameter_text = dsp_patch_parameter<CString, MetaData_filename>;
using dsp_patch_parameter_enum = dsp_patch_parameter<short, dsp_enum_mapping>;
using dsp_patch_parameter_float = dsp_patch_parameter<float, MetaData_float>;
using dsp_patch_parameter_bool = dsp_patch_parameter<bool, MetaData_none>;
using dsp_patch_parameter_int = dsp_patch_parameter<int, MetaData_none>;

extern template class dsp_patch_parameter<CString, MetaData_filename>;
extern template class dsp_patch_parameter<short, dsp_enum_mapping>;
extern template class dsp_patch_parameter<float, MetaData_float>;
extern template class dsp_patch_parameter<bool, MetaData_none>;
extern template class dsp_patch_parameter<int, MetaData_none>;

// Registers the five twin types (ids 20 to 24) with the persistence
// registry; registering again changes nothing. User-interface thread, at
// start-up (the patch manager's constructor also makes sure of it).
void RegisterDspPatchParameterTypes();
