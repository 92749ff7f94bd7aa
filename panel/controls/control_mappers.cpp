/*
 * Translates a control's position 0..1 into a parameter change, an enum choice or a module
 * command. Input arrives through SetNormalised; the parameter and enum mappers write to the
 * watched parameter, whose report through OnValueChanged moves the display. Stepping buttons
 * differ: they move their control directly. The menu mapper keeps no position and acts through its
 * owner, target or bound visuals. The event mapper at the end stands apart and turns a falling
 * float into a trigger.
 */
#include "panel/controls/control_mappers.h"

#include "docmodel/doc_ob.h"
#include "docmodel/enum_list.h"
#include "docmodel/utilities.h"
#include "panel/cmenu.h"
#include "panel/controls/bmp_ctrl.h"
#include "params/generic_parameter.h"

namespace panel {

namespace {

// Reads the value text as a decimal number, the form in which the steppers write it back with
// IntToText.
int32_t CurrentValue(generic_parameter* p) { return StringToLong(p->GetValueText().GetString(), 10); }

}  // namespace

// ---------------------------------------------------------------------------
// Parameter mapper

control_mapper_bmc_param::control_mapper_bmc_param(generic_parameter* parameter) { Watch(parameter); }

void control_mapper_bmc_param::SetNormalised(float x) {
    if (generic_parameter* p = GetWatchedParameter()) p->SetValueNormalised(x);
}

float control_mapper_bmc_param::GetNormalised() {
    generic_parameter* p = GetWatchedParameter();
    return p ? p->GetValueNormalised() : 0.0f;
}

CString control_mapper_bmc_param::GetHint() {
    generic_parameter* p = GetWatchedParameter();
    return p ? p->GetTitle() : CString();
}

void control_mapper_bmc_param::OnValueChanged() {
    generic_parameter* p = GetWatchedParameter();
    if (control_ && p) control_->SetPosition(p->GetValueNormalised());
}

// ---------------------------------------------------------------------------
// Enum mapper

control_mapper_bmc_enum::control_mapper_bmc_enum(generic_parameter* parameter, int mode, const CString& valueText)
    : mode_(mode), valueText_(valueText) {
    Watch(parameter);
}

float control_mapper_bmc_enum::GetNormalised() {
    generic_parameter* p = GetWatchedParameter();
    if (!p) return 0.0f;
    if (mode_ == kEnumMapperContinuous) return EnumValueToNormalized(p->GetEnumList(), CurrentValue(p));
    if (IsChoice()) return p->GetValueText() == valueText_ ? 1.0f : 0.0f;
    return 0.0f;
}

void control_mapper_bmc_enum::SetNormalised(float x) {
    generic_parameter* p = GetWatchedParameter();
    if (!p) return;
    if (mode_ == kEnumMapperContinuous) {
        p->SetValueNormalised(x);
        return;
    }
    if (IsChoice()) {
        // Only the press selects. The release passes 0 and must not touch the parameter, or
        // letting go of the button would undo the choice.
        if (x > 0.0f) p->SetValueText(valueText_);
        return;
    }
    // A stepping button: it shows itself pressed or released first.
    if (control_) control_->SetPosition(x);
    // A release ends here, with only the display changed. Written as a negation, the test also
    // stops a NaN.
    if (!(x > 0.0f)) return;
    const int32_t current = CurrentValue(p);
    it_enum_list it(p->GetEnumList());
    bool haveFirst = false, haveLast = false, found = false, haveChoice = false;
    int32_t first = 0, last = 0, previous = 0, choice = 0;
    for (it.First(); !it.IsDone(); it.Next()) {
        const int32_t v = it.Current()->value;
        if (!haveFirst) {
            first = v;
            haveFirst = true;
        }
        // Tested before the match below, so that the current entry cannot become its own
        // successor. With values 10, 20, 30 and current 10, the match sets found at 10 and this
        // picks 20 on the next pass.
        if (found && !haveChoice && mode_ == kEnumMapperNext) {
            choice = v;
            haveChoice = true;
        }
        if (!found && v == current) {
            found = true;
            if (mode_ != kEnumMapperNext && haveLast) {
                choice = previous;
                haveChoice = true;
            }
        }
        previous = v;
        last = v;
        haveLast = true;
    }
    // An empty list has nothing to select.
    if (!haveFirst) return;
    // No neighbour was found, so the step wraps. With 10, 20, 30, next from 30 gives 10 and
    // previous from 10 gives 30. A current value that is not in the list ends here too: next takes
    // the first entry, previous the last.
    if (!haveChoice) choice = mode_ == kEnumMapperNext ? first : last;
    p->SetValueText(IntToText(choice));
}

CString control_mapper_bmc_enum::GetHint() {
    generic_parameter* p = GetWatchedParameter();
    return p ? p->GetTitle() : CString();
}

// A stepping button has no value text and ignores these reports; its display follows presses
// alone.
void control_mapper_bmc_enum::OnValueChanged() {
    generic_parameter* p = GetWatchedParameter();
    if (!p || !control_) return;
    if (mode_ == kEnumMapperContinuous) {
        control_->SetPosition(GetNormalised());
    } else if (!valueText_.IsEmpty()) {
        control_->SetPosition(p->GetValueText() == valueText_ ? 1.0f : 0.0f);
    }
}

// ---------------------------------------------------------------------------
// Menu mapper

control_mapper_bmc_menu::control_mapper_bmc_menu(int kind, CDocOb* owner, int unused, PatternCommandTarget* target)
    : owner_(owner), target_(target), kind_(kind) {
    (void)unused;
}

void control_mapper_bmc_menu::StepProgram(int direction) {
    generic_parameter* p = owner_->FindParameter("Program", false);
    if (!p) return;
    const int64_t current = CurrentValue(p);
    // Added in 64 bits so that the step cannot overflow before it is limited. Unlike the enum
    // steppers this does not wrap: with a maximum of 127, next from 127 writes 127 again.
    int64_t next = current + direction;
    if (direction < 0 && next < 0) next = 0;
    if (direction > 0 && next > p->GetMaxValue()) next = p->GetMaxValue();
    p->SetValueText(IntToText(int32_t(next)));
}

void control_mapper_bmc_menu::SetNormalised(float x) {
    if (x != 0.0f || !owner_) return;
    switch (kind_) {
    case kMenuMapperHelp: owner_->OnCommand(512, kCommandShowHelp); break;
    case kMenuMapperProgramList: {
        generic_parameter* p = owner_->FindParameter("Program Name", false);
        if (!p) p = owner_->FindParameter("Program", false);
        if (!p || !control_) break;
        POINT at{0, 0};
        control_->MapToScreen(&at, 0, 0);
        control_->TrackProgramMenu(at.x, at.y, p);
        break;
    }
    case kMenuMapperFileMenu: {
        if (!second_) break;
        CMenu menu;
        menu.CreatePopupMenu();
        menu.AppendMenu(MF_STRING, kCommandLoadBank, "Load Bank");
        menu.AppendMenu(MF_STRING, kCommandSaveBank, "Save Bank");
        menu.AppendMenu(MF_STRING, kCommandLoadInst, "Load Inst");
        menu.AppendMenu(MF_STRING, kCommandSaveInst, "Save Inst");
        // The target is registered before the menu is shown, so that it is in place when a choice
        // is made; the result of TrackPopupMenu is not used here.
        if (VisualInputState* s = second_->GetInputState()) s->SetMenuTarget(second_);
        POINT at{0, 0};
        second_->MapToScreen(&at, 0, 0);
        menu.TrackPopupMenu(TPM_RIGHTBUTTON, at.x, at.y, second_->GetHostWindow());
        menu.DestroyMenu();
        break;
    }
    case kMenuMapperPreviousProgram: StepProgram(-1); break;
    case kMenuMapperNextProgram: StepProgram(+1); break;
    case kMenuMapperClearPattern:
        if (target_) target_->ClearPattern(1);
        break;
    case kMenuMapperCopyPattern:
        if (target_) target_->ShowPatternCopyDialog();
        break;
    case kMenuMapperCopyPatches: owner_->OnCommand(128, kCommandCopyPatches); break;
    default: break;
    }
}

void control_mapper_bmc_menu::OnMenuCommand(int viewKind, int commandId) {
    if (owner_) owner_->OnCommand(viewKind, commandId);
}

// ---------------------------------------------------------------------------
// Falling-edge event

void control_mapper_event_trig::SetValue(const float& value) {
    const bool high = value > 0.5f;
    if (high == high_) return;
    // Stored before the trigger, so that a handler calling back into SetValue meets the new state.
    // The values 0.8, 0.6, 0.5, 0.2 fire once, at 0.5; a low first value fires nothing because the
    // state starts low.
    high_ = high;
    if (!high) Trigger();
}

}  // namespace panel
