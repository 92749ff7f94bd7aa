/*
 * A patch parameter keeps one value per program in slots_ and keeps three other holders in step
 * with it: the bound feature, value_ and the engine twin. Edits from the feature arrive at
 * OnControlValueChanged, which stores them in the current slot and sends them on. Program recalls
 * run the other way, from the slot to the feature and the engine, while engine and host messages
 * enter through OnPatchMessage and ApplyValue. Which slot is current comes from the manager, so
 * the manager must switch programs before it calls SetProgram. Parameters in documents are created
 * by type id through a registry of factories.
 */
#include "params/patch_parameter.h"

#include "docmodel/doc_context.h"
#include "docmodel/enum_list.h"
#include "docmodel/utilities.h"
#include "params/param_controls.h"
#include "params/patch_manager.h"
#include "params/patch_parameter_plug.h"
#include "platform/archive.h"
#include "platform/exceptions.h"

#include <algorithm>
#include <vector>

// ---------------------------------------------------------------------------
// Registry

PersistanceRegistry::PersistanceRegistry() {
    // Register takes a slot only when it holds null, so each one must start that way.
    for (auto& slot : factories_) slot.store(nullptr, std::memory_order_relaxed);
}

PersistanceRegistry::~PersistanceRegistry() { Clear(); }

// The first factory for an id wins. A later one, or one with an id outside 0 to kMaxTypeId, is
// refused and deleted with the unique_ptr that carries it.
bool PersistanceRegistry::Register(int32_t id, std::unique_ptr<PersistanceRegister_base> factory) {
    if (!factory || id < 0 || id > kMaxTypeId) return false;
    PersistanceRegister_base* expected = nullptr;
    // Test and store are one atomic step, so of two threads registering the same id just one
    // succeeds.
    if (!factories_[size_t(id)].compare_exchange_strong(expected, factory.get(), std::memory_order_acq_rel))
        return false;
    // Ownership is given up only once the slot holds the pointer; Clear deletes it from then on.
    factory.release();
    return true;
}

std::unique_ptr<PersistentObject> PersistanceRegistry::Create(int32_t id) const {
    if (id < 0 || id > kMaxTypeId) return nullptr;
    // The acquire load pairs with the release in Register, so a thread that sees the pointer also
    // sees the finished factory. The factory is then used without a lock, so Clear must not run
    // during a Create.
    const PersistanceRegister_base* factory = factories_[size_t(id)].load(std::memory_order_acquire);
    if (!factory) return nullptr;
    return std::unique_ptr<PersistentObject>(factory->Create());
}

bool PersistanceRegistry::IsRegistered(int32_t id) const {
    return id >= 0 && id <= kMaxTypeId && factories_[size_t(id)].load(std::memory_order_acquire) != nullptr;
}

void PersistanceRegistry::Clear() {
    // Exchanging the pointer for null before deleting it means no factory is deleted twice, and
    // leaves the id free to be registered again.
    for (auto& slot : factories_) delete slot.exchange(nullptr, std::memory_order_acq_rel);
}

PersistanceRegistry& GetPersistanceRegistry() {
    // Built on first use, so registration works even during the start-up of other static objects.
    static PersistanceRegistry registry;
    return registry;
}

bool RegisterPersistentType(int32_t id, std::unique_ptr<PersistanceRegister_base> factory) {
    return GetPersistanceRegistry().Register(id, std::move(factory));
}

std::unique_ptr<PersistentObject> CreatePersistentObject(int32_t id) { return GetPersistanceRegistry().Create(id); }

void ClearPersistanceRegistry() { GetPersistanceRegistry().Clear(); }

void RegisterPatchParameterTypes() {
    // Calling this again changes nothing, because Register refuses ids that are already taken.
    RegisterPersistentType(PP_TYPE_ENUM, std::make_unique<PersistanceRegister<PatchParameterEnum, PP_TYPE_ENUM>>());
    RegisterPersistentType(PP_TYPE_TEXT, std::make_unique<PersistanceRegister<PatchParameterText, PP_TYPE_TEXT>>());
    RegisterPersistentType(PP_TYPE_BOOL, std::make_unique<PersistanceRegister<PatchParameterBool, PP_TYPE_BOOL>>());
    RegisterPersistentType(PP_TYPE_FLOAT,
                           std::make_unique<PersistanceRegister<PatchParameterFloat, PP_TYPE_FLOAT>>());
    RegisterPersistentType(PP_TYPE_INT, std::make_unique<PersistanceRegister<PatchParameterInt, PP_TYPE_INT>>());
}

