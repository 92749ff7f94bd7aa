/*
 * Carries one parameter value between the user interface, the host, MIDI controllers and a
 * module's plug. Init reads the value and its metadata and binds the twin to its plug. After that,
 * incoming changes are stored in value_ and passed on: SendValueToPlug and QueueValueEvent lead to
 * the module, SendValueToGui to the panel. The base class does the routing; the template holds
 * what depends on the value type, chosen at compile time. dsp_enum_mapping turns enum values into
 * 0..1 and back, using tables built when the list is set.
 */
#include "engine/dsp_patch_parameter.h"

#include "docmodel/enum_list.h"
#include "engine/dsp_patch_manager.h"
#include "engine/message_streams.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "engine/ug_event.h"
#include "engine/ug_patch_param_modules.h"
#include "engine/uplug.h"
#include "engine/wq_audio_master.h"
#include "platform/text_encoding.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

int32_t FloatBits(float v) {
    int32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits;
}

}  // namespace

// ---------------------------------------------------------------------------
// dsp_patch_parameter_base

dsp_patch_parameter_base::~dsp_patch_parameter_base() {
    if (registered_ && manager != nullptr && manager->GetMaster() != nullptr) {
        WqAudioMaster* master = manager->GetMaster();
        // The handle may by now belong to another target; unregistering without this comparison
        // would take that one out instead.
        if (master->FindTarget(handle) == this) master->UnregisterTarget(handle);
    }
}

void dsp_patch_parameter_base::OnMessage(uint32_t id, my_input_stream* stream) {
    switch (id) {
        case kMsgPatchParam: {
            const bool program_recall = stream->ReadBool();
            ReadValue(stream);
            // The user interface sent this value: it needs no confirmation.
            if (confirmation == gui_confirmation::unsent) confirmation = gui_confirmation::none;
            SendValueToPlug(program_recall);
            break;
        }
        case kMsgPatchParamAuto:
            SetNormalisedFromHost(stream->ReadFloat());
            break;
        case kMsgMidiId:
            automation_id = stream->ReadInt();
            if (manager != nullptr) manager->SetMidiController(this, automation_id);
            break;
        case kMsgMetaData:
            ReadMetaData(stream);
            break;
        default:
            break;
    }
}

// The fields must be read in exactly this order, as nothing in the stream names them. The whole
// payload is consumed and the controller id filed before the module is looked up, so a twin that
// stays unbound still holds its value and metadata.
void dsp_patch_parameter_base::Init(my_input_stream* stream) {
    const int32_t own_handle = stream->ReadInt();
    WqAudioMaster* master = manager != nullptr ? manager->GetMaster() : nullptr;
    if (master != nullptr && own_handle != 0) {
        master->RegisterTarget(this, own_handle);
        registered_ = true;
    } else {
        handle = own_handle;
    }
    module_handle = stream->ReadInt();
    const int32_t plug_position = stream->ReadInt();
    automation_id = stream->ReadInt();
    // Lets ReadValue take a text of any length. It has to be cleared straight after, since later
    // reads run on the audio thread and must stay within the capacity reached here.
    initialising = true;
    ReadValue(stream);
    initialising = false;
    ReadMetaData(stream);
    if (manager != nullptr) manager->SetMidiController(this, automation_id);

    if (master == nullptr || module_handle == 0) return;
    auto* module = dynamic_cast<ug_base*>(master->FindTarget(module_handle));
    if (module == nullptr) return;  // a disabled module: stays unbound
    UPlug* found = plug_position >= 0 ? module->GetFlaggedPlug(plug_position) : nullptr;
    if (found == nullptr) return;
    plug = found;
    // A text longer than the plugs' reserve gets room in the bound plug now,
    // so that its copy on the audio thread does not allocate.
    int32_t bits = 0;
    const CString* text = nullptr;
    GetRawValue(bits, text);
    if (text != nullptr && plug->datatype == DT_TEXT && plug->data != nullptr && !plug->IsByReference())
        static_cast<CString*>(plug->data)->str().reserve(text->str().size());

    if (plug->direction == DR_OUT) {
        // The module writes this value: the container's watcher reports it.
        if (auto* watcher = FindOrMakePatchParamWatcher(module->container)) watcher->AddParameterPlug(this);
        return;
    }
    // An input that the graph build left without a source gets its hidden
    // one on the container's setter now.
    if (!plug->IsConnected() && plug->linked == nullptr) {
        if (ug_base* setter = FindOrMakePatchParamSetter(module->container)) {
            // This plug stands in for a wire: values are delivered through the source of the first
            // connection, so without one they would go nowhere. The storage matters for text,
            // because QueueValueEvent drops a text whose source has no data.
            auto* hidden = new UPlug(setter, DR_OUT, plug->datatype);
            setter->AppendPlug(hidden);
            hidden->AllocateStorage();
            ug_base::ConnectPlugs(hidden, plug);
        }
    }
    SendValueToPlug(true);
}

