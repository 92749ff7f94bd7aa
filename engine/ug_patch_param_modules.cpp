#include "engine/ug_patch_param_modules.h"

#include "docmodel/plug2.h"
#include "docmodel/utilities.h"
#include "engine/dsp_patch_parameter.h"
#include "engine/ug_container.h"
#include "engine/ug_level_modules.h"
#include "engine/voice.h"
#include "params/patch_manager.h"
#include "platform/archive.h"

#include <cstring>

namespace {

// A plug wired to a list module announces that its value changed.
constexpr int kQueryValueChanged = 47;

InterfaceObject Panel(const char* name, int32_t direction, int32_t datatype, int32_t flags) {
    return InterfaceObject(nullptr, PlugMemberType::None, name, direction, datatype, "", "", flags, "", nullptr);
}

InterfaceObject Bound(void* member, PlugMemberType type, const char* name, int32_t direction, int32_t datatype,
                      int32_t flags) {
    return InterfaceObject(member, type, name, direction, datatype, "", "", flags, "", nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// ug_param_pass_base

template <class T>
ug_param_pass_base<T>::ug_param_pass_base() {
    SetRoutine(&ug_base::SleepRoutine);
}

template <class T>
int32_t ug_param_pass_base<T>::Open() {
    output_ = FindPlugByName(OutputName());
    const int32_t status = ug_base::Open();
    SetRoutine(&ug_base::SleepRoutine);
    return status;
}

template <class T>
UPlug* ug_param_pass_base<T>::InputPlug() const {
    return FindPlugByName(InputName());
}

template <class T>
UPlug* ug_param_pass_base<T>::OutputPlug() const {
    return output_ != nullptr ? output_ : FindPlugByName(OutputName());
}

template <class T>
void ug_param_pass_base<T>::OnPlugStateChange(int32_t time, connector* c, state_type) {
    if (c == nullptr || c->to == nullptr || c->to->direction == DR_OUT) return;
    if (UPlug* out = OutputPlug()) out->SetState(time, ST_STATIC);
}

template class ug_param_pass_base<int16_t>;
template class ug_param_pass_base<float>;
template class ug_param_pass_base<CString>;

// ---------------------------------------------------------------------------
// The four module classes

ug_base* ug_param_enum_in2::CreateObject() { return new ug_param_enum_in2(); }
ug_base* ug_param_enum_in2::Create() { return new ug_param_enum_in2(); }

void ug_param_enum_in2::DescribePlugs(InterfaceObjectArray& plugs) {
    plugs.Add(Panel("Name", DR_IN, DT_TEXT, 0x400));
    plugs.Add(Bound(&value_, PlugMemberType::Short, "Value", DR_IN, DT_ENUM, 0x8400));
    plugs.Add(Bound(&value_, PlugMemberType::Short, "List Out", DR_OUT, DT_ENUM, 0));
}

ug_base* ug_param_float_in2::CreateObject() { return new ug_param_float_in2(); }
ug_base* ug_param_float_in2::Create() { return new ug_param_float_in2(); }

void ug_param_float_in2::DescribePlugs(InterfaceObjectArray& plugs) {
    plugs.Add(Panel("Name", DR_IN, DT_TEXT, 0x400));
    plugs.Add(Bound(&value_, PlugMemberType::Float, "Value", DR_IN, DT_FLOAT, 0x8400));
    plugs.Add(Panel("Animation Position", DR_IN, DT_FLOAT, 0x400));
    plugs.Add(Panel("Min Value", DR_IN, DT_FLOAT, 0x400));
    plugs.Add(Panel("Max Value", DR_IN, DT_FLOAT, 0x400));
    plugs.Add(Bound(&value_, PlugMemberType::Float, "Value Out", DR_OUT, DT_FLOAT, 0));
}

ug_base* ug_param_text_in::CreateObject() { return new ug_param_text_in(); }
ug_base* ug_param_text_in::Create() { return new ug_param_text_in(); }

void ug_param_text_in::DescribePlugs(InterfaceObjectArray& plugs) {
    plugs.Add(Bound(&value_, PlugMemberType::Text, "Value", DR_IN, DT_TEXT, 0x8400));
    plugs.Add(Bound(&value_, PlugMemberType::Text, "Text Out", DR_OUT, DT_TEXT, 0));
    plugs.Add(Panel("File Dialog", DR_IN, DT_BOOL, 0x400));
    plugs.Add(Panel("Name", DR_IN, DT_TEXT, 0x400));
}

ug_base* ug_param_float_out2::CreateObject() { return new ug_param_float_out2(); }
ug_base* ug_param_float_out2::Create() { return new ug_param_float_out2(); }

void ug_param_float_out2::DescribePlugs(InterfaceObjectArray& plugs) {
    plugs.Add(Panel("Name", DR_IN, DT_TEXT, 0x400));
    plugs.Add(Panel("Value", DR_IN, DT_FLOAT, 0x10400));
    plugs.Add(Bound(&value_, PlugMemberType::Float, "P", DR_OUT, DT_FLOAT, 0x10100));
    plugs.Add(Bound(&value_, PlugMemberType::Float, "Value In", DR_IN, DT_FLOAT, 0));
    plugs.Add(Panel("Animation Position", DR_IN, DT_FLOAT, 0x400));
    plugs.Add(Panel("Min Value", DR_IN, DT_FLOAT, 0x400));
    plugs.Add(Panel("Max Value", DR_IN, DT_FLOAT, 0x400));
}

// ---------------------------------------------------------------------------
// Setter and watcher

ug_patch_param_setter::ug_patch_param_setter() {
    flags |= UGF_NEVER_SLEEPS | UGF_PATCH_PARAM_SETTER;
    SetRoutine(&ug_base::SleepRoutine);
}

ug_base* ug_patch_param_setter::CreateObject() { return new ug_patch_param_setter(); }
ug_base* ug_patch_param_setter::Create() { return new ug_patch_param_setter(); }

void ug_patch_param_setter::DescribePlugs(InterfaceObjectArray& plugs) {
    plugs.Add(InterfaceObject(&midi_in_, PlugMemberType::MidiInput, "MIDI In", DR_IN, DT_MIDI, "0", "", 0x100, "",
                              nullptr));
    plugs.Add(InterfaceObject(&midi_out_, PlugMemberType::MidiOutput, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0x100, "",
                              nullptr));
}

ug_patch_param_watcher::ug_patch_param_watcher() {
    flags |= UGF_NEVER_SLEEPS | UGF_PATCH_PARAM_WATCHER;
    SetRoutine(&ug_base::SleepRoutine);
}

ug_base* ug_patch_param_watcher::CreateObject() { return new ug_patch_param_watcher(); }
ug_base* ug_patch_param_watcher::Create() { return new ug_patch_param_watcher(); }

void ug_patch_param_watcher::DescribePlugs(InterfaceObjectArray& plugs) {
    plugs.Add(InterfaceObject(&midi_in_, PlugMemberType::MidiInput, "MIDI In", DR_IN, DT_MIDI, "0", "", 0x100, "",
                              nullptr));
    plugs.Add(InterfaceObject(&midi_out_, PlugMemberType::MidiOutput, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0x100, "",
                              nullptr));
}

UPlug_param_out* ug_patch_param_watcher::AddParameterPlug(dsp_patch_parameter_base* parameter) {
    if (parameter == nullptr || parameter->plug == nullptr) return nullptr;
    auto* watch = new UPlug_param_out(this, parameter->plug->datatype, parameter);
    watch->AllocateStorage();
    AppendPlug(watch);
    ug_base::ConnectPlugs(parameter->plug, watch);
    return watch;
}

void ug_patch_param_watcher::OnPlugStateChange(int32_t, connector* c, state_type) {
    if (c == nullptr) return;
    auto* watch = dynamic_cast<UPlug_param_out*>(c->to);
    if (watch == nullptr || watch->parameter == nullptr) return;
    watch->parameter->SendPlugValueToGui(watch);
}

namespace {

template <class T>
T* FindOrMake(ug_container* container, uint32_t flag) {
    if (container == nullptr) return nullptr;
    Voice* first = container->GetVoice(0);
    if (first == nullptr) return nullptr;
    for (ug_base* m : first->GetModules())
        if (m->flags & flag) return dynamic_cast<T*>(m);
    auto* made = new T();
    made->master = container->master;
    made->CreateDescribedPlugs();
    made->AllocatePlugStorage();
    container->AdoptModuleInto(first, made);
    // Made after the engine opened the container: it opens at once.
    if (container->flags & UGF_OPEN) made->Open();
    return made;
}

}  // namespace

ug_patch_param_setter* FindOrMakePatchParamSetter(ug_container* container) {
    return FindOrMake<ug_patch_param_setter>(container, UGF_PATCH_PARAM_SETTER);
}

ug_patch_param_watcher* FindOrMakePatchParamWatcher(ug_container* container) {
    return FindOrMake<ug_patch_param_watcher>(container, UGF_PATCH_PARAM_WATCHER);
}

// ---------------------------------------------------------------------------
// Factories

namespace {

struct FactoryRow {
    const char* id;
    DocumentFactory document;  // null: the row's own (or the default)
    DspFactory dsp;
};

const FactoryRow kPatchParamFactories[] = {
    {"PatchMemListIn2", &ui_param_enum_in2::Create, &ug_param_enum_in2::CreateObject},
    {"PatchMemFloatIn", &ui_param_float_in2::Create, &ug_param_float_in2::CreateObject},
    {"Patch Mem - Text in", nullptr, &ug_param_text_in::CreateObject},
    {"PatchMemFloatOut", &ui_param_float_out2::Create, &ug_param_float_out2::CreateObject},
    {"PatchMemFloatOutB", &ui_param_float_out_b::Create, &ug_param_float_out2::CreateObject},
    {"Patch Parameter - Level Out", nullptr, &ug_param_float_out::CreateObject},
    {"VoltsToFloat", nullptr, &ug_volts_to_float::CreateObject},
};

}  // namespace

void LookUpPatchParamFactories(const char* id, DocumentFactory* document, DspFactory* dsp) {
    if (id == nullptr) return;
    for (const FactoryRow& row : kPatchParamFactories) {
        if (std::strcmp(row.id, id) != 0) continue;
        if (dsp != nullptr && *dsp == nullptr) *dsp = row.dsp;
        if (document != nullptr && *document == nullptr && row.document != nullptr) *document = row.document;
    }
}

// ---------------------------------------------------------------------------
// Document sides

ui_param_module_base::ui_param_module_base(Module_Info* type) : CUG(type) {}

void ui_param_module_base::BindFeaturePlug(CPlug2* plug, generic_feature* feature) {
    if (plug == nullptr || feature != nullptr) return;
    const int32_t index = plug->GetDescriptorIndex();
    if (index < 0) return;
    if (index == pn_name_) {
        plug->SetFeature(&name_relay_);
        return;
    }
    BindValuePlug(plug, index);
}

CPlug2* ui_param_module_base::ParameterPlug() {
    for (POSITION pos = GetPlugList().GetHeadPosition(); pos;) {
        CPlug2* plug = GetPlugList().GetNext(pos);
        if (plug->GetDescriptorIndex() == pn_parameter_) return plug;
    }
    return nullptr;
}

PatchParameter_base* ui_param_module_base::Parameter() {
    CPatchManager* memory = GetPatchManager();
    CPlug2* plug = ParameterPlug();
    return memory != nullptr && plug != nullptr ? memory->FindParameterForPlug(plug) : nullptr;
}

void ui_param_module_base::Init(bool fromArchive) {
    CUG::Init(fromArchive);
    // Without a parameter (no patch memory, a damaged document) the module
    // works without a name binding.
    if (PatchParameter_base* parameter = Parameter()) name_relay_.Attach(&parameter->GetNameVariable());
}

IMPLEMENT_SERIAL(ui_param_enum_in2, CUG, 1)

ui_param_enum_in2::ui_param_enum_in2(Module_Info* type) : ui_param_module_base(type), value_(this) {
    pn_name_ = ug_param_enum_in2::PN_NAME;
    pn_parameter_ = ug_param_enum_in2::PN_VALUE;
}

CDocOb* ui_param_enum_in2::Create(Module_Info* type) { return new ui_param_enum_in2(type); }

bool ui_param_enum_in2::BindValuePlug(CPlug2* plug, int32_t index) {
    if (index != ug_param_enum_in2::PN_VALUE) return false;
    plug->SetFeature(&value_);
    return true;
}

void ui_param_enum_in2::Init(bool fromArchive) {
    ui_param_module_base::Init(fromArchive);
    if (!fromArchive) return;
    if (CPlug2* out = FindPlugByName("List Out")) value_.SetList(out->GetEnumList());
}

int ui_param_enum_in2::QueryPlugProperty(CPlug2* plug, CPlug2* other, int code) {
    if (other != nullptr && (code == PQ_REFRESH_ENUM_LIST || code == kQueryValueChanged)) {
        if (code == PQ_REFRESH_ENUM_LIST) value_.SetList(other->GetEnumList());
        value_.SetValue(static_cast<short>(StringToLong(other->GetValueText().GetString(), 10)));
        return 0;
    }
    return CUG::QueryPlugProperty(plug, other, code);
}

ui_param_float_base::ui_param_float_base(Module_Info* type)
    : ui_param_module_base(type), value_(this), position_(this), min_(this), max_(this, 10.0f) {}

bool ui_param_float_base::BindValuePlug(CPlug2* plug, int32_t index) {
    variable_addin<float, MetaData_float>* bound = nullptr;
    if (index == pn_parameter_) bound = &value_;
    else if (index == pn_position_) bound = &position_;
    else if (index == pn_min_) bound = &min_;
    else if (index == pn_max_) bound = &max_;
    if (bound == nullptr) return false;
    plug->SetFeature(bound);
    return true;
}

void ui_param_float_base::Init(bool fromArchive) {
    ui_param_module_base::Init(fromArchive);
    SetRangeOfValue();
}

void ui_param_float_base::SetRangeOfValue() { value_.SetRange(min_.GetValue(), max_.GetValue()); }

IMPLEMENT_SERIAL(ui_param_float_in2, CUG, 1)

ui_param_float_in2::ui_param_float_in2(Module_Info* type) : ui_param_float_base(type) {
    pn_name_ = ug_param_float_in2::PN_NAME;
    pn_parameter_ = ug_param_float_in2::PN_VALUE;
    pn_position_ = ug_param_float_in2::PN_ANIMATION_POSITION;
    pn_min_ = ug_param_float_in2::PN_MIN_VALUE;
    pn_max_ = ug_param_float_in2::PN_MAX_VALUE;
}

CDocOb* ui_param_float_in2::Create(Module_Info* type) { return new ui_param_float_in2(type); }

void ui_param_float_in2::OnFeatureChanged(generic_feature* feature) {
    CUG::OnFeatureChanged(feature);
    if (guard_) return;
    guard_ = true;
    const float lo = min_.GetValue();
    const float hi = max_.GetValue();
    if (feature == &position_ || feature == &min_ || feature == &max_) {
        value_.SetValue(lo + position_.GetValue() * (hi - lo));
    } else if (feature == &value_) {
        float p = (value_.GetValue() - lo) / (hi - lo);
        if (lo < hi) {
            if (p <= 0.0f) p = 0.0f;
        } else if (p >= 1.0f) {
            p = 1.0f;
        }
        position_.SetValue(p);
    }
    if (feature == &min_ || feature == &max_) value_.SetRange(lo, hi);
    guard_ = false;
}

IMPLEMENT_SERIAL(ui_param_float_out2, CUG, 1)

ui_param_float_out2::ui_param_float_out2(Module_Info* type) : ui_param_float_base(type) {
    pn_name_ = ug_param_float_out2::PN_NAME;
    pn_parameter_ = ug_param_float_out2::PN_VALUE;
    pn_position_ = ug_param_float_out2::PN_ANIMATION_POSITION;
    pn_min_ = ug_param_float_out2::PN_MIN_VALUE;
    pn_max_ = ug_param_float_out2::PN_MAX_VALUE;
}

CDocOb* ui_param_float_out2::Create(Module_Info* type) { return new ui_param_float_out2(type); }

void ui_param_float_out2::OnFeatureChanged(generic_feature* feature) {
    CUG::OnFeatureChanged(feature);
    if (feature != &value_ && feature != &min_ && feature != &max_) return;
    const float lo = min_.GetValue();
    const float hi = max_.GetValue();
    float p = (value_.GetValue() - lo) / (hi - lo);
    if (lo < hi) {
        if (p <= lo) p = lo;
    } else if (p >= lo) {
        p = lo;
    }
    position_.SetValue(p);
}

IMPLEMENT_SERIAL(ui_param_float_out_b, CUG, 1)

// Descriptor positions of "PatchMemFloatOutB": 0 "Name", 1 "Value Out",
// 2 "P", 3 "Value In", 4 "V".
ui_param_float_out_b::ui_param_float_out_b(Module_Info* type) : ui_param_float_base(type), value_out_(this) {
    pn_name_ = 0;
    pn_parameter_ = 4;
}

CDocOb* ui_param_float_out_b::Create(Module_Info* type) { return new ui_param_float_out_b(type); }

bool ui_param_float_out_b::BindValuePlug(CPlug2* plug, int32_t index) {
    if (index == 1) {
        plug->SetControl(&value_out_);
        return true;
    }
    return ui_param_float_base::BindValuePlug(plug, index);
}

void ui_param_float_out_b::SetRangeOfValue() { value_.SetRange(0.0f, 10.0f); }

void ui_param_float_out_b::OnFeatureChanged(generic_feature* feature) {
    CUG::OnFeatureChanged(feature);
    if (feature == &value_) value_out_.GetVariable()->SetValue(value_.GetValue());
}

void RegisterPatchParamDocumentClasses() {
    AfxRegisterClass(RUNTIME_CLASS(ui_param_enum_in2));
    AfxRegisterClass(RUNTIME_CLASS(ui_param_float_in2));
    AfxRegisterClass(RUNTIME_CLASS(ui_param_float_out2));
    AfxRegisterClass(RUNTIME_CLASS(ui_param_float_out_b));
}