// ---------------------------------------------------------------------------
// Per-type forms of a value

namespace {

// Gives each value type its type ids and its two encodings, one for archives and one for engine
// messages. kMinArchiveBytes is the least space a value takes in an archive, against which stored
// counts are checked. The message Read returns false only for a text with an impossible count; the
// fixed-size types return true and yield zero when the payload is short.
template <class T>
struct ValueForm;

template <>
struct ValueForm<short> {
    static constexpr int32_t kTypeId = PP_TYPE_ENUM;
    static constexpr int32_t kDspTypeId = DSP_PP_TYPE_ENUM;
    static constexpr uint64_t kMinArchiveBytes = 2;
    static void Write(CArchive& ar, short v) { ar << int16_t(v); }
    static short Read(CArchive& ar) {
        int16_t v = 0;
        ar >> v;
        return v;
    }
    static void Write(PatchMessageWriter& out, short v) { out.WriteInt16(v); }
    static bool Read(PatchMessageReader& in, short& v) {
        v = in.ReadInt16();
        return true;
    }
};

template <>
struct ValueForm<CString> {
    static constexpr int32_t kTypeId = PP_TYPE_TEXT;
    static constexpr int32_t kDspTypeId = DSP_PP_TYPE_TEXT;
    // Texts vary in length, so a count of them can only be checked at one byte each.
    static constexpr uint64_t kMinArchiveBytes = 1;
    static void Write(CArchive& ar, const CString& v) { ar << v; }
    static CString Read(CArchive& ar) {
        CString v;
        ar >> v;
        return v;
    }
    static void Write(PatchMessageWriter& out, const CString& v) { out.WriteString(v); }
    static bool Read(PatchMessageReader& in, CString& v) { return in.ReadString(v); }
};

template <>
struct ValueForm<bool> {
    static constexpr int32_t kTypeId = PP_TYPE_BOOL;
    static constexpr int32_t kDspTypeId = DSP_PP_TYPE_BOOL;
    static constexpr uint64_t kMinArchiveBytes = 1;
    static void Write(CArchive& ar, bool v) { ar << uint8_t(v ? 1 : 0); }
    static bool Read(CArchive& ar) {
        uint8_t v = 0;
        ar >> v;
        return v != 0;
    }
    static void Write(PatchMessageWriter& out, bool v) { out.WriteBool(v); }
    static bool Read(PatchMessageReader& in, bool& v) {
        v = in.ReadBool();
        return true;
    }
};

template <>
struct ValueForm<float> {
    static constexpr int32_t kTypeId = PP_TYPE_FLOAT;
    static constexpr int32_t kDspTypeId = DSP_PP_TYPE_FLOAT;
    static constexpr uint64_t kMinArchiveBytes = 4;
    static void Write(CArchive& ar, float v) { ar << v; }
    static float Read(CArchive& ar) {
        float v = 0;
        ar >> v;
        return v;
    }
    static void Write(PatchMessageWriter& out, float v) { out.WriteFloat(v); }
    static bool Read(PatchMessageReader& in, float& v) {
        v = in.ReadFloat();
        return true;
    }
};

template <>
struct ValueForm<int> {
    static constexpr int32_t kTypeId = PP_TYPE_INT;
    static constexpr int32_t kDspTypeId = DSP_PP_TYPE_INT;
    static constexpr uint64_t kMinArchiveBytes = 4;
    static void Write(CArchive& ar, int v) { ar << int32_t(v); }
    static int Read(CArchive& ar) {
        int32_t v = 0;
        ar >> v;
        return v;
    }
    static void Write(PatchMessageWriter& out, int v) { out.WriteInt(v); }
    static bool Read(PatchMessageReader& in, int& v) {
        v = in.ReadInt();
        return true;
    }
};

// Reads a count of values and checks that the bytes for them can be there.
int32_t ReadValueCount(CArchive& ar, uint64_t minBytesEach) {
    int32_t count = 0;
    ar >> count;
    // The sign is checked before the cast below, which would turn -1 into an enormous unsigned
    // count.
    if (count < 0) ar.Fail(CArchiveException::genericException, "negative count of patch parameter values");
    ar.EnsureRemaining(uint64_t(count), minBytesEach);
    return count;
}

bool IsSlot(int32_t program) { return program >= 0 && program < kPatchProgramCount; }

// Sets a flag for the lifetime of a scope.
class FlagScope {
public:
    // The earlier value is saved and put back, rather than false, so that an inner scope ending
    // does not clear the flag of an outer one.
    FlagScope(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
    ~FlagScope() { flag_ = saved_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool saved_;
};

}  // namespace

// ---------------------------------------------------------------------------
// PatchParameter_base

PatchParameter_base::PatchParameter_base()
    : name_(this), ignoreProgramChange_(this), private_(this), midiAutomationId_(this, kMidiAutomationNone) {}

PatchParameter_base::~PatchParameter_base() {
    // The link is reached through the manager, so manager_ must be null or point to a live manager
    // when a parameter is deleted.
    if (manager_ && manager_->GetEngineLink() && messageHandle_ != 0)
        manager_->GetEngineLink()->UnregisterReceiver(messageHandle_);
}

bool PatchParameter_base::GetFeatureInfo(int index, feature_info& info) {
    (void)index, (void)info;
    return false;
}

void PatchParameter_base::OnFeatureChanged(generic_feature* feature) {
    // Of the features this class owns, the MIDI id is the one reported to the engine from here; a
    // changed name or flag sends nothing.
    if (feature == &midiAutomationId_) SendMidiId();
}

void PatchParameter_base::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // Storing writes all fields without a version test, so the document must carry a version
        // above each of the limits tested below. The order has to match the loading half exactly.
        ar << int32_t(handle_);
        StorePatchParameterPlug(ar, plug_);
        ar << GetName();
        ar << uint8_t(GetIgnoreProgramChange() ? 1 : 0);
        ar << int32_t(GetMidiAutomationId());
        ar << uint8_t(private_.GetValue() ? 1 : 0);
        SerializeTyped(ar);
        return;
    }
    const int32_t version = GetDocumentVersion(ar);
    int32_t handle = 0;
    ar >> handle;
    handle_ = handle;
    // The comparisons are strict: a document whose version equals a limit does not have that field
    // yet, and the member keeps its constructed value.
    if (version > kPatchParamPlugVersion) {
        plug_ = LoadPatchParameterPlug(ar);
    }
    if (version > kPatchParamNameVersion) {
        CString name;
        ar >> name;
        name_.SetValue(name);
    }
    if (version > kPatchParamFlagsVersion) {
        uint8_t ignore = 0;
        ar >> ignore;
        ignoreProgramChange_.SetValue(ignore != 0);
        int32_t id = 0;
        ar >> id;
        midiAutomationId_.SetValueQuiet(id);
    }
    if (version > kPatchParamPrivateVersion) {
        uint8_t isPrivate = 0;
        ar >> isPrivate;
        private_.SetValue(isPrivate != 0);
    }
    SerializeTyped(ar);
}

