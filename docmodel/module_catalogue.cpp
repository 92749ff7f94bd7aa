/*
 * Holds the fixed lists of module types and feeds one of them to the module database. The built-in
 * table is only handed out, as a pointer and a count, and its row index is the legacy number. The
 * catalogue is what RegisterCatalogue walks: an entry is either a set of plain constructor values
 * or a pointer to a ModuleRecord with its own pin array, told apart by whether the record pointer
 * is null. For both kinds the two factories go through LookUpModuleFactories before registration,
 * so whatever the lookups rely on must be installed by then.
 */
#include "docmodel/module_catalogue.h"

#include "docmodel/ctl_text.h"
#include "docmodel/ctl_indicators.h"
#include "docmodel/ctl_combo.h"
#include "docmodel/ctl_slider.h"

#include "docmodel/module_database.h"
#include "docmodel/module_info.h"

#include <iterator>
#include <memory>

namespace {

// ---------------------------------------------------------------------------
// The built-in table: id, group text, name id, group id, document factory,
// DSP factory, flags, unused text. Index = legacy number.

constexpr BuiltInModuleEntry kBuiltInTable[] = {
    /*  0 */ {"", "", 0, 0, nullptr, nullptr, 0, ""},
    /*  1 */ {"Audio Out", "", 0, 0, nullptr, nullptr /* ug_wave_out */, 0x108, ""},
    /*  2 */ {"ADSR", "", 32821, 32820, nullptr, nullptr /* ug_adsr */, 0x100, ""},
    /*  3 */ {"Container", "", 0, 0, nullptr /* CContainer */, nullptr /* ug_container */, 0x103, ""},
    /*  4 */ {"IO Mod", "", 0, 0, nullptr, nullptr /* ug_io_mod */, 0x106, ""},
    /*  5 */ {"Slider", "", 0, 0, &Ctl_Slider::Create, nullptr /* ug_slider */, 0x180, ""},
    /*  6 */ {"Text Entry", "", 0, 0, &Ctl_Text::Create, nullptr /* ug_text_entry */, 0x180, ""},
    /*  7 */ {"List Entry", "", 0, 0, &Ctl_Combo::Create, nullptr /* ug_combobox */, 0x180, ""},
    /*  8 */ {"MIDI Player", "", 0, 0, nullptr, nullptr /* ug_midi_player */, 0x100, ""},
    /*  9 */ {"Midi to CV", "", 0, 0, nullptr, nullptr /* ug_midi_to_cv */, 0x160, ""},
    /* 10 */ {"", "", 0, 0, nullptr, nullptr, 0, ""},
    /* 11 */ {"Level Adj", "", 0, 0, nullptr, nullptr /* ug_multiplier */, 0x100, ""},
    /* 12 */ {"SV Filter", "", 0, 0, nullptr, nullptr /* ug_filter_sv */, 0x100, ""},
    /* 13 */ {"VCA", "", 0, 0, nullptr, nullptr /* ug_vca */, 0x100, ""},
    /* 14 */ {"Drum Trigger", "", 0, 0, nullptr, nullptr /* ug_drum_trigger */, 0x160, ""},
    /* 15 */ {"Patch Select", "", 0, 0, nullptr /* Ctl_PatchSel */, nullptr /* ug_patch_sel */, 0x100, ""},
    /* 16 */ {"MIDI In", "", 0, 0, nullptr, nullptr /* ug_midi_in */, 0x100, ""},
    /* 17 */ {"Delay", "", 0, 0, nullptr, nullptr /* ug_delay */, 0x100, ""},
    /* 18 */ {"MIDI Adder(obsolete)", "", 0, 0, nullptr, nullptr /* ug_delay */, 0x8, ""},
    /* 19 */ {"Clipper", "", 0, 0, nullptr, nullptr /* ug_clipper */, 0x100, ""},
    /* 20 */ {"Monitor", "", 0, 0, nullptr /* Ctl_tty */, nullptr /* ug_monitor */, 0x180, ""},
    /* 21 */ {"Filter2 obsolete", "", 0, 0, nullptr, nullptr /* ug_filter_biquad */, 0x100, ""},
    /* 22 */ {"Thrasher", "", 0, 0, nullptr, nullptr /* UThrasher */, 0x100, ""},
    /* 23 */ {"Switch", "", 0, 0, nullptr, nullptr /* ug_obs_USwitch_v1 */, 0x108, ""},
    /* 24 */ {"Switch2", "", 0, 0, nullptr, nullptr /* ug_obs_USwitch2_v1 */, 0x108, ""},
    /* 25 */ {"Filter obs", "", 0, 0, nullptr, nullptr /* ug_filter_biquad */, 0x108, ""},
    /* 26 */ {"Inverter", "", 0, 0, nullptr, nullptr /* ug_inverter */, 0x100, ""},
    /* 27 */ {"Sample Player obsolete", "", 0, 0, nullptr, nullptr /* ug_sample_player */, 0x168, ""},
    /* 28 */ {"Notesource", "", 0, 0, nullptr, nullptr /* ug_notesource */, 0x8, ""},
    /* 29 */ {"Audio In", "", 0, 0, nullptr, nullptr /* ug_wave_in */, 0x108, ""},
    /* 30 */ {"MIDI Out", "", 0, 0, nullptr, nullptr /* ug_midi_out */, 0x100, ""},
    /* 31 */ {"Controllers", "", 0, 0, nullptr, nullptr /* ug_midi_controllers */, 0x100, ""},
    /* 32 */ {"VoiceMonitor", "", 0, 0, nullptr, nullptr /* ug_voice_monitor */, 0x108, ""},
    /* 33 */ {"Button", "", 0, 0, &Ctl_PushButton::Create, nullptr /* ug_obs_UPushButton */, 0x188, ""},
    /* 34 */ {"Z-Filter obsolete", "", 0, 0, nullptr, nullptr /* ug_switch */, 0x100, ""},
    /* 35 */ {"Panel Group", "", 0, 0, nullptr /* CPanelBox2 */, nullptr, 0x80, ""},
    /* 36 */ {"X-Mix", "", 0, 0, nullptr, nullptr /* ug_cross_fade */, 0x100, ""},
    /* 37 */ {"Pan", "", 0, 0, nullptr, nullptr /* ug_pan */, 0x100, ""},
    /* 38 */ {"Switch (1->Many)", "", 0, 0, nullptr /* CSwitch */, nullptr /* ug_switch */, 0x100, ""},
    /* 39 */ {"Switch (Many->1)", "", 0, 0, nullptr /* CSwitch */, nullptr /* ug_switch2 */, 0x100, ""},
    /* 40 */ {"VST Plugin", "", 0, 0, nullptr /* Ctl_VST_Plugin */, nullptr /* ug_vst_plugin */, 0x108, ""},
    /* 41 */ {"Peak Follower", "", 0, 0, nullptr, nullptr /* ug_peak_det */, 0x100, ""},
    /* 42 */ {"Line", "", 0, 0, nullptr, nullptr, 0x108, ""},
    /* 43 */ {"Group", "", 0, 0, nullptr, nullptr, 0x88, ""},
    /* 44 */ {"Step Sequencer", "", 0, 0, nullptr /* CStepSeq2 */, nullptr /* ug_step_sequencer */, 0x180, ""},
    /* 45 */ {"***", "", 0, 0, nullptr, nullptr /* ug_plugin */, 0, ""},
};
// Row position is the legacy number, so rows cannot be removed or reordered; an unused number
// keeps a blank row, as 0 and 10 do. The assert notices a changed row count, 46 for numbers 0 to
// 45, but not two rows swapped.
static_assert(std::size(kBuiltInTable) == 46);

// ---------------------------------------------------------------------------
// Record registrations: types whose plugs come from a fixed pin list. Their
// document factory is taken as it is (no default is put in).
// Fields: reserved, id, name id, group id, document factory, DSP factory,
// flags, pins, pin count.

template <size_t N>
constexpr int32_t PinCount(const PinRecord (&)[N]) {
    // N is deduced from the array reference, so the count follows the array when a pin is added;
    // kFloatToVoltsPins yields 3. A plain pointer does not match the parameter and fails to
    // compile.
    return int32_t(N);
}

// A PinRecord has no number of its own, so a pin is known only by its name and its place in the
// array, and inserting one moves the pins after it. The null texts become empty CStrings in the
// InterfaceObject constructor. Volts Out keeps flags 0 although it is audio, because the audio
// rule applies to inputs only.
constexpr PinRecord kFloatToVoltsPins[] = {
    {u"Smoothing", DR_IN, DT_ENUM, u"2", u"None,Fast (4 samp),Smooth (30ms)", 0},
    {u"Float In", DR_IN, DT_FLOAT, nullptr, nullptr, 0},
    {u"Volts Out", DR_OUT, DT_AUDIO, nullptr, nullptr, 0},
};
// The record stores a pointer to the pins, not a copy, which works because the array is a
// namespace-scope constant that lives as long as the process. The id is narrow text while the pin
// texts are UTF-16.
constexpr ModuleRecord kFloatToVolts{
    0, "FloatToVolts", 141, 299, nullptr /* CUG::Create */, nullptr /* ug_float_to_volts */, 0x100,
    kFloatToVoltsPins, PinCount(kFloatToVoltsPins)};

// 0x400 is PF_GUI, and 0x8400 on Value is PF_GUI with PF_GUI_PATCH_PARAMETER (0x400 + 0x8000), a
// panel plug that is also a patch parameter. List Out has neither bit, so it does not count as a
// panel-side plug.
constexpr PinRecord kPatchMemListIn2Pins[] = {
    {u"Name", DR_IN, DT_TEXT, nullptr, nullptr, 0x400},
    {u"Value", DR_IN, DT_ENUM, nullptr, nullptr, 0x8400},
    {u"List Out", DR_OUT, DT_ENUM, nullptr, nullptr, 0},
};
constexpr ModuleRecord kPatchMemListIn2{
    0, "PatchMemListIn2", 139, 131, nullptr /* ui_param_enum_in2 */, nullptr /* ug_param_enum_in2 */, 0x100,
    kPatchMemListIn2Pins, PinCount(kPatchMemListIn2Pins)};

// Only Value carries 0x8400; the other four inputs have plain PF_GUI, and Value Out, with flags 0,
// is the one pin off the panel side. All but Name are DT_FLOAT, and plugs join only on equal
// datatypes, so an audio output cannot be wired straight to them.
constexpr PinRecord kPatchMemFloatInPins[] = {
    {u"Name", DR_IN, DT_TEXT, nullptr, nullptr, 0x400},
    {u"Value", DR_IN, DT_FLOAT, nullptr, nullptr, 0x8400},
    {u"Animation Position", DR_IN, DT_FLOAT, nullptr, nullptr, 0x400},
    {u"Min Value", DR_IN, DT_FLOAT, nullptr, nullptr, 0x400},
    {u"Max Value", DR_IN, DT_FLOAT, nullptr, nullptr, 0x400},
    {u"Value Out", DR_OUT, DT_FLOAT, nullptr, nullptr, 0},
};
constexpr ModuleRecord kPatchMemFloatIn{
    0, "PatchMemFloatIn", 140, 131, nullptr /* ui_param_float_in2 */, nullptr /* ug_param_float_in2 */, 0x100,
    kPatchMemFloatInPins, PinCount(kPatchMemFloatInPins)};

// Volts In sets PF_SIGNAL_PATH (0x200), so ApplyAudioInputRule leaves its flags alone and
// IsFlag200Clear answers false; with flags 0 it would have gained 0x001. The Update Rate list
// gives its entries explicit values, so the default "10" matches the entry 10 Hz=10 and is not a
// position in that list of five.
constexpr PinRecord kVoltsToFloatPins[] = {
    {u"Volts In", DR_IN, DT_AUDIO, nullptr, u"None,Fast (4 samp),Smooth (30ms)", 0x200},
    {u"Response", DR_IN, DT_ENUM, u"4", u"dB VU,dB PPM,dB Peak,dB HeadRoom, Volts DC (Fast), Volts DC Average, Volts RMS", 0},
    {u"Update Rate", DR_IN, DT_ENUM, u"10", u"1 Hz=1,5 Hz=5,10 Hz=10,20 Hz=20,40 Hz=40", 0},
    {u"Float Out", DR_OUT, DT_FLOAT, nullptr, nullptr, 0},
};
constexpr ModuleRecord kVoltsToFloat{
    0, "VoltsToFloat", 142, 299, nullptr /* CUG::Create */, nullptr /* ug_volts_to_float */, 0x100,
    kVoltsToFloatPins, PinCount(kVoltsToFloatPins)};

// Input and output are both PF_GUI and the record below has a null DSP factory, the form of a
// module without a DSP side.
constexpr PinRecord kUiAnimationScaleDbPins[] = {
    {u"Animation Position", DR_IN, DT_FLOAT, nullptr, nullptr, 0x400},
    {u"Db", DR_OUT, DT_FLOAT, nullptr, nullptr, 0x400},
};
constexpr ModuleRecord kUiAnimationScaleDb{
    0, "UiAnimationScaleDb", 147, 131, nullptr /* ui_animation_scaler_db */, nullptr, 0x100,
    kUiAnimationScaleDbPins, PinCount(kUiAnimationScaleDbPins)};

constexpr PinRecord kUiFloatScalerPins[] = {
    {u"Value In", DR_IN, DT_FLOAT, nullptr, nullptr, 0x400},
    {u"Multiply by", DR_IN, DT_FLOAT, nullptr, nullptr, 0x400},
    {u"Add", DR_IN, DT_FLOAT, nullptr, nullptr, 0x400},
    {u"Value Out", DR_OUT, DT_FLOAT, nullptr, nullptr, 0x400},
};
constexpr ModuleRecord kUiFloatScaler{
    0, "UiFloatScaler", 145, 131, nullptr /* ui_float_scaler */, nullptr, 0x100,
    kUiFloatScalerPins, PinCount(kUiFloatScalerPins)};

// Value is marked 0x10400, PF_PATCH_PARAMETER with PF_GUI, where kPatchMemListIn2 uses 0x8400 for
// the pin of the same name; a test for one parameter bit misses the other. List Out is a panel
// plug here, unlike in that record.
constexpr PinRecord kPatchMemListIn_BPins[] = {
    {u"Name", DR_IN, DT_TEXT, nullptr, nullptr, 0x400},
    {u"Value", DR_IN, DT_ENUM, nullptr, nullptr, 0x10400},
    {u"List Out", DR_OUT, DT_ENUM, nullptr, nullptr, 0x400},
};
constexpr ModuleRecord kPatchMemListIn_B{
    0, "PatchMemListIn_B", 196, 131, nullptr /* ui_param_enum_in_B */, nullptr, 0x100,
    kPatchMemListIn_BPins, PinCount(kPatchMemListIn_BPins)};

// The third pin combines PF_PATCH_PARAMETER and PF_HIDE_UNWIRED (0x10000 + 0x100), so the
// structure view hides it while it has no wire. Value In is the only pin with flags 0, so neither
// the panel bit nor the hiding bit applies to it.
constexpr PinRecord kPatchMemFloatOutPins[] = {
    {u"Name", DR_IN, DT_TEXT, nullptr, nullptr, 0x400},
    {u"Value", DR_IN, DT_FLOAT, nullptr, nullptr, 0x10400},
    {u"P", DR_OUT, DT_FLOAT, nullptr, nullptr, 0x10100},
    {u"Value In", DR_IN, DT_FLOAT, nullptr, nullptr, 0},
    {u"Animation Position", DR_IN, DT_FLOAT, nullptr, nullptr, 0x400},
    {u"Min Value", DR_IN, DT_FLOAT, nullptr, nullptr, 0x400},
    {u"Max Value", DR_IN, DT_FLOAT, nullptr, nullptr, 0x400},
};
constexpr ModuleRecord kPatchMemFloatOut{
    0, "PatchMemFloatOut", 143, 131, nullptr /* ui_param_float_out2 */, nullptr /* ug_param_float_out2 */, 0x100,
    kPatchMemFloatOutPins, PinCount(kPatchMemFloatOutPins)};

// The last pin carries three bits at once, 0x10500 = PF_PATCH_PARAMETER + PF_GUI +
// PF_HIDE_UNWIRED, whereas the third lacks PF_GUI. Names and order differ from kPatchMemFloatOut,
// so pin positions cannot be carried over from one type to the other.
constexpr PinRecord kPatchMemFloatOutBPins[] = {
    {u"Name", DR_IN, DT_TEXT, nullptr, nullptr, 0x400},
    {u"Value Out", DR_OUT, DT_FLOAT, nullptr, nullptr, 0x400},
    {u"P", DR_OUT, DT_FLOAT, nullptr, nullptr, 0x10100},
    {u"Value In", DR_IN, DT_FLOAT, nullptr, nullptr, 0},
    {u"V", DR_IN, DT_FLOAT, nullptr, nullptr, 0x10500},
};
constexpr ModuleRecord kPatchMemFloatOutB{
    0, "PatchMemFloatOutB", 146, 131, nullptr /* ui_param_float_out_b */, nullptr /* ug_param_float_out2 */, 0x100,
    kPatchMemFloatOutBPins, PinCount(kPatchMemFloatOutBPins)};

// ---------------------------------------------------------------------------
// The static and record registrations, in registration order.

struct CatalogueEntry {
    // Static registration (record == null): registration constructor values.
    const char* id;
    // The DSP factory comes before the document factory here, the reverse of ModuleRecord and of
    // the Module_Info constructor call in RegisterCatalogue.
    DspFactory dspFactory;
    DocumentFactory documentFactory;  // null: the default document factory
    // Flags of the module type, a separate word from the PF_ bits on pins: 0x100 here does not
    // mean PF_HIDE_UNWIRED.
    int32_t flags;
    // Many entries share -1, so it cannot identify them. The other values stay clear of rows 1 to
    // 45 of the built-in table: the lowest is 46 for Drum Sequencer, apart from Oscillator's 0,
    // whose row there is blank.
    int32_t legacyNumber;
    int32_t nameStringId;
    int32_t groupStringId;
    // Record registration.
    const ModuleRecord* record;
};

// Arguments follow the field order of CatalogueEntry. When both factories are nullptr the compiler
// cannot notice them swapped, and the four integers at the end are interchangeable to it as well,
// so the order in an entry has to be checked by eye.
constexpr CatalogueEntry Static(const char* id, DspFactory dsp, DocumentFactory doc, int32_t flags, int32_t legacy,
                                int32_t nameId, int32_t groupId) {
    return CatalogueEntry{id, dsp, doc, flags, legacy, nameId, groupId, nullptr};
}

// Keeps the address of the record. Because kCatalogue is constexpr, that address must belong to an
// object with static storage, so a temporary or local record is rejected at build time.
constexpr CatalogueEntry Record(const ModuleRecord& record) {
    // The id and factories stay null because the record supplies them; code reading an entry has
    // to test record before it uses id.
    return CatalogueEntry{nullptr, nullptr, nullptr, 0, -1, 0, 0, &record};
}

// id, DSP factory, document factory, flags, legacy number, name id, group id
constexpr CatalogueEntry kCatalogue[] = {
    Static("Control Group", nullptr, nullptr /* control_group_ob */, 0x88, 120, 520, 32829),
    Static("Image", nullptr, nullptr /* control_ob_bitmap */, 0x180, -1, 32826, 131),
    Static("Joystick Image", nullptr, nullptr /* control_ob_bitmap_joystick */, 0x180, -1, 32834, 131),
    Static("Tinted Image", nullptr, nullptr /* control_ob_bitmap_tinted */, 0x180, -1, 32827, 131),
    Static("List Entry2", nullptr, nullptr /* control_ob_list */, 0x180, -1, 32839, 131),
    Static("Text Entry2", nullptr, nullptr /* control_ob_text */, 0x180, -1, 32838, 131),
    Static("Sub Panel", nullptr, nullptr /* CPortal */, 0x80, 102, 502, 32828),
    Static("Paged Group", nullptr, nullptr /* CTabBox */, 0x180, -1, 32840, 32829),
    Static("Freq Response Test", nullptr /* UFreqResp */, nullptr /* Ctl_FreqResp */, 0x100, 59, 459, 32829),
    Static("8 Stage Env", nullptr /* ug_8_stage */, nullptr, 0x100, 50, 450, 32829),
    Static("Float Adder", nullptr /* ug_adder */, nullptr, 0x8, 71, 474, 32829),
    Static("MIDI Adder2", nullptr /* ug_adder_midi */, nullptr, 0x8, 74, 474, 32829),
    Static("Comparator", nullptr /* ug_comparator */, nullptr, 0x100, 98, 498, 303),
    Static("Control Plugs", nullptr /* ug_control_plugs */, nullptr /* CControlPlugs */, 0x100, 121, 521, 32829),
    Static("Trigger to MIDI", nullptr /* ug_cv_midi */, nullptr, 0x100, 126, 484, 292),
    Static("Delay2", nullptr /* ug_delay2 */, nullptr, 0x100, 117, 517, 317),
    Static("Denormal Detector", nullptr /* ug_denormal_detect */, nullptr, 0x100, 105, 505, 324),
    Static("Denormal Cleaner", nullptr /* ug_denormal_stop */, nullptr, 0x100, 104, 504, 324),
    Static("Multistage Env", nullptr /* ug_envelope_ms */, nullptr /* Ctl_Env_Edit */, 0x180, 96, 496, 32829),
    Static("Feedback Delay", nullptr /* ug_feedback_delay */, nullptr /* CFeedbackDelay */, 0x100, 124, 524, 324),
    Static("1 Pole HP", nullptr /* ug_filter_1pole_hp */, nullptr, 0x100, 101, 501, 301),
    Static("1 Pole LP", nullptr /* ug_filter_1pole */, nullptr, 0x100, 58, 458, 301),
    Static("All Pass", nullptr /* ug_filter_allpass */, nullptr, 0x100, 67, 467, 301),
    Static("Moog Filter", nullptr /* ug_filter_biquad */, nullptr, 0x100, 48, 448, 301),
    Static("Parametric EQ", nullptr /* ug_filter_eq_parametric */, nullptr, 0x100, 109, 509, 32829),
    Static("Fixed Values", nullptr /* ug_fixed_values */, nullptr, 0x100, 62, 462, 32828),
    Record(kFloatToVolts),
    Static("Freq Analyser", nullptr /* ug_freq_anal */, nullptr /* Ctl_FreqAn */, 0x180, 68, 468, 32828),
    Static("GenProg", nullptr /* ug_genprog */, nullptr /* Ctl_GenProg */, 0x100, 78, 478, 32829),
    Static("GenProg Trigger", nullptr /* ug_genprog_trigger */, nullptr, 0x100, 79, 479, 32829),
    Static("Peak Meter", nullptr /* ug_peak_meter */, &Ctl_PeakMeter::Create, 0x180, 60, 460, 32828),
    Static("LED Indicator", nullptr /* ug_led */, &Ctl_LED::Create, 0x180, 49, 449, 32828),
    Static("Binary Counter", nullptr /* ug_logic_Bin_Count */, nullptr, 0x100, 82, 482, 325),
    Static("Step Counter2", nullptr /* ug_logic_counter2 */, nullptr, 0x100, 125, 525, 325),
    Static("Step Counter", nullptr /* ug_logic_counter */, nullptr, 0x100, 93, 493, 32829),
    Static("Decade Counter", nullptr /* ug_logic_decade */, nullptr, 0x100, 83, 483, 32829),
    Static("NOR Gate", nullptr /* ug_logic_NOR */, nullptr, 0x100, 57, 357, 325),
    Static("NAND Gate", nullptr /* ug_logic_NAND */, nullptr, 0x100, 55, 455, 325),
    Static("XOR Gate", nullptr /* ug_logic_XOR */, nullptr, 0x100, 54, 454, 325),
    Static("OR Gate", nullptr /* ug_logic_OR */, nullptr, 0x100, 53, 453, 325),
    Static("AND Gate", nullptr /* ug_logic_AND */, nullptr, 0x100, 52, 452, 325),
    Static("NOT Gate", nullptr /* ug_logic_not */, nullptr, 0x100, 56, 456, 325),
    Static("Shift Register", nullptr /* ug_logic_shift */, nullptr, 0x100, 85, 485, 325),
    Static("Ceil", nullptr /* ug_math_ceil */, nullptr, 0x100, 112, 512, 312),
    Static("Divide", nullptr /* ug_math_div */, nullptr, 0x100, 107, 507, 312),
    Static("Floor", nullptr /* ug_math_floor */, nullptr, 0x100, 111, 511, 312),
    Static("Multiply", nullptr /* ug_math_mult */, nullptr, 0x100, 106, 506, 312),
    Static("Subtract", nullptr /* ug_math_sub */, nullptr, 0x100, 108, 508, 312),
    Static("MIDI Automator", nullptr /* ug_midi_automator */, nullptr /* CMidiAutomator */, 0x140, 90, 490, 292),
    Static("MIDI Automator Output", nullptr /* ug_midi_automator_out */, nullptr, 0x8, 91, 491, 32829),
    Static("MIDI Filter", nullptr /* ug_midi_filter */, nullptr, 0x100, 92, 492, 292),
    Static("KeyBoard", nullptr /* ug_midi_keyboard */, nullptr /* Ctl_Keyboard2 */, 0x180, 64, 464, 32828),
    Static("MIDI Monitor", nullptr /* ug_midi_monitor */, nullptr /* Ctl_tty */, 0x180, 77, 477, 292),
    Static("MIDI Recorder", nullptr /* ug_midi_recorder */, nullptr, 0x100, 81, 481, 32829),
    Static("Monostable", nullptr /* ug_monostable */, nullptr, 0x100, 89, 489, 325),
    Static("Ring Modulator", nullptr /* ug_multiplier */, nullptr, 0x100, 61, 461, 317),
    Static("Soundfont Oscillator", nullptr /* ug_osc_sf */, nullptr /* Cosc_sf */, 0x180, 114, 514, 32820),
    Static("Oscillator", nullptr /* ug_oscillator2 */, nullptr, 0x100, 0, 32819, 32820),
    Static("Phase Dist Osc", nullptr /* ug_oscillator_pd */, nullptr, 0x100, 87, 32822, 32820),
    Record(kPatchMemListIn2),
    Record(kPatchMemFloatIn),
    Static("Patch Mem - Text in", nullptr /* ug_param_text_in */, nullptr /* ui_param_text_in */, 0x100, -1, 138, 131),
    Static("Plugin", nullptr /* ug_plugin */, nullptr, 0x100, 113, 513, 32829),
    Static("Quantiser", nullptr /* ug_quantiser */, nullptr, 0x100, 103, 503, 303),
    Static("random", nullptr /* ug_random */, nullptr, 0x100, -1, 148, 324),
    Static("Rectifier", nullptr /* ug_rectifier */, nullptr, 0x100, 51, 451, 303),
    Static("Sample and Hold", nullptr /* ug_sample_hold */, nullptr, 0x100, 65, 465, 303),
    Static("Soundfont Player", nullptr /* ug_sample_player2 */, nullptr /* Ctl_SamplePlay2 */, 0x1e0, 86, 486, 292),
    Static("Sound In", nullptr /* ug_soundcard_in */, nullptr, 0x100, 116, 516, 323),
    Static("Sound Out", nullptr /* ug_soundcard_out */, nullptr, 0x100, 115, 515, 323),
    Static("Drum Sequencer", nullptr /* ug_step_sequencer */, nullptr /* CDrumSeq */, 0x180, 46, 446, 292),
    Static("OS Command", nullptr /* ug_system_command */, nullptr, 0x100, 110, 510, 324),
    Static("1 KHz Tone", nullptr /* ug_test_tone */, nullptr, 0x100, 80, 480, 32829),
    Static("Voice Combiner", nullptr /* ug_voice_combiner */, nullptr, 0x100, 118, 518, 324),
    Static("Volt Meter", nullptr /* ug_volt_meter */, &Ctl_VoltMeter::Create, 0x180, 100, 500, 32828),
    Static("Voltage To List", nullptr /* ug_voltage_to_enum */, nullptr, 0x100, 99, 499, 299),
    Record(kVoltsToFloat),
    Static("VST Input", nullptr /* ug_vst_in */, nullptr, 0x8, 94, 494, 32829),
    Static("VST Output", nullptr /* ug_vst_out */, nullptr, 0x8, 95, 495, 32829),
    Static("Wave Player", nullptr /* ug_wave_player */, nullptr, 0x100, 122, 522, 323),
    Static("Wave Recorder", nullptr /* ug_wave_recorder */, nullptr, 0x100, 123, 523, 323),
    Static("WaveShaper", nullptr /* ug_wave_shaper */, nullptr /* Ctl_WaveShape */, 0x180, 47, 447, 303),
    Static("WaveShaper2", nullptr /* ug_wave_shaper2 */, nullptr /* Ctl_WaveShape2 */, 0x180, 76, 476, 303),
    Record(kUiAnimationScaleDb),
    Static("Image to Frame", nullptr, nullptr /* ui_bitmap_frame */, 0x100, -1, 136, 131),
    Static("Bool Splitter", nullptr, nullptr /* ui_bool_splitter */, 0x100, -1, 137, 131),
    Static("Bools to List", nullptr, nullptr /* ui_bools_to_enum */, 0x100, -1, 133, 131),
    Static("List To Bools", nullptr, nullptr /* ui_enum_to_bools */, 0x100, -1, 130, 131),
    Record(kUiFloatScaler),
    Static("Float To Bool", nullptr, nullptr /* ui_float_to_bool */, 0x100, -1, 132, 131),
    Static("Increment", nullptr, nullptr /* ui_incrementor */, 0x100, -1, 32837, 32829),
    Static("Increment2", nullptr, nullptr /* ui_incrementor2 */, 0x100, -1, 191, 131),
    Static("Int to List", nullptr, nullptr /* ui_int_to_list */, 0x100, -1, 135, 131),
    Record(kPatchMemListIn_B),
    Static("Patch Parameter - Level Out", nullptr /* ug_param_float_out */, nullptr /* ui_param_float_out */, 0x100, -1, 32833, 32829),
    Record(kPatchMemFloatOut),
    Record(kPatchMemFloatOutB),
    Static("Spring", nullptr, nullptr /* ui_spring */, 0x100, -1, 32835, 131),
    Static("System Command2", nullptr, nullptr /* ui_system_command */, 0x100, -1, 134, 131),
    Static("Text To Float", nullptr, nullptr /* ui_text_to_float */, 0x100, -1, 32841, 131),
};
// Nine of the 100 entries are records and 91 are static. The count catches an entry lost or added
// by accident, so it is changed together with the list.
static_assert(std::size(kCatalogue) == 100);

}  // namespace

