// The document halves of the patch-parameter modules: "PatchMemListIn2"
// (ui_param_enum_in2), "PatchMemFloatIn" (ui_param_float_in2), "Patch Mem -
// Text in" (ui_param_text_in), "PatchMemFloatOut" (ui_param_float_out2) and
// "PatchMemFloatOutB" (ui_param_float_out_b). Each has one parameter plug,
// whose value the container's patch memory keeps once per program; the
// engine halves (engine/ug_patch_param_modules.h) only carry that value to
// and from the signal graph. Each holds the variables of its value plugs:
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
// "Patch Mem - Text in" opens the application's file chooser when its "File
// Dialog" input is released (true, then false): for the file type of the
// plug wired to "Text Out" (none without a wire), starting at the current
// value; a chosen file becomes the value, a cancelled chooser changes
// nothing.
//
// The plug positions below are the module records' (and, for "Patch Mem -
// Text in", its engine half's plug list).
//
// User-interface thread only.
#pragma once

#include "docmodel/interface_object.h"
#include "docmodel/ug.h"
#include "params/bindings.h"
#include "platform/cstring.h"

#include <cstdint>

class CPlug2;
class PatchParameter_base;

class ui_param_module_base : public CUG {
public:
    explicit ui_param_module_base(Module_Info* type = nullptr);
    // The "Name" plug is bound to the name relay; subclasses bind the rest.
    void BindFeaturePlug(CPlug2* plug, generic_feature* feature) override;
    // CUG::Init, then the name relay is attached to the patch parameter.
    void Init(bool fromArchive) override;

    // The plug of the module at that descriptor position; null when none.
    CPlug2* PlugAt(int32_t index);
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
    enum : int32_t { PN_NAME = 0, PN_VALUE = 1, PN_LIST_OUT = 2 };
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
    enum : int32_t {
        PN_NAME = 0,
        PN_VALUE = 1,
        PN_ANIMATION_POSITION = 2,
        PN_MIN_VALUE = 3,
        PN_MAX_VALUE = 4,
        PN_VALUE_OUT = 5,
    };
    explicit ui_param_float_in2(Module_Info* type = nullptr);
    static CDocOb* Create(Module_Info* type);
    void OnFeatureChanged(generic_feature* feature) override;
};

class ui_param_float_out2 : public ui_param_float_base {
    DECLARE_SERIAL(ui_param_float_out2)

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
    explicit ui_param_float_out2(Module_Info* type = nullptr);
    static CDocOb* Create(Module_Info* type);
    void OnFeatureChanged(generic_feature* feature) override;
};

class ui_param_float_out_b : public ui_param_float_base {
    DECLARE_SERIAL(ui_param_float_out_b)

public:
    enum : int32_t { PN_NAME = 0, PN_VALUE_OUT = 1, PN_P = 2, PN_VALUE_IN = 3, PN_V = 4 };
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

class ui_param_text_in : public ui_param_module_base {
    DECLARE_SERIAL(ui_param_text_in)

public:
    enum : int32_t { PN_VALUE = 0, PN_TEXT_OUT = 1, PN_FILE_DIALOG = 2, PN_NAME = 3 };
    explicit ui_param_text_in(Module_Info* type = nullptr);
    static CDocOb* Create(Module_Info* type);
    // CUG::OnFeatureChanged, then the file chooser on a release of "File
    // Dialog".
    void OnFeatureChanged(generic_feature* feature) override;

    variable_addin<CString, MetaData_filename>& Value() { return value_; }

protected:
    // "Value" is bound to the value variable; "File Dialog" makes its own.
    bool BindValuePlug(CPlug2* plug, int32_t index) override;

private:
    variable_addin<CString, MetaData_filename> value_;
    bool file_dialog_down_ = false;  // the last seen state of "File Dialog"
};

// Registers the document classes above with the archive (documents name
// them). Part of RegisterDocumentClasses. User-interface thread, at
// start-up.
void RegisterPatchParamDocumentClasses();

// The document factories of these module types, for the module database's
// lookups (InstallDocumentModuleHooks adds it): fills what is still null.
void LookUpPatchParamDocumentFactories(const char* id, DocumentFactory* document, DspFactory* dsp);
