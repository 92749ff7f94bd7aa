// Whole patch documents for the plug-in's tests and for the demo plug-in:
// the bytes of a ".dat" file that the plug-in loads from beside its shared
// object.
//
// Every document has the same shape. The root container "Root" holds one
// child, the main module: a container (title PatchOptions::title) that owns
// its patch memory (it holds a "Patch Select" module, which has no DSP
// object) with the program names "Prog 0" ... "Prog <programCount - 1>".
// Signals cross the main module's boundary through its "IO Mod": each
// boundary plug of the main module is linked to one of the IO Mod's, and
// both carry the direction and datatype of their side (the IO Mod plug that
// a module inside feeds is an input, its twin on the main module an
// output). Both keep their unused "Spare" plug last. The main module's
// "Polyphony", "MIDI Automation" and "Show Controls" plugs hold the values
// a new container has.
//
// The plug-in adds "VST Output" and "VST Input" to the root when it starts
// and wires the main module's boundary plugs to them; the documents hold no
// host ports of their own.
//
// These are writers only: they name module types and plug numbers of the
// program's catalogue (PinsUsed lists them so that a test can check them
// against the module database) but use none of the loading classes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pluginpatches {

// A file the document embeds: its stored name and bytes. sizeField, when not
// -1, is written as the record's size in place of the byte count (a damaged
// record).
struct EmbeddedFileSpec {
    std::string name;
    std::vector<uint8_t> bytes;
    int64_t sizeField = -1;
};

// What the host sees of the plug-in, from the document record and the main
// module.
struct PatchOptions {
    std::string uniqueId = "WQdm";  // four characters: the plug-in's unique id
    // Bit value 1 synth, 2 stereo pins, 8 send time information.
    int32_t flagWord = 1;
    int32_t canMono = 1;
    // Programs the host sees (the patch memory always stores 128 values per
    // parameter; 1 to 128 are sensible).
    int32_t programCount = 16;
    int32_t panelWidth = 400;
    int32_t panelHeight = 300;
    std::string vendor = "Wavequill";
    std::string title = "Demo";  // the main module's title: the effect name
    // The value texts of the oscillator's "Pitch" (volts, 1 V per octave,
    // 5 V = 440 Hz) and "Waveform" (0 sine, 1 saw, 2 ramp, 3 triangle,
    // 4 pulse, 5 white noise, 6 pink noise). The defaults are the
    // oscillator's own: a 440 Hz saw.
    std::string pitchText = "5";
    std::string waveformText = "1";
    // The oscillator's parameter plugs: "Freq Scale" (0 1 V per octave, 1
    // 1 V per kHz), "Smooth Peaks (Gibbs Effect)", "Sync X-Fade (Anti Alias)".
    std::string freqScaleText = "0";
    std::string smoothPeaksText = "1";
    std::string syncXFadeText = "1";
    // The main module's "Polyphony" (voices of a note source inside it).
    int32_t polyphony = 6;
    // The document's embedded files, in list order.
    std::vector<EmbeddedFileSpec> embeddedFiles;
};

// Voltages of an "ADSR" (rates: 0 V fastest, 10 V slowest).
struct AdsrSettings {
    double attack = 0.0;
    double decay = 5.0;
    double sustain = 7.0;
    double release = 4.0;
    double level = 10.0;
};

// The voice of SynthPatch.
struct SynthSettings {
    // The patch parameter "Cutoff" in volts (the filter's "Pitch" base).
    double cutoff = 4.0;
    // The MIDI controller "Cutoff" answers to (through a "MIDI Automator" on
    // the main module's MIDI input); -1: none until learned.
    int32_t cutoffController = 74;
    double resonance = 3.0;
    AdsrSettings filterEnvelope{1.0, 5.0, 3.0, 4.0, 3.0};
    AdsrSettings ampEnvelope{0.5, 5.0, 7.0, 3.5, 8.0};
};

// One plug number these documents use, with what the catalogue should say
// of it.
struct PinUse {
    const char* typeId;
    int16_t index;
    const char* name;
    int32_t direction;  // 0 input, 1 output, 2 boundary, 3 parameter
    int32_t datatype;   // 0 enum, 1 text, 2 MIDI, 4 bool, 5 audio, 6 float
};
std::vector<PinUse> PinsUsed();

// The oscillator patch: an "Oscillator" titled "Oscillator" (every plug at
// its default value text, pitch and waveform from the options) whose "Audio
// Out" feeds each of `outputs` boundary outputs of the main module ("Out 1"
// ...; fewer than 1 counts as 1): the same signal on every host output.
std::vector<uint8_t> OscillatorPatch(const PatchOptions& options = {}, int32_t outputs = 1);

// The oscillator patch plus two "Float Adder" modules "Loop A" and "Loop B"
// feeding each other ("Out" of each to "In" of the other): a feedback path
// that the engine refuses to build.
std::vector<uint8_t> FeedbackLoopPatch(const PatchOptions& options = {});

// A "Feedback Delay" titled "Delay" whose "Delay Time Out" feeds the main
// module's one output "Delay Time" ("Audio In" unconnected): the output
// reads the engine's sub-block / sample rate x 100 on every sample.
std::vector<uint8_t> DelayTimePatch(const PatchOptions& options = {});

// A main module with one MIDI input "MIDI In" and one MIDI output "MIDI
// Out": inside, the IO Mod plug of the input is wired straight to the IO
// Mod plug of the output, so the host's MIDI passes through unchanged.
std::vector<uint8_t> MidiThroughPatch(const PatchOptions& options = {});

