// Patch parameters: the user-interface side of one value of the patch that
// the patch memory keeps per program. A panel-side plug flagged as a patch
// parameter gets one when it is initialised
// (CPatchManager::GetOrCreateParameterForPlug). It stores 128 values, one
// per program, drives the plug's value variable with the current program's
// value, mirrors every change to its engine twin by message, is offered to
// the host unless private, and is saved in the patch document and in the
// host's state chunk.
//
// Five value types, each with a persistent type id (under which the
// document stores it and the registry creates it) and an engine type id
// (under which its twin is created):
//     PatchParameter<short,MetaData_enum>       enum   0  twin 21  16-bit
//     PatchParameter<CString,MetaData_filename> text   1  twin 20  text
//     PatchParameter<bool,MetaData_none>        bool   4  twin 23  byte
//     PatchParameter<float,MetaData_float>      float  6  twin 22  float32
//     PatchParameter<int,MetaData_none>         int    8  twin 24  int32
//
// The slot in use (the current slot) is 0 while "ignore program change" is
// set, else the patch manager's current program. An enum slot is read
// through EnumListValidValue with the bound variable's list: a stored value
// that is not in the list reads as the list's first value.
//
// Counts read from a document or a chunk are untrusted: values beyond slot
// 127 are read and dropped, and nothing is read or allocated before the
// bytes for it are known to be there.
//
// User-interface thread only; the engine is reached only by messages.
#pragma once

#include "params/bindings.h"
#include "params/features.h"
#include "params/patch_messages.h"
#include "platform/cstring.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class CArchive;
class CPatchManager;
class PatchParameterPlug;
class CVisualOb;

// Programs per bank: the fixed number of value slots of a patch parameter.
inline constexpr int32_t kPatchProgramCount = 128;

// Document versions above which the document form of a patch parameter
// carries the field.
inline constexpr int32_t kPatchParamPlugVersion = 95310;     // the plug reference
inline constexpr int32_t kPatchParamNameVersion = 95390;     // the name
inline constexpr int32_t kPatchParamFlagsVersion = 95400;    // ignore program change, MIDI automation id
inline constexpr int32_t kPatchParamPrivateVersion = 95600;  // the private flag

// Persistent type ids (the datatype codes) and engine type ids.
enum : int32_t {
    PP_TYPE_ENUM = 0,
    PP_TYPE_TEXT = 1,
    PP_TYPE_BOOL = 4,
    PP_TYPE_FLOAT = 6,
    PP_TYPE_INT = 8,
    DSP_PP_TYPE_TEXT = 20,
    DSP_PP_TYPE_ENUM = 21,
    DSP_PP_TYPE_FLOAT = 22,
    DSP_PP_TYPE_BOOL = 23,
    DSP_PP_TYPE_INT = 24,
};

// MIDI automation ids: -1 none, -2 learn (the next controller moved is
// taken), 0x2000000 | controller, 0x3000000 | RPN, 0x4000000 | NRPN.
enum : int32_t { kMidiAutomationNone = -1, kMidiAutomationLearn = -2 };

// ---------------------------------------------------------------------------
// The registry of creatable types: one process-wide table from type id to
// factory. Factories are registered at start-up (RegisterDocumentClasses);
// lookups take no lock and may run on any thread.

class PersistentObject {
public:
    virtual ~PersistentObject() = default;
};

class PersistanceRegister_base {
public:
    virtual ~PersistanceRegister_base() = default;
    virtual PersistentObject* Create() const = 0;
};

template <class T, int32_t id>
class PersistanceRegister : public PersistanceRegister_base {
public:
    static constexpr int32_t kTypeId = id;
    PersistentObject* Create() const override { return new T; }
};

class PersistanceRegistry {
public:
    // Type ids are 0 to kMaxTypeId.
    static constexpr int32_t kMaxTypeId = 63;

    PersistanceRegistry();
    ~PersistanceRegistry();  // deletes every factory
    PersistanceRegistry(const PersistanceRegistry&) = delete;
    PersistanceRegistry& operator=(const PersistanceRegistry&) = delete;

    // False (and the factory is deleted) when the id is taken or out of
    // range.
    bool Register(int32_t id, std::unique_ptr<PersistanceRegister_base> factory);
    // A new object, or null for an id without a factory.
    std::unique_ptr<PersistentObject> Create(int32_t id) const;
    bool IsRegistered(int32_t id) const;
    // Deletes every factory (tests, and process exit).
    void Clear();

private:
    std::array<std::atomic<PersistanceRegister_base*>, kMaxTypeId + 1> factories_;
};

PersistanceRegistry& GetPersistanceRegistry();
bool RegisterPersistentType(int32_t id, std::unique_ptr<PersistanceRegister_base> factory);
std::unique_ptr<PersistentObject> CreatePersistentObject(int32_t id);
void ClearPersistanceRegistry();
// Registers the five patch parameter types (0, 1, 4, 6, 8); registering
// again changes nothing. The engine twins (20 to 24) register with the engine.
void RegisterPatchParameterTypes();