void dsp_patch_parameter_base::SendValueToPlug(bool program_recall) {
    if (plug == nullptr || plug->direction == DR_OUT || plug->connections.IsEmpty()) return;
    ug_base* source = plug->connections.GetHead()->from->owner;
    if (source != nullptr) {
        // Resume comes before the clock is read, so the event is stamped with the clock as it
        // stands once the module is awake.
        source->Resume();
        QueueValueEvent(source->clock);
    }
    const float normalised = GetNormalised();
    // A text reports -1 and ends here: its event is already queued, but it has no 0..1 value for a
    // controller to carry.
    if (normalised < 0.0f) return;
    ug_base* owner = plug->owner;
    ug_container* container = owner != nullptr ? owner->container : nullptr;
    if (container == nullptr || container->midi_automator_out == nullptr) return;
    if (auto* listener = dynamic_cast<patch_parameter_change_listener*>(container->midi_automator_out))
        listener->OnParameterChange(normalised, automation_id, program_recall);
}

void dsp_patch_parameter_base::QueueValueEvent(int32_t time) {
    // A watched output is written by its module, never by a value event.
    if (plug == nullptr || plug->direction == DR_OUT || plug->connections.IsEmpty()) return;
    UPlug* source = plug->connections.GetHead()->from;
    ug_base* module = source != nullptr ? source->owner : nullptr;
    if (module == nullptr) return;
    const int32_t index = source->GetIndex();
    if (index < 0) return;
    int32_t bits = 0;
    const CString* text = nullptr;
    GetRawValue(bits, text);
    if (text != nullptr) {
        // A text that cannot be stored in the source plug drops the event too. The event's own
        // bits are 0 for a text, so it would announce a change that did not take place.
        if (source->datatype != DT_TEXT || source->data == nullptr || source->IsByReference()) return;
        source->SetText(*text);  // within the storage reserved at the build
    }
    module->PostEvent(time, UET_PARAMETER_SET, index, bits, source, true);
}

void dsp_patch_parameter_base::SendValueToGui(bool no_host_report) {
    dsp_to_ui_que* queue = manager != nullptr ? manager->GetUiQueue() : nullptr;
    if (queue == nullptr) return;
    my_msg_que_output_stream out(queue, handle, kMsgPatchParam);
    out.WriteBool(no_host_report);
    WriteValue(&out);
    const bool sent = out.Send();
    manager->NoteConfirmation(this, sent, no_host_report);
}

void dsp_patch_parameter_base::SendPlugValueToGui(const UPlug* source) {
    dsp_to_ui_que* queue = manager != nullptr ? manager->GetUiQueue() : nullptr;
    if (queue == nullptr || source == nullptr) return;
    my_msg_que_output_stream out(queue, handle, kMsgPatchParam);
    out.WriteBool(false);
    WritePlugValue(&out, source);
    const bool sent = out.Send();
    // Passing the plug along records whose value was sent. This path leaves value_ untouched, so a
    // repeat has to read the plug again, not the twin.
    manager->NoteConfirmation(this, sent, false, source);
}