void PatchParameter_base::SerializePrograms(CArchive& ar, int32_t first, int32_t last) {
    if (ar.IsStoring()) {
        WritePrograms(ar, first, last);
        return;
    }
    // The block is read completely before a slot is touched, so an archive error halfway leaves
    // the values as they were.
    std::unique_ptr<ProgramBlock> block = ReadProgramBlock(ar, first);
    ApplyProgramBlock(*block, first, last);
}

int32_t PatchParameter_base::CurrentSlot() const {
    // A parameter that ignores program changes lives in slot 0 for all programs: with program 5
    // current it uses slot 0, others use slot 5. The result is a valid index in either case.
    if (GetIgnoreProgramChange() || !manager_) return 0;
    const int32_t program = manager_->GetCurrentProgram();
    return IsSlot(program) ? program : 0;
}

void PatchParameter_base::SendToDsp(uint32_t id, const PatchMessageWriter& payload) {
    // Handle 0 means the engine has no address for this parameter, so there is nobody to send to.
    if (!manager_ || messageHandle_ == 0) return;
    PatchEngineLink* link = manager_->GetEngineLink();
    if (!link) return;
    link->Send(messageHandle_, id, payload.Bytes());
}

void PatchParameter_base::SendValueToDsp(bool programRecall) {
    // SendToDsp would drop the message anyway; leaving early saves encoding the value. The payload
    // is the recall flag, then the value, so a float takes 1 + 4 = 5 bytes.
    if (!manager_ || !manager_->GetEngineLink()) return;
    PatchMessageWriter out;
    out.WriteBool(programRecall);
    WriteValue(out);
    SendToDsp(kPatchMsgValue, out);
}

