// ParamMsgMap: one row of a parameter's mapping table on a generic panel,
// presenting one aspect of its target parameter as a parameter of its own,
// so that the generic default controls can edit it:
//
//  kind  title                              value text               set           type  list            editable
//  30    "Parameter Name"                   target's name            SetName       text  ""              target's IsMidiControllable
//  31    target's title                     target's display text    nothing       text  ""              no
//  32    "Controller"                       "%d" controller id       controller    enum  controller list yes
//  33    "Non Registered Parameter Number"  "%d" NRPN                NRPN          enum  "range 0,16383" yes
//
// The kind is also the notification id of the target that refreshes the row
// (its own listeners hear 31). A row may outlive its target; it then reads
// as empty, is not editable and ignores writes.
//
// User-interface thread only.
#pragma once

#include "docmodel/observers.h"
#include "docmodel/panel_services.h"
#include "params/bindings.h"
#include "params/features.h"
#include "params/generic_parameter.h"
#include "platform/win_types.h"

#include <cstdint>

// The enum-list text of the MIDI controllers: "<none>" (-1), then the
// controllers 0 to 127 by number, 98/99 sharing "98/99 - NRPN" (99) and
// 100/101 sharing "100/101 - RPN" (101); 127 entries.
const char* GetMidiControllerEnumList();

class ParamMsgMap : public CVisualOb, public generic_parameter, public has_features, public Notifiable {
public:
    enum Kind : int {
        kName = 30,
        kDisplayValue = 31,
        kController = 32,
        kNrpn = 33,
    };

    // Starts listening to the target, marks the row owned by its parent
    // (0x100) and sets its rectangle to (-1, -1, -1, -1). A controller row
    // gets style 4, the controller list and, quietly, the target's current
    // controller as its choice.
    ParamMsgMap(generic_parameter* target, int kind);
    // Announces 8 to its own listeners, then leaves the target.
    ~ParamMsgMap() override;

    generic_parameter* GetTarget() const { return target_; }
    int GetKind() const { return kind_; }
    // The row's only published feature, "AUTO_ID".
    variable_addin<short, MetaData_enum>& GetControllerChoice() { return controller_choice_; }
    variable<short, MetaData_enum>& GetStyle() { return style_; }

    // CVisualOb
    bool SetFlags(uint32_t bits, bool on) override;
    uint32_t GetFlags() const { return flags_; }
    // The client area: the row's own rectangle.
    RECT GetClientRect() const { return rect_; }
    void SetRect(const RECT& rect) { rect_ = rect; }

    // As a listener of the target: the kind's id refreshes the row's
    // watchers (a controller row first takes the new controller as its
    // choice); 8 clears the target.
    void OnNotify(Notifier* from, int id, void* arg) override;

    // generic_parameter
    CVisualOb* CreateDefaultControl() override;
    float GetValueNormalised() override { return 0.0f; }
    void SetValueNormalised(float) override {}
    CString GetUnitLabel() override { return CString(); }
    bool IsPerPatch() override { return false; }
    bool IsMidiControllable() override { return false; }
    bool IsEditable() override;
    CString GetValueText() override;
    // The default display text while the target lives; empty afterwards.
    CString GetDisplayText() override;
    void SetValueText(const CString& text) override;
    CString GetName() override { return "err"; }
    void SetName(const CString&) override {}
    int GetDatatype() override;
    CString GetEnumList() override;
    CString GetTitle() override;
    CString GetFileType() override { return "err"; }
    bool IsFilename() override { return false; }
    int32_t GetParameterId() override { return 0; }

    // has_features
    bool GetFeatureInfo(int index, feature_info& info) override;
    // A new choice of controller (through "AUTO_ID") is given to the target.
    void OnFeatureChanged(generic_feature* feature) override;

private:
    void LeaveTarget();

    variable_addin<short, MetaData_enum> controller_choice_;
    variable<short, MetaData_enum> style_;
    generic_parameter* target_;
    int kind_;
    uint32_t flags_ = 0;
    RECT rect_;
    bool taking_target_choice_ = false;
};