// ---------------------------------------------------------------------------

class PatchParameter_base : public PersistentObject, public has_features, public PatchMessageReceiver {
public:
    PatchParameter_base();
    ~PatchParameter_base() override;
    PatchParameter_base(const PatchParameter_base&) = delete;
    PatchParameter_base& operator=(const PatchParameter_base&) = delete;

    // has_features: no published features.
    bool GetFeatureInfo(int index, feature_info& info) override;
    // The MIDI automation id changed: SendMidiId.
    void OnFeatureChanged(generic_feature* feature) override;

    // Attaches the driver to the plug's value feature so that the plug
    // shows the current program's value; false when already attached or the
    // feature is not a variable of this type.
    virtual bool BindFeature(generic_feature* feature) = 0;
    // Document form. Loading reads the base part (gated on the document
    // version) and the typed part; storing writes both at the current
    // version.
    virtual void Serialize(CArchive& ar);
    // Chunk form of programs first to last: int32 n, then n values. Loading
    // stores them from slot first (values past slot 127 are dropped) and
    // recalls the current program when it lies between first and last.
    virtual void SerializePrograms(CArchive& ar, int32_t first, int32_t last);
    // Recalls the current slot (the argument is not used).
    virtual void SetProgram(int32_t program) = 0;
    virtual int32_t GetTypeId() const = 0;
    virtual int32_t GetDspTypeId() const = 0;
    // Enum: "meta" with the list text; others send nothing.
    virtual void SendMetaData() {}
    virtual bool CanBeAutomated() { return true; }
    virtual bool EchoesHostChanges() { return false; }
    virtual bool IsPrivate() { return private_.GetValue(); }
    // A compact editor of the plug's value (param_controls.h); null without
    // a bound plug or a panel.
    virtual CVisualOb* CreateEditControl() = 0;
    // The current slot's value in message form.
    virtual void WriteValue(PatchMessageWriter& out) = 0;
    // float: lower, upper; enum: the list text; text: the file type; bool
    // and int: nothing.
    virtual void WriteMetaData(PatchMessageWriter& out) = 0;
    // A value in message form from the engine, applied to the current
    // program without being sent back.
    virtual void ReadValueFromDsp(PatchMessageReader& in) = 0;
    // A host value 0..1 applied to the current program (and sent to the
    // engine).
    virtual void SetNormalised(float x) = 0;
    virtual float GetNormalised() = 0;
    virtual CString GetValueText() = 0;
    // The value variable (what the host adapter shows).
    virtual generic_variable* GetVariable() = 0;
    // Programs first to last (inclusive) take program source's value.
    virtual void CopyProgram(int32_t source, int32_t first, int32_t last) = 0;

    // The chunk form in two steps, so that a chunk can be read whole before
    // anything changes: ReadProgramBlock reads one block (int32 n, n values)
    // and keeps the values; ApplyProgramBlock stores them as
    // SerializePrograms' loading does. ReadProgramBlock throws the archive's
    // errors and changes nothing.
    class ProgramBlock {
    public:
        virtual ~ProgramBlock() = default;
    };
    virtual std::unique_ptr<ProgramBlock> ReadProgramBlock(CArchive& ar, int32_t first) = 0;
    virtual void ApplyProgramBlock(const ProgramBlock& block, int32_t first, int32_t last) = 0;
    virtual void WritePrograms(CArchive& ar, int32_t first, int32_t last) = 0;

    // Messages to the engine (nothing without a running engine).
    // "ppc": flag byte (0 user or host change, 1 program recall), value.
    void SendValueToDsp(bool programRecall);
    // "CCID": int32 MIDI automation id.
    void SendMidiId();
    // The payload inside the manager's "init" message: int32 message handle,
    // int32 module handle, int32 parameter plug index, int32 MIDI automation
    // id, value, metadata.
    void WriteInitPayload(PatchMessageWriter& out);
    // From the engine: "lern" (int32 id), "ppc" (flag byte, value), "ppca"
    // (float, normalised); any other id is ignored.
    void OnPatchMessage(uint32_t id, PatchMessageReader& in) override;

    // The slot in use: 0 with ignore program change, else the manager's
    // current program (0 without a manager).
    int32_t CurrentSlot() const;

    CString GetName() const { return const_cast<PatchParameter_base*>(this)->name_.GetValue(); }
    variable_addin<CString, MetaData_filename>& GetNameVariable() { return name_; }
    variable_addin<bool, MetaData_none>& GetIgnoreProgramChangeVariable() { return ignoreProgramChange_; }
    variable_addin<bool, MetaData_none>& GetPrivateVariable() { return private_; }
    variable_addin<int, MetaData_none>& GetMidiAutomationVariable() { return midiAutomationId_; }
    bool GetIgnoreProgramChange() const { return const_cast<PatchParameter_base*>(this)->ignoreProgramChange_.GetValue(); }
    int32_t GetMidiAutomationId() const { return const_cast<PatchParameter_base*>(this)->midiAutomationId_.GetValue(); }