// ---------------------------------------------------------------------------
// dsp_enum_mapping

void dsp_enum_mapping::SetList(const CString& list) {
    // Builds two tables for a list: value by index for FromNormalised, and first index by value
    // for ToNormalised. Entries with the values 5, 2, 5 give {5, 2, 5} and, sorted by value, 2 at
    // index 1 and 5 at index 0.
    list_ = list;
    it_enum_list it(list_);
    count_ = it.Count();
    range_ = it.IsRange();
    lo_ = it.RangeLow();
    hi_ = it.RangeHigh();
    value_at_index_.clear();
    first_index_of_value_.clear();
    if (range_ || count_ <= 0) return;
    value_at_index_.assign(static_cast<size_t>(count_), 0);
    // Indices the walk does not reach take the last value it reached.
    int32_t last = 0;
    int32_t reached = 0;
    for (it.First(); !it.IsDone(); it.Next()) {
        const enum_entry* e = it.Current();
        // An index at or beyond count_ would write past the table, so it is left out here. The
        // entry still joins the value table, where ToNormalised caps its index.
        if (e->index < count_) value_at_index_[static_cast<size_t>(e->index)] = e->value;
        last = e->value;
        reached = e->index + 1;
        first_index_of_value_.push_back({e->value, e->index});
    }
    // With count_ 4 and a walk that ends at index 2 on value 7, index 3 also maps to 7.
    for (int32_t i = reached; i < count_; ++i) value_at_index_[static_cast<size_t>(i)] = last;
    // First entry per value, then sorted by value for the lookup.
    std::stable_sort(first_index_of_value_.begin(), first_index_of_value_.end(),
                     [](const entry& a, const entry& b) { return a.value < b.value; });
    // unique keeps the first of equal neighbours, and the stable sort left those in list order, so
    // a value listed twice maps to its earliest entry. An unstable sort could leave either one in
    // front.
    first_index_of_value_.erase(
        std::unique(first_index_of_value_.begin(), first_index_of_value_.end(),
                    [](const entry& a, const entry& b) { return a.value == b.value; }),
        first_index_of_value_.end());
}

// Splits 0..1 into count_ equal steps. With 4 entries, 0.5 gives 2.0 and so index 2, and 0.75 or
// more gives index 3. The product is compared before it is converted, so inputs outside 0..1 land
// on the first or last index and a NaN on the first.
int32_t dsp_enum_mapping::FromNormalised(float x) const {
    const int32_t n = count_;
    if (n <= 0) return 0;
    int32_t i = 0;
    const float product = x * float(n);
    if (product >= float(n - 1))
        i = n - 1;
    else if (product > 0.0f)
        i = int32_t(product);
    if (range_) {
        // Adding in 64 bits keeps a range near the int32 limit from wrapping. A result above hi_
        // becomes 0, not hi_.
        const int64_t v = int64_t(lo_) + i;
        return v <= hi_ ? int32_t(v) : 0;
    }
    return value_at_index_[static_cast<size_t>(i)];
}

// Scales the index by count_ - 1, so that the first entry gives 0 and the last 1. With 4 entries,
// index 2 gives 0.667, which FromNormalised takes back to 2 (0.667 x 4 = 2.67). An unknown value
// gives 0, the same as the first entry.
float dsp_enum_mapping::ToNormalised(int32_t value) const {
    const int32_t n = count_;
    if (n < 2) return 0.0f;
    int32_t index = -1;
    if (range_) {
        if (value < lo_ || value > hi_) return 0.0f;
        index = int32_t(int64_t(value) - lo_);
    } else {
        auto it = std::lower_bound(first_index_of_value_.begin(), first_index_of_value_.end(), value,
                                   [](const entry& e, int32_t v) { return e.value < v; });
        if (it == first_index_of_value_.end() || it->value != value) return 0.0f;
        index = it->index;
    }
    if (index >= n - 1) return 1.0f;
    return float(double(index) / double(n - 1));
}

// ---------------------------------------------------------------------------
// dsp_patch_parameter<T, MD>

