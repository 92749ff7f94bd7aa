/*
 * Presents one aspect of another parameter, chosen by the kind, as a parameter of its own, so that
 * the ordinary default controls can show and edit it. Values are read from and written to the
 * target; the row itself holds only the controller choice, a copy that a list entry can bind to.
 * Changes come from the target through OnNotify to the row's watchers, and a new choice goes back
 * through OnFeatureChanged. Once the target is gone, value texts are empty and edits are ignored.
 */
#include "params/param_msg_map.h"

#include "docmodel/utilities.h"
#include "params/param_controls.h"

namespace {

// The list as the system has always shown it, spelling included.
const char kMidiControllerList[] =
    "<none>=-1,0 - Bank Select,1 - Mod Wheel,2 - Breath,3,4 - Foot pedal,5 - Portamento Time,"
    "6 - Data Entry Slider,7 - Volume,8 - Balance,9,10 - Pan,11 - Expression,12 - Effect 1 Control,"
    "13 - Effect 2 Control,14,15,16 - General Purpose Slider,17 - General Purpose Slider,"
    "18 - General Purpose Slider,19 - General Purpose Slider,20,21,22,23,24,25,26,27,28,29,30,31,32,"
    "33 - Mod Wheel LSB=33,34 - Breath LSB,35 - LSB,36 - Foot LSB,37 - Portamento Time LSB,"
    "38 - Data Entry Slider LSB,39 - Volume LSB,40 - Balance LSB,41,42 - Pan LSB=42,43 - Expression LSB,"
    "44 - Effect 1 LSB,45 - Effect 2 LSB,46,47,48 - General Purpose LSB=48,49 - General Purpose LSB,"
    "50 - General Purpose LSB,51 - General Purpose LSB,52,53,54,55,56,57,58,59,60,61,62,63,"
    "64 - Hold Pedal=64,65 - Portamento,66 - Sustenuto,67 - Soft pedal,68 - Legato,69 - Hold 2 Pedal,"
    "70 - Sound Variation,71 - Sound Timbre,72 - Release Time,73 - Attack Time,74 - Sound Brightness,"
    "75 - Sound Control,76 - Sound Control,77 - Sound Control,78 - Sound Control,79 - Sound Control,"
    "80 - General Purpose button,81 - General Purpose button,82 - General Purpose button,"
    "83 - General Purpose button,84,85,86,87,88,89,90,91 - Effects Level,92 - Tremelo Level,"
    "93 - Chorus Level,94 - Celeste level,95 - phaser level,96 - Data button Increment,"
    "97 - data button decrement,98/99 - NRPN=99,100/101 - RPN=101,102=102,103,104,105,106,107,108,109,"
    "110,111,112,113,114,115,116,117,118,119,120 - All sound off,121 - All controllers off,"
    "122 - local keybord on/off,123 - All notes off,124 - Omni Off,125 - Omni on,126 - Monophonic,"
    "127 - Polyphonic";

// 16383 is 128 * 128 - 1, the highest number two 7-bit MIDI data bytes can form. The leading
// "range" makes CreateDefaultControl choose an edit box with a spin button.
const char kNrpnList[] = "range 0,16383";

}  // namespace

const char* GetMidiControllerEnumList() { return kMidiControllerList; }

ParamMsgMap::ParamMsgMap(generic_parameter* target, int kind)
    : controller_choice_(this), target_(target), kind_(kind), rect_{-1, -1, -1, -1} {
    SetFlags(kVisualOwnedByParent, true);
    if (target_) target_->Attach(this);
    if (kind_ == kController) {
        style_.SetValueQuiet(4);
        controller_choice_.GetMetaData()->SetList(kMidiControllerList);
        if (target_) controller_choice_.SetValueQuiet(short(target_->GetMidiControllerId()));
    }
}

ParamMsgMap::~ParamMsgMap() {
    // Watchers of the row let go while the row is still whole.
    AnnounceDestruction();
    // The target is dropped only now, so watchers reacting to the announcement can still read
    // through it. Without the detach it would go on notifying a deleted row.
    LeaveTarget();
}

