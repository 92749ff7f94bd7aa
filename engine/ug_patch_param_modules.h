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
#include "docmodel/patch_param_modules.h"
#include "engine/ug_base.h"
#include "engine/uplug.h"
#include "platform/cstring.h"

#include <cstdint>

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

// Plug positions: the document halves' (the same plug lists).
class ug_param_enum_in2 : public ug_param_pass_base<int16_t> {
public:
    enum : int32_t {
        PN_NAME = ui_param_enum_in2::PN_NAME,
        PN_VALUE = ui_param_enum_in2::PN_VALUE,
        PN_LIST_OUT = ui_param_enum_in2::PN_LIST_OUT,
    };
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
        PN_NAME = ui_param_float_in2::PN_NAME,
        PN_VALUE = ui_param_float_in2::PN_VALUE,
        PN_ANIMATION_POSITION = ui_param_float_in2::PN_ANIMATION_POSITION,
        PN_MIN_VALUE = ui_param_float_in2::PN_MIN_VALUE,
        PN_MAX_VALUE = ui_param_float_in2::PN_MAX_VALUE,
        PN_VALUE_OUT = ui_param_float_in2::PN_VALUE_OUT,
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
    enum : int32_t {
        PN_VALUE = ui_param_text_in::PN_VALUE,
        PN_TEXT_OUT = ui_param_text_in::PN_TEXT_OUT,
        PN_FILE_DIALOG = ui_param_text_in::PN_FILE_DIALOG,
        PN_NAME = ui_param_text_in::PN_NAME,
    };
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
        PN_NAME = ui_param_float_out2::PN_NAME,
        PN_VALUE = ui_param_float_out2::PN_VALUE,
        PN_P = ui_param_float_out2::PN_P,
        PN_VALUE_IN = ui_param_float_out2::PN_VALUE_IN,
        PN_ANIMATION_POSITION = ui_param_float_out2::PN_ANIMATION_POSITION,
        PN_MIN_VALUE = ui_param_float_out2::PN_MIN_VALUE,
        PN_MAX_VALUE = ui_param_float_out2::PN_MAX_VALUE,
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

// The DSP factories of the module types of this file and of the level
// modules, for the module database's lookups: fills what is still null. (The
// document halves are docmodel/patch_param_modules.h.)
void LookUpPatchParamFactories(const char* id, DocumentFactory* document, DspFactory* dsp);