    // True while a program recall or an engine value with flag 1 is applied:
    // the host adapter does not report changes meanwhile.
    bool IsUpdating() const { return updating_; }
    // True while an engine value is applied (it is not sent back).
    bool IsFromEngine() const { return fromEngine_; }

    CPatchManager* GetPatchManager() const { return manager_; }
    void SetPatchManager(CPatchManager* manager) { manager_ = manager; }
    // The key in the patch manager (stored in documents and chunks).
    int32_t GetHandle() const { return handle_; }
    void SetHandle(int32_t handle) { handle_ = handle; }
    // The document plug the parameter stands for (null: none).
    PatchParameterPlug* GetPlug() const { return plug_; }
    void SetPlug(PatchParameterPlug* plug) { plug_ = plug; }
    // The handle under which both twins are addressed in messages; 0 while
    // no engine link has given one.
    int32_t GetMessageHandle() const { return messageHandle_; }
    void SetMessageHandle(int32_t handle) { messageHandle_ = handle; }

protected:
    // The typed part of the document form.
    virtual void SerializeTyped(CArchive& ar) = 0;
    // Sends one message to this parameter's twin when an engine runs.
    void SendToDsp(uint32_t id, const PatchMessageWriter& payload);

    variable_addin<CString, MetaData_filename> name_;
    variable_addin<bool, MetaData_none> ignoreProgramChange_;
    variable_addin<bool, MetaData_none> private_;
    variable_addin<int, MetaData_none> midiAutomationId_;
    bool updating_ = false;
    bool fromEngine_ = false;

private:
    CPatchManager* manager_ = nullptr;
    int32_t handle_ = 0;
    PatchParameterPlug* plug_ = nullptr;
    int32_t messageHandle_ = 0;
};

template <class T, class MD>
class PatchParameter : public PatchParameter_base {
public:
    using value_type = T;

    // For the registry: the slots stay at zero (false, 0, 0.0, the empty
    // text) until a document fills them.
    PatchParameter();
    // Every one of the 128 slots takes the value.
    explicit PatchParameter(const T& initial);
    // Detaches the driver first.
    ~PatchParameter() override;

    // has_features
    void OnControlValueChanged(generic_control* control) override;
    void OnControlMetaDataChanged(generic_control* control) override;

    bool BindFeature(generic_feature* feature) override;
    void SetProgram(int32_t program) override;
    int32_t GetTypeId() const override;
    int32_t GetDspTypeId() const override;
    void SendMetaData() override;
    CVisualOb* CreateEditControl() override;
    void WriteValue(PatchMessageWriter& out) override;
    void WriteMetaData(PatchMessageWriter& out) override;
    void ReadValueFromDsp(PatchMessageReader& in) override;
    void SetNormalised(float x) override;
    float GetNormalised() override;
    CString GetValueText() override;
    generic_variable* GetVariable() override { return &value_; }
    void CopyProgram(int32_t source, int32_t first, int32_t last) override;
    std::unique_ptr<ProgramBlock> ReadProgramBlock(CArchive& ar, int32_t first) override;
    void ApplyProgramBlock(const ProgramBlock& block, int32_t first, int32_t last) override;
    void WritePrograms(CArchive& ar, int32_t first, int32_t last) override;

    // The value of the current slot as it is read (enum: validated).
    T GetCurrentValue() const;
    // The stored value of a program's slot as it is (0 to 127; others give
    // the type's zero).
    T GetSlot(int32_t program) const;
    // Stores into a slot without any notification (0 to 127; others are
    // ignored).
    void SetSlot(int32_t program, const T& value);
    // Applies a value to the current program as a panel change would: the
    // bound variable takes it (its driver stores it), then the value
    // variable.
    void ApplyValue(const T& value);

    variable_addin<T, MD>& GetValueVariable() { return value_; }
    control_addin<T, MD>& GetDriver() { return driver_; }

protected:
    void SerializeTyped(CArchive& ar) override;

private:
    class Block;

    T ValidSlotValue(int32_t slot) const;
    T BoundValue();
    void ReadValues(CArchive& ar, int32_t count, int32_t first, T* into);

    variable_addin<T, MD> value_;
    control_addin<T, MD> driver_;
    std::array<T, kPatchProgramCount> slots_{};
};

using PatchParameterEnum = PatchParameter<short, MetaData_enum>;
using PatchParameterText = PatchParameter<CString, MetaData_filename>;
using PatchParameterBool = PatchParameter<bool, MetaData_none>;
using PatchParameterFloat = PatchParameter<float, MetaData_float>;
using PatchParameterInt = PatchParameter<int, MetaData_none>;

extern template class PatchParameter<short, MetaData_enum>;
extern template class PatchParameter<CString, MetaData_filename>;
extern template class PatchParameter<bool, MetaData_none>;
extern template class PatchParameter<float, MetaData_float>;
extern template class PatchParameter<int, MetaData_none>;
