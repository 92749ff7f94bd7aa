// The engine sides of the patch-parameter modules, and the two modules the
// engine adds to a container for patch parameters.
//
// "PatchMemListIn2" (ug_param_enum_in2), "PatchMemFloatIn"
// (ug_param_float_in2), "Patch Mem - Text in" (ug_param_text_in) bring a
// value of the patch memory into the signal path; "PatchMemFloatOut" and
// "PatchMemFloatOutB" (ug_param_float_out2) send a signal value back into
// it. Each binds its two engine plugs to one member, so a value that arrives
// at the input is at once the output's value; a state change of the input
// marks the output static at the same sample, which passes the new value to
// every receiver. They do no per-sample work.
//
// Their plug lists follow the module records: every plug is described, the
// panel-side ones (flag 0x400) without a member; only the engine plugs get a
// DSP counterpart when the graph is built from a document:
//     ug_param_enum_in2    1 "Value" (parameter) -> 2 "List Out"
//     ug_param_float_in2   1 "Value" (parameter) -> 5 "Value Out"
//     ug_param_text_in     0 "Value" (parameter) -> 1 "Text Out"
//     ug_param_float_out2  3 "Value In"          -> 2 "P" (parameter output)
// ("PatchMemFloatOutB" has "P" and "Value In" at the same positions.)
//
// ug_patch_param_setter (module flags 0x40200): the hidden source of a
// container's unwired parameter inputs; each gets an output plug of its
// datatype on the setter, and the parameter's engine twin delivers values as
// value events of that plug.
// ug_patch_param_watcher (module flags 0x80200): one UPlug_param_out input
// per module output that is a patch parameter; a state change there reports
// the output's value to the user interface.
//
// Audio thread, except the graph build (user-interface thread, engine
// stopped): construction, AddParameterPlug, FindOrMake*.
#pragma once

#include "docmodel/interface_object.h"
#include "docmodel/ug.h"
#include "engine/ug_base.h"
#include "params/bindings.h"
#include "engine/uplug.h"
#include "platform/cstring.h"

#include <cstdint>

class PatchParameter_base;
class dsp_patch_parameter_base;
class ug_container;

// Pass-through of one value from the parameter input to the output.
template <class T>
class ug_param_pass_base : public ug_base {
public:
    ug_param_pass_base();
    // Finds the output plug, then sleeps (no per-sample work).
    int32_t Open() override;
    // The input changed: the output becomes static at that time.
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

    const T& GetValue() const { return value_; }
    UPlug* InputPlug() const;
    UPlug* OutputPlug() const;

protected:
    // Names of the input and output plugs.
    virtual const char* InputName() const = 0;
    virtual const char* OutputName() const = 0;

    T value_{};
    UPlug* output_ = nullptr;  // found when the module opens
};

class ug_param_enum_in2 : public ug_param_pass_base<int16_t> {
public:
    enum : int32_t { PN_NAME = 0, PN_VALUE = 1, PN_LIST_OUT = 2 };
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;

protected:
    const char* InputName() const override { return "Value"; }
    const char* OutputName() const override { return "List Out"; }
};

class ug_param_float_in2 : public ug_param_pass_base<float> {
public:
    enum : int32_t {
        PN_NAME = 0,
        PN_VALUE = 1,
        PN_ANIMATION_POSITION = 2,
        PN_MIN_VALUE = 3,
        PN_MAX_VALUE = 4,
        PN_VALUE_OUT = 5,
    };
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;

protected:
    const char* InputName() const override { return "Value"; }
    const char* OutputName() const override { return "Value Out"; }
};

class ug_param_text_in : public ug_param_pass_base<CString> {
public:
    enum : int32_t { PN_VALUE = 0, PN_TEXT_OUT = 1, PN_FILE_DIALOG = 2, PN_NAME = 3 };
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;

protected:
    const char* InputName() const override { return "Value"; }
    const char* OutputName() const override { return "Text Out"; }
};

class ug_param_float_out2 : public ug_param_pass_base<float> {
public:
    enum : int32_t {
        PN_NAME = 0,
        PN_VALUE = 1,
        PN_P = 2,
        PN_VALUE_IN = 3,
        PN_ANIMATION_POSITION = 4,
        PN_MIN_VALUE = 5,
        PN_MAX_VALUE = 6,
    };
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;

protected:
    const char* InputName() const override { return "Value In"; }
    const char* OutputName() const override { return "P"; }
};

// A watcher input linked to the engine twin of the patch parameter whose
// module output it watches (not owned).
class UPlug_param_out : public UPlug {
public:
    UPlug_param_out(ug_base* owner, int32_t datatype, dsp_patch_parameter_base* parameter)
        : UPlug(owner, DR_IN, datatype), parameter(parameter) {}
    dsp_patch_parameter_base* parameter;
};

class ug_patch_param_setter : public ug_base {
public:
    ug_patch_param_setter();
    static ug_base* CreateObject();
    ug_base* Create() override;
    // "MIDI In" (in, MIDI, "0", 0x100), "MIDI Out" (out, MIDI, 0x100).
    void DescribePlugs(InterfaceObjectArray& plugs) override;

private:
    midi_input midi_in_;
    midi_output midi_out_;
};

class ug_patch_param_watcher : public ug_base {
public:
    ug_patch_param_watcher();
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // A new input linked to the twin, connected from the twin's (output)
    // plug. Graph build.
    UPlug_param_out* AddParameterPlug(dsp_patch_parameter_base* parameter);
    // A watched output changed: its twin reports the value ("ppc", flag 0).
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;

private:
    midi_input midi_in_;
    midi_output midi_out_;
};

