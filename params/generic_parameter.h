// generic_parameter: the one face under which every user-visible value is
// seen (a document plug's value, a panel control's value, a module property,
// a row of a MIDI controller mapping, a hosted plug-in's parameter, a
// sequencer's parameter). Its users work only through the virtual
// operations below; the defaults give the normalised, display and host texts
// by datatype, and the default panel control.
//
// The value is always exchanged as text (GetValueText / SetValueText):
//     enum (0)    the entry's value, "%d"
//     text (1)    the text itself
//     double (3)  a decimal number with a point
//     bool (4)    "1" or "0"
//     int (8)     "%d"
// Numbers are read and written the same way whatever the process locale.
//
// Listeners (Notifier) hear, by notification id:
//     8   the parameter is going away (from the destructor; each listener
//         must detach itself)
//     31  the value changed; argument 0 from the user-interface side, 1 when
//         the signal-processing side reported it
//     32  the MIDI controller assignment changed
//     33  the NRPN assignment changed
//     37  the enum list changed
//     38  the editability changed
//
// HasParameters is the interface of objects that own parameters.
//
// User-interface thread only.
#pragma once

#include "docmodel/interface_object.h"
#include "docmodel/iterators.h"
#include "docmodel/observers.h"
#include "params/gp_array.h"
#include "platform/cstring.h"

#include <cstdint>
#include <memory>

class CVisualOb;

class generic_parameter : public Notifier {
public:
    generic_parameter() = default;
    // Announces 8 to every listener (each must detach itself), then frees
    // the list. Derived classes whose listeners may still call back into
    // them announce earlier with AnnounceDestruction.
    ~generic_parameter() override;

    virtual bool CanBeAutomated() { return false; }
    // The value is produced by the patch (meters, LEDs, float outputs) and
    // only displayed.
    virtual bool IsReadOnly() { return false; }
    virtual int32_t GetMidiControllerId() { return -1; }
    virtual int32_t GetMidiNrpn() { return -1; }
    // Implementations that keep an assignment notify 32 / 33.
    virtual void SetMidiControllerId(int32_t) {}
    virtual void SetMidiNrpn(int32_t) {}
    // The panel element that edits or shows this parameter by datatype,
    // built through the installed ParamControlFactory (param_controls.h);
    // null when the datatype has none or the factory builds nothing. The
    // caller adds it to a parent, which then owns it.
    virtual CVisualOb* CreateDefaultControl();
    // 0..1: enum the entry's position / (count - 1); double the value x 0.1
    // (10.0 is full scale); bool 1 for "1"; others 0.
    virtual float GetValueNormalised();
    // enum: entry floor((count - 0.00001) x x), limited to the list; bool:
    // "1" when x > 0.5 (0.5 gives "0"); others unchanged.
    virtual void SetValueNormalised(float x);
    virtual CString GetUnitLabel() = 0;
    // Genetic programming: only a double parameter fills its array with
    // random values 0 to 10.
    virtual void Randomise(gp_array& array);
    virtual std::unique_ptr<gp_array> CreateGpArray(int count);
    // The parameter keeps a value per program.
    virtual bool IsPerPatch() = 0;
    virtual bool IsMidiControllable() = 0;
    virtual bool IsEditable() = 0;
    virtual CString GetValueText() = 0;
    // The text a host shows for a normalised value: enum the text of entry
    // min(trunc(count x x), count - 1); bool "true" when x > 0.5, else
    // "false"; others the current value text, whatever x is.
    virtual CString FormatNormalised(float x);
    // enum: the text of the current value's entry (a "range" list: the
    // number); bool "true" / "false"; others the value text.
    virtual CString GetDisplayText();
    virtual void SetValueText(const CString& text) = 0;
    virtual CString GetName() = 0;
    virtual void SetName(const CString& name) = 0;
    virtual int GetDatatype() = 0;
    virtual CString GetEnumList() = 0;
    // The first entry's value (0 for an empty list).
    virtual int32_t GetMinValue();
    // The last entry's value (the upper bound of a range list).
    virtual int32_t GetMaxValue();
    // The hint shown for the parameter.
    virtual CString GetTitle() = 0;
    // File extension(s) for a file-name value.
    virtual CString GetFileType() = 0;
    virtual bool IsFilename() = 0;
    // A stable id saved in the document (panel controls).
    virtual int32_t GetParameterId() { return 0; }

    // Send the notifications above to every listener, in list order.
    void NotifyValueChanged();
    void NotifyValueChangedFromDsp();
    void NotifyListChanged();
    void NotifyEditableChanged();

protected:
    // Sends 8 until no listener is left; later calls find none.
    void AnnounceDestruction();
};

// Objects that own parameters.
class HasParameters {
public:
    virtual ~HasParameters() = default;
    // A new walk over this object's parameters, owned by the caller.
    virtual std::unique_ptr<GenericIterator<generic_parameter>> CreateParameterIterator() = 0;
    // The first parameter whose name equals the text byte for byte and whose
    // IsPerPatch equals the flag; null when none.
    generic_parameter* FindParameter(const CString& name, bool perPatch);
};