// Points into static storage, so the caller must not free it. The array has no end marker, and a
// blank id cannot serve as one because rows 0 and 10 are blank, so a walk needs
// GetBuiltInModuleCount.
const BuiltInModuleEntry* GetBuiltInModuleTable() { return kBuiltInTable; }

int GetBuiltInModuleCount() { return int(std::size(kBuiltInTable)); }

void InstallModuleHooks() {
    // The engine, document and hosting libraries install their hooks here
    // (SetDspPlugDescriber, SetDefaultDocumentFactory,
    // SetDefaultGuiDocumentFactory, SetPluginModuleHooks).
}

// Factories that a lookup is to supply must be available before this call, since an entry is
// looked up once, just before it is registered. The built-in table is not touched here.
void RegisterCatalogue(ModuleDatabase& database) {
    for (const CatalogueEntry& e : kCatalogue) {
        if (e.record) {
            // A copy is needed because the catalogue is constant and the lookup gets writable
            // addresses of the two factories. The copied pins pointer still leads to the static
            // pin array after this copy is gone.
            ModuleRecord record = *e.record;
            LookUpModuleFactories(record.id, &record.documentFactory, &record.dspFactory);
            database.RegisterModuleRecord(record);
        } else {
            // Writable slots for the lookup, as with the record copy. For MIDI Automator the
            // document slot starts null, which is the state in which
            // LookUpMidiAutomatorDocumentFactory puts in CMidiAutomator::Create.
            DocumentFactory documentFactory = e.documentFactory;
            DspFactory dspFactory = e.dspFactory;
            // Has to run before the Module_Info is built, because the constructor is given what
            // these locals hold at that moment.
            LookUpModuleFactories(e.id, &documentFactory, &dspFactory);
            // The new Module_Info is passed as a unique_ptr, so ownership goes with the call. A
            // document factory still null here stands for the default one, a substitution that
            // record entries do not get.
            database.RegisterModule(std::make_unique<Module_Info>(e.id, "", e.nameStringId, e.groupStringId,
                                                                  documentFactory, dspFactory, e.flags, "",
                                                                  e.legacyNumber));
        }
    }
}