// Can run twice: after the target's own destruction notice the pointer is null, and the
// destructor's call does nothing.
void ParamMsgMap::LeaveTarget() {
    if (target_) target_->Detach(this);
    target_ = nullptr;
}

bool ParamMsgMap::SetFlags(uint32_t bits, bool on) {
    const uint32_t before = flags_;
    flags_ = on ? (flags_ | bits) : (flags_ & ~bits);
    return flags_ != before;
}

void ParamMsgMap::OnNotify(Notifier* from, int id, void*) {
    if (!target_ || from != static_cast<Notifier*>(target_)) return;
    // Tested before the kind because it concerns every row. Watchers get no value change from this
    // path.
    if (id == kNotifySubjectDestroyed) {
        LeaveTarget();
        return;
    }
    // Kinds double as notification ids: a kName row passes on only the target's notices with id
    // kName.
    if (id != kind_) return;
    if (kind_ == kController) {
        // The list entry bound to "AUTO_ID" follows the target; the choice
        // is not handed back to it.
        taking_target_choice_ = true;
        controller_choice_.SetValue(short(target_->GetMidiControllerId()));
        taking_target_choice_ = false;
    }
    NotifyValueChanged();
}

// In the base, a kNrpn row reaches the range case and a kName row the text case, where IsEditable
// decides between edit box and label.
CVisualOb* ParamMsgMap::CreateDefaultControl() {
    if (kind_ == kController) return GetParamControlFactory().CreateListEntry(&controller_choice_, &style_);
    return generic_parameter::CreateDefaultControl();
}

bool ParamMsgMap::IsEditable() {
    if (!target_) return false;
    switch (kind_) {
    case kName: return target_->IsMidiControllable();
    case kController:
    case kNrpn: return true;
    default: return false;
    }
}

CString ParamMsgMap::GetValueText() {
    if (!target_) return CString();
    switch (kind_) {
    case kName: return target_->GetName();
    case kDisplayValue: return target_->GetDisplayText();
    // The bare number: controller 7 reads "7", not the list's "7 - Volume".
    case kController: return IntToText(target_->GetMidiControllerId());
    case kNrpn: return IntToText(target_->GetMidiNrpn());
    default: return CString();
    }
}

CString ParamMsgMap::GetDisplayText() { return target_ ? generic_parameter::GetDisplayText() : CString(); }

// The row stores nothing here; its watchers hear of the change when a notice from the target
// arrives in OnNotify. A kDisplayValue row ignores the text.
void ParamMsgMap::SetValueText(const CString& text) {
    if (!target_) return;
    switch (kind_) {
    case kName: target_->SetName(text); break;
    case kController: target_->SetMidiControllerId(StringToLong(text.GetString(), 10)); break;
    case kNrpn: target_->SetMidiNrpn(StringToLong(text.GetString(), 10)); break;
    default: break;
    }
}

int ParamMsgMap::GetDatatype() { return (kind_ == kController || kind_ == kNrpn) ? DT_ENUM : DT_TEXT; }

CString ParamMsgMap::GetEnumList() {
    if (kind_ == kController) return kMidiControllerList;
    if (kind_ == kNrpn) return kNrpnList;
    return CString();
}

CString ParamMsgMap::GetTitle() {
    switch (kind_) {
    case kName: return "Parameter Name";
    case kDisplayValue: return target_ ? target_->GetTitle() : CString();
    case kController: return "Controller";
    case kNrpn: return "Non Registered Parameter Number";
    default: return CString();
    }
}

bool ParamMsgMap::GetFeatureInfo(int index, feature_info& info) {
    if (index != 0) return false;
    info.Set("AUTO_ID", &controller_choice_, DT_ENUM, "", 0, 0);
    return true;
}

// Hands a newly picked entry to the target, for example 7 for "7 - Volume". The
// taking_target_choice_ test keeps the update made in OnNotify from being written back to the
// target it came from.
void ParamMsgMap::OnFeatureChanged(generic_feature* feature) {
    if (kind_ != kController || feature != &controller_choice_ || taking_target_choice_ || !target_) return;
    target_->SetMidiControllerId(controller_choice_.GetValue());
}
