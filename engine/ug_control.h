// ug_control: the base of the DSP modules whose value is set from the panel
// and from the patch memory and that a MIDI controller can drive (the DSP
// sides of sliders, list and text entries, the envelopes, the wave shaper).
// It keeps the controller settings, files itself with its container for
// controller dispatch (ug_container::DispatchController), reacts to program
// changes and controller values, and sends its value out as MIDI when the
// panel changes it. The value itself belongs to the subclasses, through the
// added virtual operations (GetControllerId .. GetValue).
//
// Controller ids: -1 none, 0..127 a plain controller, 99 an NRPN, 101 an RPN
// (the number says which). NRPN and RPN controls are filed under 6 (data
// entry) and react only while their number is the current NRPN or RPN.
//
// Audio thread unless noted; the graph build (user-interface thread, engine
// stopped) opens and files the controls.
#pragma once

#include "engine/ug_base.h"
#include "engine/uplug.h"
#include "platform/cstring.h"

#include <cstdint>

class ug_control : public ug_base {
public:
    // Plug indexes of ug_control::DescribePlugs; subclasses append theirs.
    enum : int32_t {
        kChannelPlug = 0,
        kMidiInPlug = 1,
        kMidiOutPlug = 2,
        kControllerIdPlug = 3,
        kIgnoreProgramChangePlug = 4,
        kNrpnPlug = 5,
        kControlPlugCount = 6,
    };
    // The choices of the "MIDI Controller ID" plug (an enum list): -1 (none),
    // 0..97, 99 (for 98 and 99), 101 (for 100 and 101), 102..127.
    static const char* const kControllerList;

    ug_control();
    // Leaves the container's control list.
    ~ug_control() override;

    // ---- ug_base ----

    // "Channel", "MIDI In", "MIDI Out", "MIDI Controller ID", "Ignore Program
    // Change", "MIDI NRPN".
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // ug_base::Open, then files the control with its container under its
    // current controller id.
    int32_t Open() override;
    // UET_PROG_CHANGE -> OnProgramChange (-1, program); UET_CONTROLLER ->
    // OnMidiController (the float in parm2); the rest to ug_base. A value
    // set on the "MIDI Controller ID" plug (UET_PARAMETER_SET) refiles the
    // control.
    void HandleEvent(ug_event* e) override;
    // A change arriving at "MIDI Controller ID" refiles the control.
    void OnPlugStateChange(int32_t time, connector* c, state_type state) override;
    // Panel notifications. The module resumes first; a = 1: the value is
    // taken from the patch and put out, then sent as MIDI through the
    // container; a = 2: the value is taken from the patch, nothing is sent;
    // other codes go to ug_base.
    void OnNotify(int a, int b) override;
    // Nothing when the ignore flag is set; otherwise SetValueFromPatch
    // (program, false).
    void OnProgramChange(int32_t ignored, int32_t program) override;

    // ---- added operations ----

    virtual int32_t GetControllerId();
    // The NRPN or RPN number.
    virtual int32_t GetNrpn();
    // Takes the value stored for the program (-1: the current one) from the
    // control's document object and, with send, puts it out. Nothing here.
    virtual void SetValueFromPatch(int32_t program, bool send);
    // Applies a controller value 0..1; true when the value changed. Here:
    // false.
    virtual bool OnMidiController(float value);
    // The value as text; here the empty text.
    virtual CString GetValueText();
    // The value as a float 0..1; here 0.
    virtual float GetValue();

    // ---- helpers ----

    // Sends the current value out through the container's MIDI automator
    // output (ug_container::SendControlValue at the module's clock).
    void SendValueToMidi();
    // Files the control again with its container (ug_container::RefileControl).
    void Refile();
    // Reports a value the control took by itself (from MIDI) to its panel
    // control: "pval" on the engine-to-panel queue with program -1 and the
    // value text from FormatValueText. The panel control stores it into its
    // current program; it never reads the module's memory. Allocates
    // nothing; a full queue drops the report.
    void SendValueToGui();
    // The value as text into out (at most size - 1 characters and a zero);
    // the number of characters. Allocation-free. Here: none.
    virtual int32_t FormatValueText(char* out, int32_t size);

    // ---- fields ----

    // The "MIDI Controller ID" plug's variable.
    int16_t controller_id = -1;
    // The "MIDI NRPN" plug's variable (0..16255).
    int16_t nrpn = 0;
    // The "Ignore Program Change" plug's variable.
    bool ignore_program_change = false;

    // Variables of the "Channel", "MIDI In" and "MIDI Out" plugs, which exist
    // for the document; the control does not use them.
    int16_t channel_unused = -1;
    midi_input midi_in_unused;
    midi_output midi_out_unused;

    // Filing (kept by ug_container): the container whose list holds the
    // control, the list's number, the neighbours in that list.
    ug_container* filed_with = nullptr;
    int16_t filed_under = -1;
    ug_control* filed_prev = nullptr;
    ug_control* filed_next = nullptr;
};