void PatchParameter_base::SendMidiId() {
    if (!manager_ || !manager_->GetEngineLink()) return;
    PatchMessageWriter out;
    out.WriteInt(GetMidiAutomationId());
    SendToDsp(kPatchMsgMidiId, out);
}

void PatchParameter_base::WriteInitPayload(PatchMessageWriter& out) {
    // Without a plug or module the engine is told module 0 and index -1. The fields go out in a
    // fixed order with no tags: four int32, the value, then what the type adds. A float parameter
    // gives 16 + 4 + 8 = 28 bytes.
    int32_t moduleHandle = 0;
    int32_t plugIndex = -1;
    if (plug_) {
        if (CDocOb* module = plug_->GetModuleObject()) {
            PatchEngineLink* link = manager_ ? manager_->GetEngineLink() : nullptr;
            // Without a link the module handle stays 0, but the plug index is still filled in.
            if (link) moduleHandle = link->GetModuleHandle(module);
            plugIndex = plug_->GetModuleParameterPlugIndex();
        }
    }
    out.WriteInt(messageHandle_);
    out.WriteInt(moduleHandle);
    out.WriteInt(plugIndex);
    out.WriteInt(GetMidiAutomationId());
    WriteValue(out);
    WriteMetaData(out);
}

void PatchParameter_base::OnPatchMessage(uint32_t id, PatchMessageReader& in) {
    switch (id) {
        case kPatchMsgLearn:
            midiAutomationId_.SetValue(in.ReadInt());
            break;
        case kPatchMsgValue: {
            // The recall flag leads the payload, so it has to be read before the value. updating_
            // holds it while the value is applied and is restored when this block ends.
            FlagScope updating(updating_, in.ReadBool());
            ReadValueFromDsp(in);
            break;
        }
        case kPatchMsgHostValue:
            // Unlike the engine's own values, this path does not set fromEngine_, so a change it
            // causes is sent to the engine as an ordinary edit would be.
            SetNormalised(in.ReadFloat());
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// PatchParameter<T, MD>

template <class T, class MD>
class PatchParameter<T, MD>::Block : public PatchParameter_base::ProgramBlock {
public:
    std::vector<T> values;  // for slots first, first + 1, ... (only those in the bank)
};

template <class T, class MD>
PatchParameter<T, MD>::PatchParameter() : value_(this), driver_(this) {}

template <class T, class MD>
PatchParameter<T, MD>::PatchParameter(const T& initial) : value_(this, initial), driver_(this) {
    // All programs start at the same value, so switching programs makes no difference until one is
    // edited.
    slots_.fill(initial);
}

template <class T, class MD>
PatchParameter<T, MD>::~PatchParameter() {
    // Lets go of the feature while the object is still whole, so that the driver is not left
    // attached as the members are destroyed.
    driver_.Detach();
}

// A slot number outside the bank falls back to slot 0. Enum values are checked against the bound
// feature's list on each read, and the slot itself is left alone, so a stored value that the
// present list lacks is not overwritten by being read.
template <class T, class MD>
T PatchParameter<T, MD>::ValidSlotValue(int32_t slot) const {
    const T& raw = slots_[size_t(IsSlot(slot) ? slot : 0)];
    if constexpr (std::is_same_v<MD, MetaData_enum>) {
        const CString list = driver_.GetVariable()->GetMetaData()->GetList();
        return T(EnumListValidValue(list, raw));
    } else {
        return raw;
    }
}

template <class T, class MD>
T PatchParameter<T, MD>::BoundValue() {
    return driver_.GetVariable()->GetValue();
}

template <class T, class MD>
T PatchParameter<T, MD>::GetCurrentValue() const {
    return ValidSlotValue(CurrentSlot());
}

// Returns the slot as stored, without the enum check of ValidSlotValue; programs outside the bank
// give a default value.
template <class T, class MD>
T PatchParameter<T, MD>::GetSlot(int32_t program) const {
    return IsSlot(program) ? slots_[size_t(program)] : T{};
}

// Changes storage only. The feature and the engine learn of it when SetProgram is called
// afterwards, as ApplyProgramBlock does.
template <class T, class MD>
void PatchParameter<T, MD>::SetSlot(int32_t program, const T& value) {
    if (IsSlot(program)) slots_[size_t(program)] = value;
}

template <class T, class MD>
void PatchParameter<T, MD>::OnControlValueChanged(generic_control* control) {
    (void)control;
    const T v = BoundValue();
    const int32_t slot = CurrentSlot();
    // This test also ends recalls: SetProgram sets the variable to what the slot already holds, so
    // the notification stops here and does not send a second message marked as an edit.
    if (BindingValuesEqual(v, ValidSlotValue(slot))) return;
    // The slot must be written before the send, because WriteValue reads the value back from it.
    slots_[size_t(slot)] = v;
    value_.SetValue(v);
    // A value that came from the engine is stored but not echoed to it.
    if (!fromEngine_) SendValueToDsp(false);
}

template <class T, class MD>
void PatchParameter<T, MD>::OnControlMetaDataChanged(generic_control* control) {
    (void)control;
    // This sends something for enums only. The bounds of a float travel in its init payload.
    SendMetaData();
}

template <class T, class MD>
bool PatchParameter<T, MD>::BindFeature(generic_feature* feature) {
    // A bound parameter refuses a second feature; the first binding stays in force.
    if (driver_.IsAttached()) return false;
    // The stored value as it is: read through the unattached driver, an
    // enum value would be validated against an empty list and lost.
    const T remembered = slots_[size_t(CurrentSlot())];
    if (!driver_.Attach(feature)) return false;
    // The stored value wins over the feature's own: with 0.7 in the slot and 0.2 in the feature,
    // the feature is set to 0.7. It was copied before Attach, so a change reported during
    // attaching cannot replace it.
    driver_.GetVariable()->SetValue(remembered);
    return true;
}

// The argument is not used: the slot comes from CurrentSlot, which asks the manager. A parameter
// that ignores program changes therefore recalls slot 0 again.
template <class T, class MD>
void PatchParameter<T, MD>::SetProgram(int32_t program) {
    (void)program;
    FlagScope updating(updating_, true);
    const T v = GetCurrentValue();
    driver_.GetVariable()->SetValue(v);
    value_.SetValue(v);
    // Sent explicitly, since the variable now equals the slot and OnControlValueChanged sends
    // nothing in that case. The flag marks the message as a recall.
    SendValueToDsp(true);
}

template <class T, class MD>
int32_t PatchParameter<T, MD>::GetTypeId() const {
    return ValueForm<T>::kTypeId;
}

template <class T, class MD>
int32_t PatchParameter<T, MD>::GetDspTypeId() const {
    return ValueForm<T>::kDspTypeId;
}

template <class T, class MD>
void PatchParameter<T, MD>::SendMetaData() {
    if constexpr (std::is_same_v<MD, MetaData_enum>) {
        if (!GetPatchManager() || !GetPatchManager()->GetEngineLink()) return;
        PatchMessageWriter out;
        out.WriteString(driver_.GetVariable()->GetMetaData()->GetList());
        SendToDsp(kPatchMsgMetaData, out);
    }
}

template <class T, class MD>
CVisualOb* PatchParameter<T, MD>::CreateEditControl() {
    // The control is made for the bound feature, so there is none before BindFeature has
    // succeeded.
    if (!driver_.IsAttached()) return nullptr;
    return CreateEditControlForFeature(driver_.GetFeature());
}

template <class T, class MD>
void PatchParameter<T, MD>::WriteValue(PatchMessageWriter& out) {
    ValueForm<T>::Write(out, GetCurrentValue());
}

template <class T, class MD>
void PatchParameter<T, MD>::WriteMetaData(PatchMessageWriter& out) {
    // What is appended depends on the type: two floats, a text, or nothing for bool and int. The
    // receiver must know the type before it can read this part.
    MD* md = driver_.GetVariable()->GetMetaData();
    if constexpr (std::is_same_v<MD, MetaData_float>) {
        out.WriteFloat(md->GetLower());
        out.WriteFloat(md->GetUpper());
    } else if constexpr (std::is_same_v<MD, MetaData_enum>) {
        out.WriteString(md->GetList());
    } else if constexpr (std::is_same_v<MD, MetaData_filename>) {
        out.WriteString(md->GetFileExtension());
    } else {
        (void)md;
    }
}

// The slot is not written here; that is left to OnControlValueChanged, which also decides whether
// the engine is told.
template <class T, class MD>
void PatchParameter<T, MD>::ApplyValue(const T& value) {
    driver_.GetVariable()->SetValue(value);
    value_.SetValue(value);
}

template <class T, class MD>
void PatchParameter<T, MD>::ReadValueFromDsp(PatchMessageReader& in) {
    T v{};
    // A text whose count cannot be right is not a value: nothing changes.
    if (!ValueForm<T>::Read(in, v)) return;
    // Set only around ApplyValue, so that OnControlValueChanged stores the value without sending
    // it back.
    FlagScope fromEngine(fromEngine_, true);
    ApplyValue(v);
}

// Float and enum values are mapped by their metadata and a bool switches at one half: 0.5 gives
// true, 0.49 false. Int and text parameters have no normalised form, so the call leaves them
// unchanged.
template <class T, class MD>
void PatchParameter<T, MD>::SetNormalised(float x) {
    MD* md = driver_.GetVariable()->GetMetaData();
    if constexpr (std::is_same_v<MD, MetaData_float>) {
        ApplyValue(md->Denormalise(x));
    } else if constexpr (std::is_same_v<MD, MetaData_enum>) {
        ApplyValue(T(md->FromNormalised(x)));
    } else if constexpr (std::is_same_v<T, bool>) {
        (void)md;
        ApplyValue(x >= 0.5f);
    } else {
        (void)md, (void)x;
    }
}

// The counterpart of SetNormalised, taken from the current slot. A bool gives exactly 1 or 0,
// which SetNormalised turns back into the same bool; int and text give 0.
template <class T, class MD>
float PatchParameter<T, MD>::GetNormalised() {
    MD* md = driver_.GetVariable()->GetMetaData();
    if constexpr (std::is_same_v<MD, MetaData_float>) {
        return md->Normalise(GetCurrentValue());
    } else if constexpr (std::is_same_v<MD, MetaData_enum>) {
        return md->ToNormalised(GetCurrentValue());
    } else if constexpr (std::is_same_v<T, bool>) {
        (void)md;
        return GetCurrentValue() ? 1.0f : 0.0f;
    } else {
        (void)md;
        return 0.0f;
    }
}

template <class T, class MD>
CString PatchParameter<T, MD>::GetValueText() {
    // The text shows the checked value of the current slot, so an enum may read differently from
    // what is stored.
    const T v = GetCurrentValue();
    if constexpr (std::is_same_v<T, float>) {
        return FloatToTextAutoDecimals(v, -1);
    } else if constexpr (std::is_same_v<T, int>) {
        return IntToText(v);
    } else if constexpr (std::is_same_v<T, short>) {
        return EnumValueToText(driver_.GetVariable()->GetMetaData()->GetList(), v);
    } else if constexpr (std::is_same_v<T, bool>) {
        return v ? CString("true") : CString("false");
    } else {
        return v;
    }
}

template <class T, class MD>
void PatchParameter<T, MD>::CopyProgram(int32_t source, int32_t first, int32_t last) {
    if (last < first || !IsSlot(source)) return;
    const T v = slots_[size_t(source)];
    // The range is cut to the bank: first -3 and last 2 write slots 0, 1 and 2. Values are copied
    // as stored, and neither the feature nor the engine is told.
    for (int32_t k = std::max(first, 0); k <= std::min(last, kPatchProgramCount - 1); ++k) slots_[size_t(k)] = v;
}

// The array behind into must have room for the whole bank, as it is indexed by slot number. Slots
// beyond a short count keep what they had.
template <class T, class MD>
void PatchParameter<T, MD>::ReadValues(CArchive& ar, int32_t count, int32_t first, T* into) {
    for (int32_t i = 0; i < count; ++i) {
        // Every value is read, even one without a slot, so that the archive stands at the next
        // field afterwards.
        T v = ValueForm<T>::Read(ar);
        // Added in 64 bits, since first + i could overflow an int32.
        const int64_t slot = int64_t(first) + i;
        if (slot >= 0 && slot < kPatchProgramCount) into[slot] = std::move(v);
    }
}

template <class T, class MD>
void PatchParameter<T, MD>::SerializeTyped(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << int32_t(GetTypeId());
        ar << int32_t(kPatchProgramCount);
        // Slots are stored raw, so enum values missing from the present list survive saving and
        // loading.
        for (const T& v : slots_) ValueForm<T>::Write(ar, v);
        return;
    }
    int32_t typeId = 0;
    ar >> typeId;  // the class decides; the stored id is not compared
    const int32_t count = ReadValueCount(ar, ValueForm<T>::kMinArchiveBytes);
    ReadValues(ar, count, 0, slots_.data());
}

template <class T, class MD>
std::unique_ptr<PatchParameter_base::ProgramBlock> PatchParameter<T, MD>::ReadProgramBlock(CArchive& ar,
                                                                                              int32_t first) {
    const int32_t count = ReadValueCount(ar, ValueForm<T>::kMinArchiveBytes);
    auto block = std::make_unique<Block>();
    // With 128 slots, a first of 120 and a count of 16, eight values are kept. All sixteen are
    // still read, to leave the archive after the block.
    const int64_t kept = IsSlot(first) ? std::min<int64_t>(count, kPatchProgramCount - first) : 0;
    block->values.reserve(size_t(std::max<int64_t>(kept, 0)));
    for (int32_t i = 0; i < count; ++i) {
        T v = ValueForm<T>::Read(ar);
        if (i < kept) block->values.push_back(std::move(v));
    }
    return block;
}

template <class T, class MD>
void PatchParameter<T, MD>::ApplyProgramBlock(const ProgramBlock& block, int32_t first, int32_t last) {
    // The cast is unchecked, so the block must come from ReadProgramBlock of a parameter with the
    // same value and metadata types.
    const auto& values = static_cast<const Block&>(block).values;
    // How many slots change depends on the values kept in the block, not on last, which only
    // serves the recall test below.
    for (size_t i = 0; i < values.size(); ++i) SetSlot(first + int32_t(i), values[i]);
    const int32_t current = GetPatchManager() ? GetPatchManager()->GetCurrentProgram() : 0;
    // If the current program lies in the range, it is recalled so that the feature and the engine
    // take up the loaded value. Loading program 7 while 5 is current changes storage alone.
    if (current >= first && current <= last) SetProgram(current);
}

template <class T, class MD>
void PatchParameter<T, MD>::WritePrograms(CArchive& ar, int32_t first, int32_t last) {
    // An empty range writes a count of 0 and no values. For programs outside the bank GetSlot
    // supplies a default, so the count matches the number of values that follow.
    const int32_t count = last >= first ? last - first + 1 : 0;
    ar << count;
    for (int32_t k = first; k <= last; ++k) ValueForm<T>::Write(ar, GetSlot(k));
}

// The member templates are defined in this source file, so other sources can link only against the
// pairs instantiated here. A new value type also needs a ValueForm and, to be loadable by type id,
// a registration.
template class PatchParameter<short, MetaData_enum>;
template class PatchParameter<CString, MetaData_filename>;
template class PatchParameter<bool, MetaData_none>;
template class PatchParameter<float, MetaData_float>;
template class PatchParameter<int, MetaData_none>;