// The container's setter or watcher, made (with its plugs, the container's
// master, adopted into the container) when it has none. Null without a
// container. Graph build.
ug_patch_param_setter* FindOrMakePatchParamSetter(ug_container* container);
ug_patch_param_watcher* FindOrMakePatchParamWatcher(ug_container* container);

// ---------------------------------------------------------------------------
// Document sides of the patch-parameter modules, as far as loading, binding
// and the host need them. Each holds the variables of its value plugs:
//  - naming: the "Name" plug shows, and sets, the name of the module's
//    patch parameter (a relay attached to the parameter's name);
//  - the value range the parameter is normalised by for the host and MIDI
//    automation: "Min Value" .. "Max Value" (0 .. 10 for a new module) for
//    "PatchMemFloatIn" and "PatchMemFloatOut", 0 .. 10 for "V" of
//    "PatchMemFloatOutB";
//  - the list of "PatchMemListIn2": a loaded module takes the list of its
//    "List Out" plug; a plug wired to it announces a new list (query 27:
//    list and value) or value (query 47).
// "PatchMemFloatIn" keeps "Animation Position" and "Value" in step:
//     position, min or max changed: Value := Min + Position x (Max - Min)
//     Value changed:   p := (Value - Min) / (Max - Min); with Min < Max, p <= 0
//                      gives 0; with Min >= Max, p >= 1 gives 1; Position := p
// and takes a new Min or Max into the range. "PatchMemFloatOut" sets its
// position from "Value": p as above, limited below by Min (Min < Max) or,
// with Min >= Max, p >= Min gives Min. "PatchMemFloatOutB" writes "V" to its
// "Value Out" control.
// User-interface thread only.

class ui_param_module_base : public CUG {
public:
    explicit ui_param_module_base(Module_Info* type = nullptr);
    // The "Name" plug is bound to the name relay; subclasses bind the rest.
    void BindFeaturePlug(CPlug2* plug, generic_feature* feature) override;
    // CUG::Init, then the name relay is attached to the patch parameter.
    void Init(bool fromArchive) override;

    // The plug whose patch parameter the module shows; null when none.
    CPlug2* ParameterPlug();
    PatchParameter_base* Parameter();
    control_relay<CString, MetaData_filename>& NameRelay() { return name_relay_; }

protected:
    // Binds a plug at a descriptor position other than "Name"; false when
    // the position is not the module's.
    virtual bool BindValuePlug(CPlug2* plug, int32_t index) = 0;

    int32_t pn_name_ = 0;
    int32_t pn_parameter_ = -1;  // descriptor position of the parameter plug

private:
    control_relay<CString, MetaData_filename> name_relay_;
};

class ui_param_enum_in2 : public ui_param_module_base {
    DECLARE_SERIAL(ui_param_enum_in2)

public:
    explicit ui_param_enum_in2(Module_Info* type = nullptr);
    static CDocOb* Create(Module_Info* type);
    void Init(bool fromArchive) override;
    int QueryPlugProperty(CPlug2* plug, CPlug2* other, int code) override;

    variable_addin<short, MetaData_enum>& Value() { return value_; }

protected:
    bool BindValuePlug(CPlug2* plug, int32_t index) override;

private:
    variable_addin<short, MetaData_enum> value_;
};

class ui_param_float_base : public ui_param_module_base {
public:
    explicit ui_param_float_base(Module_Info* type = nullptr);
    // CUG::Init and the naming, then the value's range.
    void Init(bool fromArchive) override;

    variable_addin<float, MetaData_float>& Value() { return value_; }
    variable_addin<float, MetaData_float>& Position() { return position_; }
    variable_addin<float, MetaData_float>& Min() { return min_; }
    variable_addin<float, MetaData_float>& Max() { return max_; }

protected:
    // Plugs at the descriptor positions of the value, position, min and max
    // are bound to this module's variables; -1 positions bind nothing.
    bool BindValuePlug(CPlug2* plug, int32_t index) override;
    virtual void SetRangeOfValue();

    int32_t pn_position_ = -1;
    int32_t pn_min_ = -1;
    int32_t pn_max_ = -1;
    bool guard_ = false;
    variable_addin<float, MetaData_float> value_;
    variable_addin<float, MetaData_float> position_;
    variable_addin<float, MetaData_float> min_;
    variable_addin<float, MetaData_float> max_;
};

class ui_param_float_in2 : public ui_param_float_base {
    DECLARE_SERIAL(ui_param_float_in2)

public:
    explicit ui_param_float_in2(Module_Info* type = nullptr);
    static CDocOb* Create(Module_Info* type);
    void OnFeatureChanged(generic_feature* feature) override;
};

class ui_param_float_out2 : public ui_param_float_base {
    DECLARE_SERIAL(ui_param_float_out2)

public:
    explicit ui_param_float_out2(Module_Info* type = nullptr);
    static CDocOb* Create(Module_Info* type);
    void OnFeatureChanged(generic_feature* feature) override;
};

class ui_param_float_out_b : public ui_param_float_base {
    DECLARE_SERIAL(ui_param_float_out_b)

public:
    explicit ui_param_float_out_b(Module_Info* type = nullptr);
    static CDocOb* Create(Module_Info* type);
    void OnFeatureChanged(generic_feature* feature) override;

    control_addin<float, MetaData_float>& ValueOut() { return value_out_; }

protected:
    bool BindValuePlug(CPlug2* plug, int32_t index) override;
    void SetRangeOfValue() override;

private:
    control_addin<float, MetaData_float> value_out_;
};

// Registers the document classes above with the archive (documents name
// them). User-interface thread, at start-up.
void RegisterPatchParamDocumentClasses();

// The factories of the module types of this file and of the level modules,
// for the module database's lookups: fills what is still null (DSP
// factories, and the document factories of the records that have none).
void LookUpPatchParamFactories(const char* id, DocumentFactory* document, DspFactory* dsp);
