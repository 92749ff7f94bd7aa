// "MIDI Automator" (ug_midi_automator) and "MIDI Automator Output"
// (ug_midi_automator_out): MIDI controllers drive a container's panel
// controls and patch parameters, and changes of those go out as controllers.
//
// One document module, two DSP modules. The automator receives: it decodes
// control changes into 14-bit values (controllers 0..31 with their LSBs
// 32..63; any other controller counts its 7 bits shifted left by 7), keeps
// the selected RPN (100/101) and NRPN (98/99), and hands each value, scaled
// to 0..1 on 16256 (127 x 128, larger values clamped), to the container's
// controls (ug_container::DispatchController) and to its patch memory
// (dsp_patch_manager::OnMidiController) under the MIDI automation id:
//     0x2000000 | controller            a plain controller
//     0x3000000 + RPN, 0x4000000 + NRPN  data entry (6, or its LSB 38) with a
//                                       parameter number selected
//     0x2000006                          data entry without one
// The output module transmits on the automator's "MIDI Out" (the plug is
// linked to the output module's, so wires drawn from it end there), on the
// automator's channel (channel 1 for "All"): value x 16256 rounded, as the
// controller's MSB and, for controllers below 32, its LSB (c + 32); RPNs
// and NRPNs select their number (101/100, 99/98) and send the value on data
// entry (6/38). Sends earlier than the last one are dropped.
//
// The output module is what the container knows (ug_container's
// midi_automator_out); the container's controls and patch parameters call
// it. The graph build makes the pair (see midi_automator_doc.h).
//
// Audio thread unless noted.
#pragma once

#include "engine/dsp_patch_parameter.h"
#include "engine/midi_controller_sender.h"
#include "engine/ug_midi_device.h"

#include <cstdint>

class CUG;
class ug_midi_automator_out;

// The MIDI automation id of a controller number (after folding an LSB onto
// its MSB) with the current RPN and NRPN (-1 when none is selected).
int32_t MidiAutomationId(int32_t controller, int16_t rpn, int16_t nrpn);

class ug_midi_automator : public ug_midi_device {
public:
    enum : int32_t {
        PN_CHANNEL = 0,
        PN_MIDI_IN = 1,
        PN_MIDI_OUT = 2,
        PN_HIDDEN_OUTPUT = 3,
        PN_SEND_ALL = 4,
    };
    // Full scale of a 14-bit controller value (127 x 128).
    static constexpr int32_t kFullScale = 16256;
    static constexpr int32_t kPairedControllers = 32;

    ug_midi_automator();
    // Unpairs; an output module that no container adopted goes with it.
    ~ug_midi_automator() override;

    // The DSP factory of "MIDI Automator".
    static ug_base* CreateObject();

    // ---- graph build (user-interface thread, engine stopped) ----

    // Makes the output module (through its type "MIDI Automator Output"),
    // gives it its described plugs, pairs the two and links this module's
    // "MIDI Out" to the output module's. Returns it; the existing one when
    // called again; null when the type has no DSP factory.
    ug_midi_automator_out* CreatePartner();
    // The graph build's call: refuses a misplaced automator (warning box;
    // false) — one whose voices are not its own container's — else makes
    // the output module, has `voices` adopt it, and records both on the
    // container and the output module on the document object.
    bool BuildPartner(CUG* document, ug_container* voices, ug_container* patch_container) override;

    // ---- ug_base ----

    // UET_PROG_CHANGE schedules send-all; the rest as a MIDI device.
    void HandleEvent(ug_event* e) override;
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // Opens as a MIDI device, then schedules send-all.
    int32_t Open() override;
    // Control changes are decoded (see above); other messages are ignored.
    void OnMidiData(int32_t time, int32_t message) override;

    // The channel nibble that the output module transmits on.
    int32_t TransmitChannel() const { return TransmitChannelOf(midi_in.channel); }
    bool SendsAllOnPatchChange() const { return send_all_on_patch_change; }
    int16_t CurrentRpn() const { return rpn; }
    int16_t CurrentNrpn() const { return nrpn; }

    // ---- fields ----

    // The MIDI input record is the device's (midi_in).
    midi_output midi_out;
    midi_output hidden_out;
    // 14-bit values of controllers 0..31 (MSB and LSB).
    int16_t values[kPairedControllers] = {};
    int16_t rpn = -1;
    int16_t nrpn = -1;
    bool send_all_on_patch_change = false;
    ug_midi_automator_out* partner = nullptr;

private:
    // When "Send All On Patch Change" is on: send-all one sub-block later.
    void ScheduleSendAll();
    // Every control of the container sends its value (at the call's time).
    void SendAll();
};

class ug_midi_automator_out : public ug_base,
                              public midi_controller_sender,
                              public patch_parameter_change_listener {
public:
    enum : int32_t {
        PN_CHANNEL = 0,
        PN_HIDDEN_INPUT = 1,
        PN_MIDI_OUT = 2,
        PN_HIDDEN_OUTPUT = 3,
    };
    static constexpr int32_t kDataEntry = 6;
    static constexpr int32_t kNrpnMsb = 99;
    static constexpr int32_t kRpnMsb = 101;

    ug_midi_automator_out();
    ~ug_midi_automator_out() override;

    // The DSP factory of "MIDI Automator Output".
    static ug_base* CreateObject();

    // ---- ug_base ----
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;

    // ---- sending ----

    // One value (0..1) of a controller id (0..127, 99 NRPN, 101 RPN) with
    // its parameter number. Nothing for a negative id, an unconnected "MIDI
    // Out" or a module that is not open; dropped when the time lies before
    // the last send or the module's clock (compared unsigned).
    void SendController(int32_t time, int32_t controller_id, int32_t number, float value) override;
    // A patch parameter changed: its automation id becomes a controller
    // (see the file comment); a program recall is sent only when the
    // automator sends all on patch change.
    void OnParameterChange(float normalised, int32_t automation_id, bool program_recall) override;
    // The controller's MSB (bits 7..13 of value14) and, where the
    // controller has one, its LSB partner (bits 0..6) at the time.
    void SendPair(int32_t time, int32_t controller, int32_t value14);

    // ---- fields ----

    ug_midi_automator* automator = nullptr;
    midi_output midi_out;
    uint32_t last_time_sent = 0;
    midi_input hidden_in;
    midi_output hidden_out;
};
