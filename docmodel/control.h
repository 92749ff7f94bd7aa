// CControl: the document side of every panel control module (slider, list
// entry, text entry, LEDs, meters, self-drawn displays). It is a module of
// the patch (a CUG) and, at the same time, a user-visible typed value (a
// generic_parameter) with one value per program, so that selecting a program
// recalls the control's setting. It has two notifiers: the module's (its
// panel face, its container) and the parameter's (bound widgets, the host
// parameter record, MIDI mapping).
//
// Datatypes: 0 integer, 1 text, 3 floating point (stored as double). Only
// the array of the current datatype is allocated.
//
// The engine twin (a ug_control) never reads this object's memory: every
// value it needs is handed over in "pval" messages on the user-interface-to-
// engine queue (int32 program, -1 for every program, then the value: float32
// for datatype 3, int32 for 0, a text for 1), followed by notification 1
// (put the current value out and send it as MIDI) or 2 (put it out only).
// Changes the twin makes (from MIDI) come back the same way: "pval" on the
// engine-to-panel queue with program -1 and the value as text, which is
// stored into the current program without telling the host.
//
// User-interface thread only.
#pragma once

#include "docmodel/ug.h"
#include "params/generic_parameter.h"
#include "params/patch_manager.h"
#include "platform/cstring.h"

#include <cstdint>
#include <memory>
#include <vector>

struct PlugRange;

// "pval": a control's value for a program, in both directions.
inline constexpr uint32_t kMsgControlValueId = 0x7076616Cu;  // 'p' 'v' 'a' 'l'

class CControl : public CUG, public generic_parameter, public HasPatchValueTexts {
    DECLARE_SERIAL(CControl)

public:
    enum : int32_t { kDefaultPatchCount = 128 };
    enum : int { DT_CONTROL_INT = 0, DT_CONTROL_TEXT = 1, DT_CONTROL_FLOAT = 3 };
    // Document versions: values from 19, the hint from 61, the parameter id
    // from 84.
    enum : int32_t { kValuesVersion = 19, kHintVersion = 61, kParameterIdVersion = 84 };

    explicit CControl(Module_Info* type = nullptr);
    ~CControl() override;

    // Stores the datatype and allocates one zeroed value per program (a text
    // control: every program the empty text). Subclass constructors call it.
    void SetDatatype(int datatype);

    // ---- CDocOb / CUG ----
    void Serialize(CArchive& ar) override;
    void Init(bool fromArchive) override;
    RECT GetRect(int viewKind) override;
    void SetRect(int viewKind, const RECT& rect) override;
    CString GetTitle() override { return CUG::GetTitle(); }
    void SetTitle(const CString& title) override;
    // After the twin exists: the values of every program, then
    // notification 2 (the twin takes its initial value, sends no MIDI).
    virtual void OnUgCreated();
    void OnPlugChanged(CPlug2* plug) override;
    void OnLineConnected(CLine2* wire) override;
    void OnPlugDisconnected(CPlug2* plug) override;
    void OnProgramChange(int program) override;
    // "refr": the face redraws; "pval": the twin's value (MIDI) is stored.
    void OnUiMessage(uint32_t id, my_input_stream* stream) override;
    void Refresh() override;

    // ---- values ----
    int GetPatchCount();
    int GetCurrentPatch();
    int GetPatchIntValue(int program);
    virtual double GetPatchFloatValue(int program);
    CString GetPatchValueText(int32_t program) override;
    virtual void SetPatchIntValue(int program, int value);
    void SetPatchFloatValue(int program, double value);
    void SetPatchValueText(int32_t program, const CString& text) override;
    void StorePatchValueText(int program, const CString& text);
    void CopyPatchValue(int source, int first, int last);
    void SetAllPatchValuesText(const CString& text);
    CString GetHintText() const { return hint_; }
    void SetHintText(const CString& text) { hint_ = text; }
    bool GetSingleValueFlag() const { return singleValue_; }

    // ---- added operations ----
    virtual void SyncParameters() {}
    virtual void OnValueChanged(bool fromUser);
    virtual void SetRange(PlugRange range);
    virtual void SetSizeText(const CString& text) { (void)text; }
    virtual void UpdateDisplay();
    virtual void SendValueToUg();
    void OnAppearanceChanged();

    // ---- generic_parameter ----
    bool CanBeAutomated() override { return false; }
    bool IsReadOnly() override { return false; }
    int32_t GetMidiControllerId() override;
    int32_t GetMidiNrpn() override;
    void SetMidiControllerId(int32_t id) override;
    void SetMidiNrpn(int32_t nrpn) override;
    bool IsPerPatch() override { return GetPatchCount() > 1; }
    bool IsMidiControllable() override { return true; }
    bool IsEditable() override { return true; }
    CString GetValueText() override { return GetPatchValueText(-1); }
    void SetValueText(const CString& text) override { SetPatchValueText(-1, text); }
    CString GetName() override { return CUG::GetTitle(); }
    void SetName(const CString& name) override { SetTitle(name); }
    int GetDatatype() override { return datatype_; }
    CString GetEnumList() override { return CString(); }
    CString GetFileType() override { return CString(); }
    bool IsFilename() override { return false; }
    CString GetUnitLabel() override { return CString(); }
    int32_t GetParameterId() override { return parameterId_; }

protected:
    // The twin's message: the value of the program (-1: every program).
    bool SendProgramValue(int program);
    // For subclasses that keep fewer programs (1: a single value): called
    // in the constructor before SetDatatype.
    void SetKeptProgramCount(int32_t count) { patchCount_ = count > 0 ? count : 0; }

private:
    // A program index in range (negative: the current program; beyond the
    // patch count: program 0); -1 when no value is kept.
    int Resolve(int program);
    bool IsCurrent(int program);
    void NotifyParameter(int id, int argument);
    int32_t ReadPlugNumber(const char* name);
    void WritePlugNumber(const char* name, int32_t value, int id);

    int32_t patchCount_ = kDefaultPatchCount;
    CString hint_;
    int32_t datatype_ = DT_CONTROL_FLOAT;
    std::unique_ptr<double[]> floats_;
    std::unique_ptr<int32_t[]> ints_;
    std::vector<CString> texts_;
    RECT panelRect_{0, 0, 10, 10};
    int32_t parameterId_ = 0;
    bool singleValue_ = false;
};

void RegisterControlClasses();
