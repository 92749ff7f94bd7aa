// Control mappers: what stands between a skin-bitmap control (CMyBmpCtrl),
// which only knows a position 0..1, and the meaning of the control:
//     control_mapper_bmc_param  a parameter moved by a knob or slider
//     control_mapper_bmc_enum   a choice of an enum parameter: continuous
//                               (mode 3), one choice's button or lamp (a
//                               value text), next (1) or previous (-1)
//     control_mapper_bmc_menu   program selector, file menu and module
//                               commands
// The parameter and enum mappers watch their parameter and move the bound
// control when the value changes elsewhere.
//
// control_mapper_event_trig: a float variable that fires its event driver
// when the value falls back to 0.5 or below.
//
// Ownership: the bitmap control owns its mapper; a mapper owns neither its
// parameter, its owner nor its target.
//
// User-interface thread only.
#pragma once

#include "params/bindings.h"
#include "params/features.h"
#include "params/param_watcher.h"
#include "platform/cstring.h"

class CDocOb;
class generic_parameter;

namespace panel {

class CMyBmpCtrl;
class CVisualOb;

class control_mapper {
public:
    virtual ~control_mapper() = default;
};

class control_mapper_bmc : public control_mapper {
public:
    control_mapper_bmc() = default;
    control_mapper_bmc(const control_mapper_bmc&) = delete;
    control_mapper_bmc& operator=(const control_mapper_bmc&) = delete;

    virtual void SetNormalised(float x) = 0;
    virtual float GetNormalised() { return 0.0f; }
    virtual void OnMenuCommand(int viewKind, int commandId) { (void)viewKind, (void)commandId; }
    virtual CString GetHint() { return CString(); }

    // Set by the control's constructor.
    void SetControl(CMyBmpCtrl* control) { control_ = control; }
    CMyBmpCtrl* GetControl() const { return control_; }
    // A text button made with this mapper puts itself here.
    void SetSecondVisual(CVisualOb* visual) { second_ = visual; }
    CVisualOb* GetSecondVisual() const { return second_; }

protected:
    CMyBmpCtrl* control_ = nullptr;
    CVisualOb* second_ = nullptr;
};

class control_mapper_bmc_param : public control_mapper_bmc, public ParamWatcher {
public:
    // Watches the parameter at once (before a control is bound the report
    // is ignored).
    explicit control_mapper_bmc_param(generic_parameter* parameter);

    void SetNormalised(float x) override;
    float GetNormalised() override;
    CString GetHint() override;
    void OnValueChanged() override;
};

// Modes of the enum mapper.
enum : int {
    kEnumMapperPrevious = -1,
    kEnumMapperChoice = 0,  // with a value text: that choice's button or lamp
    kEnumMapperNext = 1,
    kEnumMapperContinuous = 3,
};

class control_mapper_bmc_enum : public control_mapper_bmc, public ParamWatcher {
public:
    control_mapper_bmc_enum(generic_parameter* parameter, int mode, const CString& valueText);

    // Mode 3: the position of the current value in the list; a choice: 1
    // while the parameter's text is exactly the value text (with a bound
    // control), else 0.
    float GetNormalised() override;
    // Mode 3: the parameter's normalised value; a choice: selects it when
    // x > 0; a stepping button: shows x, then steps when x > 0, wrapping at
    // either end (an empty list does not step).
    void SetNormalised(float x) override;
    CString GetHint() override;
    void OnValueChanged() override;

    int GetMode() const { return mode_; }

private:
    bool IsChoice() const { return !valueText_.IsEmpty() && control_ != nullptr; }

    int mode_;
    CString valueText_;
};

// The target of the menu kinds 5 and 6: a pattern sequencer.
class PatternCommandTarget {
public:
    virtual ~PatternCommandTarget() = default;
    virtual void ClearPattern(int what) = 0;
    virtual void ShowPatternCopyDialog() = 0;
};

// Menu mapper kinds and the commands they pass.
enum : int {
    kMenuMapperHelp = 0,
    kMenuMapperProgramList = 1,
    kMenuMapperFileMenu = 2,
    kMenuMapperPreviousProgram = 3,
    kMenuMapperNextProgram = 4,
    kMenuMapperClearPattern = 5,
    kMenuMapperCopyPattern = 6,
    kMenuMapperCopyPatches = 7,
};
constexpr int kCommandShowHelp = 34921;
constexpr int kCommandLoadBank = 34909;
constexpr int kCommandSaveBank = 34910;
constexpr int kCommandLoadInst = 34911;
constexpr int kCommandSaveInst = 34912;
constexpr int kCommandCopyPatches = 32788;

class control_mapper_bmc_menu : public control_mapper_bmc {
public:
    // The third argument is not used.
    control_mapper_bmc_menu(int kind, CDocOb* owner, int unused = 0, PatternCommandTarget* target = nullptr);

    // Acts on the release (x == 0) only, and only with an owner.
    void SetNormalised(float x) override;
    // The owner's OnCommand with both, when there is an owner.
    void OnMenuCommand(int viewKind, int commandId) override;

    int GetKind() const { return kind_; }

private:
    void StepProgram(int direction);

    CDocOb* owner_;
    PatternCommandTarget* target_;
    int kind_;
};

// The root of the feature mappers is control_mapper_base (bindings.h).
class control_mapper_event_trig
    : public control_mapper2<variable<float, MetaData_float>, event_trigger_control> {
public:
    // high = value > 0.5; a change of state is stored, and a fall fires the
    // event. The value is not kept.
    void SetValue(const float& value) override;
    void SetValueQuiet(const float& value) override { SetValue(value); }
    float GetValue() override { return 0.0f; }

private:
    bool high_ = false;
};

}  // namespace panel