// The MIDI-played synthesizer: the main module's MIDI input drives a "Midi
// to CV" (one voice per note, up to PatchOptions::polyphony); its pitch
// plays an "Oscillator" (the waveform of the options, a saw by default)
// through a "Moog Filter" whose "Pitch" (cutoff) is the patch parameter
// "Cutoff" (a "PatchMemFloatIn", handle 0, through a "FloatToVolts") plus a
// "Filter Env" "ADSR", then a "VCA" whose volume is an "Amp Env" "ADSR"
// (exponential curve); both envelopes follow the note's gate. The voices
// sum into the main module's one output "Out". A "MIDI Automator" on the
// MIDI input moves "Cutoff" from its controller.
std::vector<uint8_t> SynthPatch(const PatchOptions& options = {}, const SynthSettings& synth = {});

// A probe of notes: "Midi to CV" pitch plays the oscillator, and its gate
// (10 V while a note is held) is the volume of a linear "VCA", so each note
// sounds at full level for exactly as long as it is held.
std::vector<uint8_t> NoteProbePatch(const PatchOptions& options = {});

// A filter after the oscillator: a "Moog Filter" ("Output") or an "SV
// Filter" ("Low Pass") with the value texts of its "Pitch" (cutoff),
// "Resonance" and "Freq Scale" plugs feeds the main module's one output
// "Out".
struct FilterSettings {
    std::string typeId = "Moog Filter";
    std::string pitchText = "5";
    std::string resonanceText = "0";
    std::string freqScaleText = "0";
};
std::vector<uint8_t> FilterPatch(const PatchOptions& options, const FilterSettings& filter);

// The oscillator patch whose oscillator is hard-synced by a second
// "Oscillator" ("Sync Source", a sine at the pitch text given, its "Audio
// Out" into the first one's "Sync").
std::vector<uint8_t> SyncPatch(const PatchOptions& options, const std::string& syncPitchText);

// The envelope of a note: the main module's MIDI input drives a "Midi to
// CV" whose gate is the "Gate" of an "ADSR" with the settings given; the
// envelope's "Signal Out" is the main module's one output "Out".
std::vector<uint8_t> EnvelopePatch(const PatchOptions& options, const AdsrSettings& envelope);

// The value of parameter `parameter` (0 based, public ones first, then the
// private ones) in program `program` (0 to 127) of ParameterPatch:
// 0.1 x (parameter + 1) + 0.001 x program, at most 1.
double ParameterValue(int32_t parameter, int32_t program);

// The oscillator patch plus one "PatchMemFloatIn" module per name (titled
// with the name) whose "Value" plug is a float patch parameter of that name
// in the main module's patch memory, with ParameterValue for each program
// (handles 0, 1, ... in the order given; the saved "Value" text is the
// program 0 value). The parameters of privateNames come after those of
// names and are private (the host does not see them).
std::vector<uint8_t> ParameterPatch(const PatchOptions& options, const std::vector<std::string>& names,
                                    const std::vector<std::string>& privateNames = {});

// One host output per patch parameter: "PatchMemFloatIn" modules titled
// "Level 001" ... (three digits, up to 999; range 0 to 10, each at 0 in
// every program; handles 0, 1, ...) whose "Value Out" reaches boundary
// output "Out 001" ... through a "FloatToVolts" without smoothing. Host
// parameter k (the names sort in order) therefore sounds on output k as its
// sample value (normalised x gives 10 x volts, the sample x).
std::vector<uint8_t> LevelPatch(const PatchOptions& options, int32_t count);

// A panel control: a "Slider" (stored as class "CControl") titled `title`
// whose "Signal Out" is the main module's one output "Out"; its value in
// volts per program (programs beyond the list keep 0). The output carries
// the value / 10.
std::vector<uint8_t> ControlPatch(const PatchOptions& options, const std::string& title,
                                  const std::vector<double>& programValues,
                                  const std::string& ignoreProgramChange = "0");

// A text entry: the oscillator patch plus a "Text Entry" (class "Ctl_Text")
// titled `title` at panel rectangle {10, 10, 110, 40} holding `programTexts`
// (programs beyond the list keep the empty text). With `wavePlayer` its
// "Text Out" is wired to the "File Name" of a "Wave Player" titled "Loop".
std::vector<uint8_t> TextEntryPatch(const PatchOptions& options, const std::string& title,
                                    const std::vector<std::string>& programTexts, bool wavePlayer = false);
// The oscillator patch whose oscillator's "Waveform" is driven by the
// "Choice" of a "List Entry" (class "Ctl_Combo") titled "Waveform" at panel
// rectangle {10, 10, 130, 150}, with the appearance text and, for every
// program, the stored list value `waveform` (the oscillator's own text
// too).
std::vector<uint8_t> ListEntryPatch(const PatchOptions& options, const std::string& appearance, int32_t waveform);
// The slider module as its own class ("Ctl_Slider"): the plug value texts
// that matter to it, its values per program and its panel rectangle.
struct SliderSpec {
    std::string title = "Level";
    std::string appearance = "3";  // a knob
    std::string lo = "0";
    std::string hi = "10";
    std::string showReadout = "1";
    std::string ignoreProgramChange = "0";
    std::vector<double> programValues;
    int32_t left = 10, top = 10, right = 60, bottom = 90;
};
// "Slider"s stored as class "Ctl_Slider", in the main module's order; the
// first one's "Signal Out" is the main module's one output "Out" (value /
// 10).
std::vector<uint8_t> SliderPatch(const PatchOptions& options, const std::vector<SliderSpec>& sliders);

}  // namespace pluginpatches