template <class T, class MD>
dsp_patch_parameter<T, MD>::dsp_patch_parameter() {
    if constexpr (std::is_same_v<T, CString>) value_.str().reserve(size_t(kTextValueCapacity));
}

template <class T, class MD>
void dsp_patch_parameter<T, MD>::OnMidiController(int32_t time, float value) {
    if constexpr (std::is_same_v<T, float>) {
        value_ = metadata_.Denormalise(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        const bool v = value >= 0.5f;
        // An unchanged switch stops before the event and the message, so a controller moving from
        // 0.6 to 0.9 causes no traffic. The enum does the same within one entry; a float passes on
        // repeated values too.
        if (v == value_) return;
        value_ = v;
    } else if constexpr (std::is_same_v<T, short>) {
        const short v = static_cast<short>(metadata_.FromNormalised(value));
        if (v == value_) return;
        value_ = v;
    } else {
        (void)time, (void)value;
        return;  // int and text do not follow controllers
    }
    // Uses the controller's own time, where SendValueToPlug would take the source's clock. It also
    // bypasses the container's automation output, so an incoming controller is not sent out again
    // from here.
    QueueValueEvent(time);
    SendValueToGui(false);
}

template <class T, class MD>
void dsp_patch_parameter<T, MD>::SetNormalisedFromHost(float x) {
    if constexpr (std::is_same_v<T, float>) {
        value_ = metadata_.Denormalise(x);
    } else if constexpr (std::is_same_v<T, bool>) {
        value_ = x >= 0.5f;
    } else if constexpr (std::is_same_v<T, short>) {
        const short v = static_cast<short>(metadata_.FromNormalised(x));
        if (v == value_) return;
        value_ = v;
    } else {
        (void)x;
        return;
    }
    SendValueToPlug(false);
    SendValueToGui(true);
}

template <class T, class MD>
void dsp_patch_parameter<T, MD>::ReadValue(my_input_stream* stream) {
    if constexpr (std::is_same_v<T, CString>) {
        std::string& text = value_.str();
        if (initialising) {
            // Graph build: the whole text, however long; the twin keeps
            // room for it from now on.
            stream->ReadString(text);
        } else {
            stream->ReadString(text, text.capacity());
        }
    } else if constexpr (std::is_same_v<T, short>) {
        value_ = stream->ReadInt16();
    } else if constexpr (std::is_same_v<T, bool>) {
        value_ = stream->ReadBool();
    } else if constexpr (std::is_same_v<T, float>) {
        value_ = stream->ReadFloat();
    } else {
        value_ = stream->ReadInt();
    }
}

template <class T, class MD>
void dsp_patch_parameter<T, MD>::WriteValue(my_output_stream* stream) {
    if constexpr (std::is_same_v<T, CString>) {
        stream->WriteString(std::string_view(value_.str()));
    } else if constexpr (std::is_same_v<T, short>) {
        stream->WriteInt16(value_);
    } else if constexpr (std::is_same_v<T, bool>) {
        stream->WriteBool(value_);
    } else {
        stream->WriteInt(value_);
    }
}

template <class T, class MD>
void dsp_patch_parameter<T, MD>::ReadMetaData(my_input_stream* stream) {
    if constexpr (std::is_same_v<T, float>) {
        const float lower = stream->ReadFloat();
        const float upper = stream->ReadFloat();
        metadata_.SetRange(lower, upper);
    } else if constexpr (std::is_same_v<T, short>) {
        CString list;
        stream->ReadString(list);
        metadata_.SetList(list);
    } else if constexpr (std::is_same_v<T, CString>) {
        CString type;
        stream->ReadString(type);
        metadata_.SetFileExtension(type);
    } else {
        (void)stream;
    }
}

template <class T, class MD>
void dsp_patch_parameter<T, MD>::WritePlugValue(my_output_stream* stream, const UPlug* source) {
    const bool readable = source->data != nullptr && !source->IsByReference() && source->datatype != DT_AUDIO &&
                          source->datatype != DT_MIDI;
    if constexpr (std::is_same_v<T, CString>) {
        // Straight from the plug's storage: no copy of the text.
        const bool text = readable && source->datatype == DT_TEXT;
        stream->WriteString(text ? std::string_view(source->GetText().str()) : std::string_view());
    } else {
        // A plug of another type leaves v at zero or false. Something is still written, since the
        // receiver expects a value after the flag byte.
        T v{};
        if (readable) {
            if constexpr (std::is_same_v<T, short>) {
                if (source->datatype == DT_ENUM) v = source->GetEnum();
            } else if constexpr (std::is_same_v<T, bool>) {
                if (source->datatype == DT_BOOL) v = source->GetBool();
            } else if constexpr (std::is_same_v<T, float>) {
                if (source->datatype == DT_FLOAT) v = source->GetFloat();
            } else {
                if (source->datatype == DT_INT) v = source->GetInt();
            }
        } else if (source->datatype == DT_AUDIO) {
            if constexpr (std::is_same_v<T, float>) v = source->GetValueAtPosition();
        }
        if constexpr (std::is_same_v<T, short>) {
            stream->WriteInt16(v);
        } else if constexpr (std::is_same_v<T, bool>) {
            stream->WriteBool(v);
        } else {
            stream->WriteInt(v);
        }
    }
}

template <class T, class MD>
void dsp_patch_parameter<T, MD>::GetRawValue(int32_t& bits, const CString*& text) {
    text = nullptr;
    if constexpr (std::is_same_v<T, CString>) {
        bits = 0;
        text = &value_;
    } else if constexpr (std::is_same_v<T, float>) {
        bits = FloatBits(value_);
    } else if constexpr (std::is_same_v<T, bool>) {
        bits = value_ ? 1 : 0;
    } else {
        bits = static_cast<int32_t>(value_);
    }
}

template <class T, class MD>
float dsp_patch_parameter<T, MD>::GetNormalised() {
    if constexpr (std::is_same_v<T, float>) {
        return metadata_.Normalise(value_);
    } else if constexpr (std::is_same_v<T, short>) {
        return metadata_.ToNormalised(value_);
    } else if constexpr (std::is_same_v<T, bool>) {
        return value_ ? 1.0f : 0.0f;
    } else if constexpr (std::is_same_v<T, int>) {
        return 0.0f;
    } else {
        return -1.0f;
    }
}

// The template bodies live here and the header declares these instantiations extern, so dropping
// one breaks the link of code that uses it. A new value type needs a line in both places.
template class dsp_patch_parameter<CString, MetaData_filename>;
template class dsp_patch_parameter<short, dsp_enum_mapping>;
template class dsp_patch_parameter<float, MetaData_float>;
template class dsp_patch_parameter<bool, MetaData_none>;
template class dsp_patch_parameter<int, MetaData_none>;

void RegisterDspPatchParameterTypes() {
    // The type id picks the class, and the class fixes how Init reads the value and the metadata.
    // An id paired with the wrong class would misread the rest of the payload.
    RegisterPersistentType(DSP_PP_TYPE_TEXT,
                           std::make_unique<PersistanceRegister<dsp_patch_parameter_text, DSP_PP_TYPE_TEXT>>());
    RegisterPersistentType(DSP_PP_TYPE_ENUM,
                           std::make_unique<PersistanceRegister<dsp_patch_parameter_enum, DSP_PP_TYPE_ENUM>>());
    RegisterPersistentType(DSP_PP_TYPE_FLOAT,
                           std::make_unique<PersistanceRegister<dsp_patch_parameter_float, DSP_PP_TYPE_FLOAT>>());
    RegisterPersistentType(DSP_PP_TYPE_BOOL,
                           std::make_unique<PersistanceRegister<dsp_patch_parameter_bool, DSP_PP_TYPE_BOOL>>());
    RegisterPersistentType(DSP_PP_TYPE_INT,
                           std::make_unique<PersistanceRegister<dsp_patch_parameter_int, DSP_PP_TYPE_INT>>());
}
