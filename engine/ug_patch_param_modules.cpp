/*
 * Passes patch-parameter values through the engine and reports watched outputs to the user
 * interface. The pass-through modules bind an input and an output plug to one value_, so no copy
 * is made and a state change on an input only has to mark the output static. The setter and the
 * watcher are found by their module flag in a container's first voice, or built there on demand. A
 * watcher input carries a pointer to its parameter, which is how a plug change finds its way to
 * the right one. A table of type names leads to the DSP constructors.
 */
#include "engine/ug_patch_param_modules.h"

#include "engine/dsp_patch_parameter.h"
#include "engine/ug_container.h"
#include "engine/ug_level_modules.h"
#include "engine/voice.h"

#include <cstring>

// ug_param_float_out2 serves both float-out module types.
static_assert(int32_t(ui_param_float_out_b::PN_P) == int32_t(ug_param_float_out2::PN_P) &&
              int32_t(ui_param_float_out_b::PN_VALUE_IN) == int32_t(ug_param_float_out2::PN_VALUE_IN));

namespace {

// Describes a plug with no variable behind it; it is listed all the same so that the plugs after
// it keep their positions.
InterfaceObject Panel(const char* name, int32_t direction, int32_t datatype, int32_t flags) {
    return InterfaceObject(nullptr, PlugMemberType::None, name, direction, datatype, "", "", flags, "", nullptr);
}

// Describes a plug tied to a member. The type must agree with the member's real type, because the
// pointer is passed as void* and the compiler cannot check it.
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
    // Looked up once and kept, so that a state change during processing needs no search by name.
    output_ = FindPlugByName(OutputName());
    const int32_t status = ug_base::Open();
    // Set after the base Open, so the module leaves here with the sleep routine whichever one the
    // base chose.
    SetRoutine(&ug_base::SleepRoutine);
    return status;
}

template <class T>
UPlug* ug_param_pass_base<T>::InputPlug() const {
    return FindPlugByName(InputName());
}

template <class T>
UPlug* ug_param_pass_base<T>::OutputPlug() const {
    // Before Open has run output_ is still null, and the plug is searched by name instead.
    return output_ != nullptr ? output_ : FindPlugByName(OutputName());
}

// The reported state is ignored: the output is marked static even if the input says it is running,
// since the value in value_ is already the new one. Changes reported for an output plug are
// dropped. Any input plug passes the test, not just the one called InputName().
template <class T>
void ug_param_pass_base<T>::OnPlugStateChange(int32_t time, connector* c, state_type) {
    if (c == nullptr || c->to == nullptr || c->to->direction == DR_OUT) return;
    if (UPlug* out = OutputPlug()) out->SetState(time, ST_STATIC);
}

// The member templates are defined in this source file, so each value type needs its instantiation
// here; a pass-through module with another type needs a further line.
template class ug_param_pass_base<int16_t>;
template class ug_param_pass_base<float>;
template class ug_param_pass_base<CString>;

// ---------------------------------------------------------------------------
// The four module classes

ug_base* ug_param_enum_in2::CreateObject() { return new ug_param_enum_in2(); }
ug_base* ug_param_enum_in2::Create() { return new ug_param_enum_in2(); }

// The order of the Add calls gives the plug positions and must follow the PN_ constants. "Value"
// and "List Out" share value_, which is the whole transfer from input to output.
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
    // Here the value plug comes first, at position 0, and not after "Name" as in the other
    // pass-through modules.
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
    // The output stands before its input: "P" is position 2 and "Value In" position 3. Both use
    // value_, while "Value" at position 1 has no member.
    plugs.Add(Bound(&value_, PlugMemberType::Float, "P", DR_OUT, DT_FLOAT, 0x10100));
    plugs.Add(Bound(&value_, PlugMemberType::Float, "Value In", DR_IN, DT_FLOAT, 0));
    plugs.Add(Panel("Animation Position", DR_IN, DT_FLOAT, 0x400));
    plugs.Add(Panel("Min Value", DR_IN, DT_FLOAT, 0x400));
    plugs.Add(Panel("Max Value", DR_IN, DT_FLOAT, 0x400));
}

// ---------------------------------------------------------------------------
// Setter and watcher

ug_patch_param_setter::ug_patch_param_setter() {
    // UGF_PATCH_PARAM_SETTER is the mark FindOrMake searches for; without it every request would
    // build another setter.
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

// Makes an input of the same datatype as the parameter's plug, and allocates its storage before it
// is appended and connected. Returns null, with nothing added, when there is no parameter or it
// has no plug. Each call adds an input, even for a parameter that is already watched.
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
    // The cast picks out the inputs made by AddParameterPlug; a change on "MIDI In" gives null and
    // is ignored.
    auto* watch = dynamic_cast<UPlug_param_out*>(c->to);
    if (watch == nullptr || watch->parameter == nullptr) return;
    watch->parameter->SendPlugValueToGui(watch);
}

namespace {

// Only voice 0 is searched, and a new module is put there too, so repeated calls return the same
// one. Null comes back without a container or a first voice, and also when the flagged module is
// not a T; no second one is built in that case.
template <class T>
T* FindOrMake(ug_container* container, uint32_t flag) {
    if (container == nullptr) return nullptr;
    Voice* first = container->GetVoice(0);
    if (first == nullptr) return nullptr;
    for (ug_base* m : first->GetModules())
        if (m->flags & flag) return dynamic_cast<T*>(m);
    auto* made = new T();
    // The master and the plugs are set up before the container adopts the module, so it joins the
    // voice complete and can be opened straight away.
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
    DspFactory dsp;
};

// The ids are compared exactly, including case and spaces. Two of them share ug_param_float_out2,
// whose plug positions fit both types.
const FactoryRow kPatchParamFactories[] = {
    {"PatchMemListIn2", &ug_param_enum_in2::CreateObject},
    {"PatchMemFloatIn", &ug_param_float_in2::CreateObject},
    {"Patch Mem - Text in", &ug_param_text_in::CreateObject},
    {"PatchMemFloatOut", &ug_param_float_out2::CreateObject},
    {"PatchMemFloatOutB", &ug_param_float_out2::CreateObject},
    {"Patch Parameter - Level Out", &ug_param_float_out::CreateObject},
    {"VoltsToFloat", &ug_volts_to_float::CreateObject},
};

}  // namespace

// Only *dsp is filled, and only while it is null, so a factory found by an earlier lookup is kept.
// An unknown id leaves it as it was, and the document argument is not used.
void LookUpPatchParamFactories(const char* id, DocumentFactory*, DspFactory* dsp) {
    if (id == nullptr || dsp == nullptr) return;
    for (const FactoryRow& row : kPatchParamFactories)
        if (std::strcmp(row.id, id) == 0 && *dsp == nullptr) *dsp = row.dsp;
}
