// The engine sides of three panel controls: the slider (knobs and buttons
// included, ug_slider), the list entry (ug_combobox) and the text entry
// (ug_text_entry). Each is a ug_control: it follows notifications from its
// panel control, program changes and MIDI controllers, and reports its value
// for MIDI output.
//
// The control's value per program lives with its panel control; the twin
// keeps its own copy of them (128 programs), which the panel side sends
// through the user-interface-to-engine queue as "pval" messages (int32
// program, -1 for every program, then the value: slider float32 volts, list
// entry int32 list value, text entry a text) followed, as for any change on
// the panel, by notification 1 (put the current program's value out and
// send it as MIDI) or 2 (put it out only). SendControlValue writes those
// messages. So the audio thread never reads panel state.
//
// The slider's output glides to a panel change over 4 samples for the three
// full-size buttons and over a 32nd of a second for every other appearance;
// a program change jumps. The list and text entries announce every new value
// as a static change at the module's clock.
//
// Audio thread, except construction, plug description, Open (graph build)
// and SendControlValue (user-interface thread).
#pragma once

#include "engine/message_streams.h"
#include "engine/smart_output.h"
#include "engine/ug_control.h"
#include "platform/cstring.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

// "pval": a control twin's value for a program.
inline constexpr uint32_t kMsgControlValue = MessageId("pval");

class panel_control_values {
public:
    static constexpr int32_t kPrograms = 128;
    // The program -1 stands for in SetValueFromPatch.
    int32_t current_program = 0;
    // The index of a program number (-1: the current one; out of range: 0).
    int32_t Index(int32_t program) const {
        if (program < 0) program = current_program;
        return program >= 0 && program < kPrograms ? program : 0;
    }
};

class ug_slider : public ug_control {
public:
    enum : int32_t { PN_SIGNAL_OUT = 6, PN_LO = 7, PN_HI = 8, PN_APPEARANCE = 9 };
    enum : int16_t { AP_BUTTON = 4, AP_BUTTON_TOGGLE = 5, AP_PLAIN_BUTTON = 6 };

    ug_slider();
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    int32_t Open() override;
    void Wake() override;
    void OnMessage(int32_t id, my_input_stream* stream) override;
    void OnProgramChange(int32_t ignored, int32_t program) override;

    void SetValueFromPatch(int32_t program, bool ramp) override;
    bool OnMidiController(float x) override;
    CString GetValueText() override;
    float GetValue() override;
    // The output in volts, "%.3f".
    int32_t FormatValueText(char* out, int32_t size) override;

    int32_t RampLength() const;
    void ApplyValue(bool ramp);
    void OutputRoutine(int start, int count);

    // Float units (the output), and the limits in volts.
    float value = 0.0f;
    float high_value = 10.0f;
    float low_value = 0.0f;
    int16_t appearance = 0;
    smart_output output;
    bool show_readout_unused = true;
    bool show_title_unused = true;
    // Volts per program.
    std::array<float, panel_control_values::kPrograms> patch_values{};
    panel_control_values programs;
};

class ug_combobox : public ug_control {
public:
    enum : int32_t { PN_CHOICE = 6 };

    ug_combobox();
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // Takes the list of its document module's "Choice" (when it has one),
    // which MIDI controllers select from.
    int32_t Open() override;
    void OnMessage(int32_t id, my_input_stream* stream) override;
    void OnProgramChange(int32_t ignored, int32_t program) override;

    void SetValueFromPatch(int32_t program, bool ramp) override;
    bool OnMidiController(float x) override;
    CString GetValueText() override;
    float GetValue() override;
    // The list value, "%d".
    int32_t FormatValueText(char* out, int32_t size) override;

    // The list walked at Open into entry values (allocation-free lookups).
    void SetList(const CString& list);
    int32_t NormalizedToValue(float x) const;
    float ValueToNormalized(int32_t v) const;

    CString list_text;
    int16_t choice = 0;
    int16_t appearance_unused = 0;
    bool show_title_unused = true;
    std::array<int32_t, panel_control_values::kPrograms> patch_values{};
    panel_control_values programs;

private:
    std::vector<int32_t> entry_values_;
    int32_t entry_count_ = 0;
    bool range_ = false;
    int32_t range_low_ = 0;
    int32_t range_high_ = 0;
};

class ug_text_entry : public ug_control {
public:
    enum : int32_t { PN_TEXT_OUT = 6 };

    ug_text_entry();
    static ug_base* CreateObject();
    ug_base* Create() override;
    void DescribePlugs(InterfaceObjectArray& plugs) override;
    // Makes room for every program's text.
    int32_t Open() override;
    void OnMessage(int32_t id, my_input_stream* stream) override;
    void OnProgramChange(int32_t ignored, int32_t program) override;

    void SetValueFromPatch(int32_t program, bool ramp) override;
    void SetText(const CString& t);

    CString text;
    bool show_title_unused = true;
    std::vector<CString> patch_texts;
    panel_control_values programs;
};

// User-interface thread: queues "pval" with the value for the program (-1:
// every program) to the twin of a slider (float volts), list entry (int) or
// text entry (text), then notification `notify` (1 or 2; 0: none). False when
// the queue took nothing.
bool SendControlValue(ug_base* twin, int32_t program, float volts, int32_t notify);
bool SendControlValue(ug_base* twin, int32_t program, int32_t list_value, int32_t notify);
bool SendControlValue(ug_base* twin, int32_t program, std::string_view text, int32_t notify);

void LookUpPanelControlFactories(const char* id, DocumentFactory* document, DspFactory* dsp);
