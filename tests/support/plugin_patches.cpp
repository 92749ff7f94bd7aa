/*
 * Builds test documents as byte vectors by driving a PatchBuilder: a patch function constructs one
 * from the options, adds modules, controls and boundary plugs, wires them, and returns what Write
 * gives. Plug pointers are the currency between steps, so both ends of a wire must exist before
 * Wire, which takes the source first and the destination second. Helpers such as AddMidiToCv
 * return their plugs in a vector indexed by plug number, while AddOscillator hands back extra
 * plugs through pointer arguments. Patch parameters are stored twice, as a module's "Value" plug
 * and as a record in the patch manager that points to that plug.
 */
#include "tests/support/plugin_patches.h"

#include "tests/support/doc_writer_controls.h"
#include "tests/support/patch_builder.h"

#include <algorithm>

namespace pluginpatches {

using namespace build;

// A row has to agree with the catalogue in number, name, direction and datatype, so a builder that
// starts using another plug of these types needs a row here too. The plugs of "Slider", "Text
// Entry", "List Entry" and "Wave Player" have no rows.
std::vector<PinUse> PinsUsed() {
    return {
        {"Container", kContainerSpare, "Spare", kBoundary, kAudio},
        {"Container", kContainerPolyphony, "Polyphony", kParameter, kEnum},
        {"Container", kContainerMidiAutomation, "MIDI Automation", kParameter, kBool},
        {"Container", kContainerShowControls, "Show Controls", kParameter, kEnum},
        {"IO Mod", kIoSpare, "Spare", kBoundary, kAudio},
        {"Oscillator", kOscPitch, "Pitch", kIn, kAudio},
        {"Oscillator", kOscPulseWidth, "Pulse Width", kIn, kAudio},
        {"Oscillator", kOscWaveform, "Waveform", kIn, kEnum},
        {"Oscillator", kOscAudioOut, "Audio Out", kOut, kAudio},
        {"Oscillator", kOscSync, "Sync", kIn, kAudio},
        {"Oscillator", kOscPhaseMod, "Phase Mod", kIn, kAudio},
        {"Oscillator", kOscFreqScale, "Freq Scale", kParameter, kEnum},
        {"Oscillator", kOscPmDepth, "PM Depth", kIn, kAudio},
        {"Oscillator", kOscSmoothPeaks, "Smooth Peaks (Gibbs Effect)", kParameter, kBool},
        {"Oscillator", kOscSyncXFade, "Sync X-Fade (Anti Alias)", kParameter, kBool},
        {"Feedback Delay", kDelayAudioIn, "Audio In", kIn, kAudio},
        {"Feedback Delay", kDelayAudioOut, "Audio Out", kOut, kAudio},
        {"Feedback Delay", kDelayTimeOut, "Delay Time Out", kOut, kAudio},
        {"Float Adder", kAdderOut, "Out", kOut, kAudio},
        {"Float Adder", kAdderIn, "In", kIn, kAudio},
        {"PatchMemFloatIn", kParamValue, "Value", kIn, kFloat},
        {"PatchMemFloatIn", kParamMin, "Min Value", kIn, kFloat},
        {"PatchMemFloatIn", kParamMax, "Max Value", kIn, kFloat},
        {"PatchMemFloatIn", kParamValueOut, "Value Out", kOut, kFloat},
        {"FloatToVolts", kToVoltsSmoothing, "Smoothing", kIn, kEnum},
        {"FloatToVolts", kToVoltsIn, "Float In", kIn, kFloat},
        {"FloatToVolts", kToVoltsOut, "Volts Out", kOut, kAudio},
        {"Midi to CV", kCvMidiIn, "MIDI In", kIn, kMidi},
        {"Midi to CV", kCvChannel, "Channel", kIn, kEnum},
        {"Midi to CV", kCvBendRange, "Bend Range", kIn, kEnum},
        {"Midi to CV", kCvGate, "Gate", kOut, kAudio},
        {"Midi to CV", kCvPitch, "Pitch", kOut, kAudio},
        {"Midi to CV", kCvVelocity, "Velocity", kOut, kAudio},
        {"Midi to CV", kCvAftertouch, "Aftertouch", kOut, kAudio},
        {"Midi to CV", kCvMonoMode, "Mono Mode", kIn, kEnum},
        {"Midi to CV", kCvRetrigger, "Retrigger", kIn, kEnum},
        {"Midi to CV", kCvPortamento, "Portamento Time", kIn, kAudio},
        {"Midi to CV", kCvPriority, "Mono Note Priority", kIn, kEnum},
        {"ADSR", kAdsrGate, "Gate", kIn, kAudio},
        {"ADSR", kAdsrAttack, "Attack", kIn, kAudio},
        {"ADSR", kAdsrDecay, "Decay", kIn, kAudio},
        {"ADSR", kAdsrSustain, "Sustain", kIn, kAudio},
        {"ADSR", kAdsrRelease, "Release", kIn, kAudio},
        {"ADSR", kAdsrLevel, "Overall Level", kIn, kAudio},
        {"ADSR", kAdsrOut, "Signal Out", kOut, kAudio},
        {"Moog Filter", kMoogSignal, "Signal", kIn, kAudio},
        {"Moog Filter", kMoogPitch, "Pitch", kIn, kAudio},
        {"Moog Filter", kMoogResonance, "Resonance", kIn, kAudio},
        {"Moog Filter", kMoogOutput, "Output", kOut, kAudio},
        {"Moog Filter", kMoogMode, "Mode", kIn, kEnum},
        {"Moog Filter", kMoogBoostCut, "Boost/Cut", kIn, kAudio},
        {"Moog Filter", kMoogFreqScale, "Freq Scale", kParameter, kEnum},
        {"SV Filter", kSvSignal, "Signal", kIn, kAudio},
        {"SV Filter", kSvPitch, "Pitch", kIn, kAudio},
        {"SV Filter", kSvResonance, "Resonance", kIn, kAudio},
        {"SV Filter", kSvLowPass, "Low Pass", kOut, kAudio},
        {"SV Filter", kSvHiPass, "Hi Pass", kOut, kAudio},
        {"SV Filter", kSvBandPass, "Band Pass", kOut, kAudio},
        {"SV Filter", kSvBandReject, "Band Reject", kOut, kAudio},
        {"SV Filter", kSvFreqScale, "Freq Scale", kParameter, kEnum},
        {"VCA", kVcaSignal, "Signal", kIn, kAudio},
        {"VCA", kVcaVolume, "Volume", kIn, kAudio},
        {"VCA", kVcaOutput, "Output", kOut, kAudio},
        {"VCA", kVcaCurve, "Response Curve", kIn, kEnum},
        {"MIDI Automator", kAutomatorChannel, "Channel", kIn, kEnum},
        {"MIDI Automator", kAutomatorMidiIn, "MIDI In", kIn, kMidi},
        {"MIDI Automator", kAutomatorMidiOut, "MIDI Out", kOut, kMidi},
        {"MIDI Automator", kAutomatorSendAll, "Send All On Patch Change", kParameter, kBool},
    };
}

// One oscillator plug is the source of all the boundary outputs, so asking for 3 gives "Out 1" to
// "Out 3" from a single module and not three oscillators.
std::vector<uint8_t> OscillatorPatch(const PatchOptions& options, int32_t outputs) {
    PatchBuilder patch(options);
    WPlug* out = patch.AddOscillator();
    // The lower bound keeps the oscillator connected when outputs is 0 or negative: the loop then
    // still runs once and makes "Out 1". The cast gives std::max two arguments of one type.
    for (int32_t i = 0; i < std::max(outputs, int32_t(1)); ++i)
        patch.AddOutput(out, "Out " + std::to_string(i + 1), kAudio);
    return patch.Write();
}

// The oscillator has its own path to "Out 1" and no wire to the adders, so the loop is the only
// thing that sets this document apart from a plain oscillator patch.
std::vector<uint8_t> FeedbackLoopPatch(const PatchOptions& options) {
    PatchBuilder patch(options);
    patch.AddOutput(patch.AddOscillator(), "Out 1", kAudio);
    WModule* a = patch.AddModule("Float Adder", "Loop A");
    WModule* b = patch.AddModule("Float Adder", "Loop B");
    // The four plugs are made before any wire because the loop needs both ends of both adders: A's
    // output goes to B's input, then B's output closes the circle at A's input.
    WPlug* aOut = patch.AddPlug(a, kAdderOut, "0");
    WPlug* aIn = patch.AddPlug(a, kAdderIn, "0");
    WPlug* bOut = patch.AddPlug(b, kAdderOut, "0");
    WPlug* bIn = patch.AddPlug(b, kAdderIn, "0");
    patch.Wire(aOut, bIn);
    patch.Wire(bOut, aIn);
    return patch.Write();
}

std::vector<uint8_t> DelayTimePatch(const PatchOptions& options) {
    PatchBuilder patch(options);
    WModule* delay = patch.AddModule("Feedback Delay", "Delay", "CFeedbackDelay");
    patch.AddPlug(delay, kDelayAudioIn, "0");
    patch.AddPlug(delay, kDelayAudioOut, "5");
    // Only this plug is kept, since it alone is wired. The two audio plugs are still written so
    // that the module has its full set.
    WPlug* time = patch.AddPlug(delay, kDelayTimeOut, "5");
    patch.AddOutput(time, "Delay Time", kAudio);
    return patch.Write();
}

std::vector<uint8_t> MidiThroughPatch(const PatchOptions& options) {
    PatchBuilder patch(options);
    // AddInput returns the plug on the inner side of the boundary, which acts as a source there.
    // It can therefore be passed straight to AddOutput with no module in between.
    WPlug* in = patch.AddInput("MIDI In", kMidi);
    patch.AddOutput(in, "MIDI Out", kMidi);
    return patch.Write();
}


// Control runs from the MIDI input to the note voltages and the automator, then to the oscillator,
// then to the cutoff parameter. AddFilteredVoice comes last because it needs the oscillator output
// and the cutoff volts as finished plugs.
std::vector<uint8_t> SynthPatch(const PatchOptions& options, const SynthSettings& synth) {
    PatchBuilder patch(options);
    WPlug* midi = patch.AddInput("MIDI In", kMidi);
    const std::vector<WPlug*> cv = AddMidiToCv(patch, midi);

    // Controllers from the host's MIDI reach the patch parameters.
    AddMidiAutomator(patch, midi);

    // AddOscillator fills this in through the pointer, so it may be wired only after that call.
    WPlug* oscPitch = nullptr;
    WPlug* oscOut = patch.AddOscillator(&oscPitch);
    patch.Wire(cv[kCvPitch], oscPitch);

    // The cutoff: a patch parameter as volts, plus the filter envelope.
    WModule* cutoff = patch.AddModule("PatchMemFloatIn", "Cutoff", kParamFloatInClass);
    // MakeFeaturePlug does not attach its plug to a module, so it is pushed onto the list by hand;
    // plugs from AddPlug need no such step. The pointer is kept because the parameter record below
    // must refer to this same plug.
    WPlug* value = patch.MakeFeaturePlug(kParamValue, "Value", kFloat, NumberText(synth.cutoff));
    cutoff->m.plugs.push_back(value);
    cutoff->m.plugs.push_back(patch.MakeFeaturePlug(kParamMin, "Min Value", kFloat, "0"));
    cutoff->m.plugs.push_back(patch.MakeFeaturePlug(kParamMax, "Max Value", kFloat, "10"));
    WPlug* valueOut = patch.AddPlug(cutoff, kParamValueOut, "0");
    PatchParameterFields parameter;
    parameter.handle = 0;
    // This ties the parameter to the module. It must be the very plug that was pushed onto the
    // "Cutoff" module, not another one with equal contents.
    parameter.plugRecord = value;
    parameter.name = "Cutoff";
    // The controller number is merged into the low bits: 74 is 0x4A, so the id becomes 0x200004A.
    // A negative controller skips the line and leaves the field at its default, since OR with -1
    // would give -1 whatever the other operand.
    if (synth.cutoffController >= 0) parameter.midiAutomationId = 0x2000000 | synth.cutoffController;
    parameter.values.typeId = kFloat;
    // One value is stored for each of the kStoredPrograms slots, whatever programCount says. They
    // are all equal, and equal to the "Value" text above, so a program change leaves the cutoff
    // where it was saved.
    for (int32_t p = 0; p < kStoredPrograms; ++p) parameter.values.numbers.push_back(synth.cutoff);
    patch.Manager()->m.parameters.push_back(parameter);

    WModule* toVolts = patch.AddModule("FloatToVolts", "Cutoff Volts");
    patch.AddPlug(toVolts, kToVoltsSmoothing, "2");
    WPlug* toVoltsIn = patch.AddPlug(toVolts, kToVoltsIn, "0");
    WPlug* toVoltsOut = patch.AddPlug(toVolts, kToVoltsOut, "0");
    // The parameter is a float and the filter's pitch is an audio plug, so the value passes
    // through this converter before it joins the voice.
    patch.Wire(valueOut, toVoltsIn);

    AddFilteredVoice(patch, cv, synth, oscOut, toVoltsOut);
    return patch.Write();
}

// The voice has no envelope: the gate itself is the volume, so the edges of a note in the output
// follow the gate directly.
std::vector<uint8_t> NoteProbePatch(const PatchOptions& options) {
    PatchBuilder patch(options);
    WPlug* midi = patch.AddInput("MIDI In", kMidi);
    const std::vector<WPlug*> cv = AddMidiToCv(patch, midi);
    WPlug* oscPitch = nullptr;
    WPlug* oscOut = patch.AddOscillator(&oscPitch);
    patch.Wire(cv[kCvPitch], oscPitch);
    const std::vector<WPlug*> vca = AddVca(patch, 2);  // linear: the gate's 10 V is unity gain
    patch.Wire(oscOut, vca[kVcaSignal]);
    patch.Wire(cv[kCvGate], vca[kVcaVolume]);
    patch.AddOutput(vca[kVcaOutput], "Out", kAudio);
    return patch.Write();
}

std::vector<uint8_t> FilterPatch(const PatchOptions& options, const FilterSettings& filter) {
    PatchBuilder patch(options);
    WPlug* oscOut = patch.AddOscillator();
    // The type id serves as the module's title too, so a test finds the filter under the name it
    // asked for.
    WModule* module = patch.AddModule(filter.typeId.c_str(), filter.typeId);
    WPlug* signal = nullptr;
    WPlug* out = nullptr;
    // The two filters number their plugs differently, so each branch adds its own set and leaves
    // `signal` and `out` pointing at the matching ends. Any type id other than "SV Filter" takes
    // the Moog numbers, so a third filter type needs a branch of its own.
    if (filter.typeId == "SV Filter") {
        signal = patch.AddPlug(module, kSvSignal, "0");
        patch.AddPlug(module, kSvPitch, filter.pitchText);
        patch.AddPlug(module, kSvResonance, filter.resonanceText);
        out = patch.AddPlug(module, kSvLowPass, "0");
        // These outputs are written but not wired; the document listens to the low pass alone.
        for (int16_t pin : {kSvHiPass, kSvBandPass, kSvBandReject}) patch.AddPlug(module, pin, "0");
        patch.AddPlug(module, kSvFreqScale, filter.freqScaleText);
    } else {
        signal = patch.AddPlug(module, kMoogSignal, "0");
        patch.AddPlug(module, kMoogPitch, filter.pitchText);
        patch.AddPlug(module, kMoogResonance, filter.resonanceText);
        out = patch.AddPlug(module, kMoogOutput, "0");
        patch.AddPlug(module, kMoogMode, "0");
        patch.AddPlug(module, kMoogBoostCut, "0");
        patch.AddPlug(module, kMoogFreqScale, filter.freqScaleText);
    }
    patch.Wire(oscOut, signal);
    patch.AddOutput(out, "Out", kAudio);
    return patch.Write();
}

std::vector<uint8_t> SyncPatch(const PatchOptions& options, const std::string& syncPitchText) {
    PatchBuilder patch(options);
    WPlug* sync = nullptr;
    // The null argument skips the pitch plug, which is not needed here; the second pointer
    // receives the "Sync" plug that the other oscillator will drive. This audible oscillator keeps
    // the pitch and waveform of the options.
    patch.AddOutput(patch.AddOscillator(nullptr, &sync), "Out", kAudio);
    // The sync source: the same plugs with its own pitch, a sine.
    WModule* osc = patch.AddModule("Oscillator", "Sync Source");
    patch.AddPlug(osc, kOscPitch, syncPitchText);
    patch.AddPlug(osc, kOscPulseWidth, "5");
    patch.AddPlug(osc, kOscWaveform, "0");
    WPlug* out = patch.AddPlug(osc, kOscAudioOut, "0");
    // The first pair spells out its type so that the list's element type can be deduced; the later
    // braces convert to it. The source's own "Sync" plug stays at "0" with no wire, so the syncing
    // goes one way.
    for (auto [pin, text] : {std::pair<int16_t, const char*>{kOscSync, "0"}, {kOscPhaseMod, "0"}, {kOscFreqScale, "0"},
                             {kOscPmDepth, "5"}, {kOscSmoothPeaks, "1"}, {kOscSyncXFade, "1"}})
        patch.AddPlug(osc, pin, text);
    patch.Wire(out, sync);
    return patch.Write();
}

// The envelope goes to the output directly, with no oscillator or amplifier, so a test reads its
// shape as sample values.
std::vector<uint8_t> EnvelopePatch(const PatchOptions& options, const AdsrSettings& envelope) {
    PatchBuilder patch(options);
    WPlug* midi = patch.AddInput("MIDI In", kMidi);
    const std::vector<WPlug*> cv = AddMidiToCv(patch, midi);
    const std::vector<WPlug*> env = AddAdsr(patch, "ADSR", envelope);
    patch.Wire(cv[kCvGate], env[kAdsrGate]);
    patch.AddOutput(env[kAdsrOut], "Out", kAudio);
    return patch.Write();
}

// Parameter 2 in program 5 gives 0.3 + 0.005 = 0.305. Parameter 8 reaches the cap at program 100,
// and from parameter 9 on the value is 1 in every program, so such parameters cannot show which
// program is active. Values can also coincide: parameter 0 in program 100 and parameter 1 in
// program 0 are both 0.2.
double ParameterValue(int32_t parameter, int32_t program) {
    return std::min(1.0, 0.1 * (parameter + 1) + 0.001 * program);
}

std::vector<uint8_t> ParameterPatch(const PatchOptions& options, const std::vector<std::string>& names,
                                    const std::vector<std::string>& privateNames) {
    PatchBuilder patch(options);
    patch.AddOutput(patch.AddOscillator(), "Out 1", kAudio);
    WPatchManager* manager = patch.Manager();
    // Public and private names are joined into one list so that a single index serves as handle,
    // as argument of ParameterValue and as the test for privacy.
    std::vector<std::string> all = names;
    all.insert(all.end(), privateNames.begin(), privateNames.end());
    for (size_t i = 0; i < all.size(); ++i) {
        const auto handle = int32_t(i);
        WModule* module = patch.AddModule("PatchMemFloatIn", all[i], kParamFloatInClass);
        // The saved text is the program 0 value, matching the first number stored below. The
        // module gets this one plug and no wires: the parameters exist to be read and set, not to
        // be heard.
        WPlug* value = patch.MakeFeaturePlug(kParamValue, "Value", kFloat, NumberText(ParameterValue(handle, 0)));
        module->m.plugs.push_back(value);

        PatchParameterFields parameter;
        parameter.handle = handle;
        parameter.plugRecord = value;
        parameter.name = all[i];
        // With two public names and one private name, handles 0 and 1 are public and handle 2 is
        // private.
        parameter.isPrivate = i >= names.size();
        parameter.values.typeId = kFloat;
        for (int32_t p = 0; p < kStoredPrograms; ++p) parameter.values.numbers.push_back(ParameterValue(handle, p));
        manager->m.parameters.push_back(parameter);
    }
    return patch.Write();
}

// Every pass adds a separate chain of parameter, converter and boundary output, so a value on one
// output can come from one parameter only. A count of 0 or less gives a document without outputs.
std::vector<uint8_t> LevelPatch(const PatchOptions& options, int32_t count) {
    PatchBuilder patch(options);
    WPatchManager* manager = patch.Manager();
    for (int32_t i = 0; i < count; ++i) {
        std::string number = std::to_string(i + 1);
        // Pads to three digits: "7" becomes "007" and "12" becomes "012". The inner minimum keeps
        // the unsigned subtraction from wrapping: "1000" gets 3 - 3 = 0 zeros and stays as it is.
        number.insert(0, 3 - std::min<size_t>(number.size(), 3), '0');
        const std::string name = "Level " + number;
        WModule* module = patch.AddModule("PatchMemFloatIn", name, kParamFloatInClass);
        WPlug* value = patch.MakeFeaturePlug(kParamValue, "Value", kFloat, "0");
        module->m.plugs.push_back(value);
        module->m.plugs.push_back(patch.MakeFeaturePlug(kParamMin, "Min Value", kFloat, "0"));
        module->m.plugs.push_back(patch.MakeFeaturePlug(kParamMax, "Max Value", kFloat, "10"));
        WPlug* valueOut = patch.AddPlug(module, kParamValueOut, "0");
        PatchParameterFields parameter;
        parameter.handle = i;
        parameter.plugRecord = value;
        parameter.name = name;
        parameter.values.typeId = kFloat;
        parameter.values.numbers.assign(size_t(kStoredPrograms), 0.0);
        manager->m.parameters.push_back(parameter);

        WModule* toVolts = patch.AddModule("FloatToVolts", name + " Volts");
        // The "0" here differs from the "2" in SynthPatch: the output has to take a new value at
        // once for tests to compare samples exactly.
        patch.AddPlug(toVolts, kToVoltsSmoothing, "0");
        WPlug* toVoltsIn = patch.AddPlug(toVolts, kToVoltsIn, "0");
        WPlug* toVoltsOut = patch.AddPlug(toVolts, kToVoltsOut, "0");
        patch.Wire(valueOut, toVoltsIn);
        patch.AddOutput(toVoltsOut, "Out " + number, kAudio);
    }
    return patch.Write();
}

namespace {

// The control's plugs with these value texts, numbered in order; the one
// numbered `wanted`.
WPlug* AddControlPlugs(PatchBuilder& patch, WControl* control, const std::vector<std::string>& texts, size_t wanted) {
    // Stays null when `wanted` is not below the number of texts, so callers must pass a plug
    // number that the list covers.
    WPlug* found = nullptr;
    for (size_t k = 0; k < texts.size(); ++k) {
        WPlug* plug = patch.arena().Make<WPlug>(PlugKind::Plug2);
        // A text's position is its plug number. An entry inserted or dropped in a caller's list
        // shifts the meaning of those after it.
        plug->f.descriptorIndex = static_cast<int16_t>(k);
        plug->f.valueText = texts[k];
        control->m.plugs.push_back(plug);
        if (k == wanted) found = plug;
    }
    return found;
}

}  // namespace

std::vector<uint8_t> ControlPatch(const PatchOptions& options, const std::string& title,
                                  const std::vector<double>& programValues, const std::string& ignoreProgramChange) {
    PatchBuilder patch(options);
    // Made with the default class, unlike SliderPatch, which names "Ctl_Slider" for the same
    // module type. The arena only creates the control; AddChild below puts it into the patch.
    WControl* control = patch.arena().Make<WControl>();
    control->m.docOb = Typed("Slider");
    control->m.title = title;
    control->c.floats = programValues;
    control->c.panelRect = RECT{10, 10, 60, 90};
    WPlug* out = AddControlPlugs(patch, control, SliderPlugTexts(ignoreProgramChange), size_t(kSliderSignalOut));
    patch.AddChild(control);
    patch.AddOutput(out, "Out", kAudio);
    return patch.Write();
}

// ---- Text Entry ----

std::vector<uint8_t> TextEntryPatch(const PatchOptions& options, const std::string& title,
                                    const std::vector<std::string>& programTexts, bool wavePlayer) {
    // Plug numbers of the two types used here. kTextOut must stay in step with `texts` below,
    // where position 6 is the empty text.
    constexpr int16_t kTextOut = 6;
    constexpr int16_t kWaveFileName = 4;
    PatchBuilder patch(options);
    patch.AddOutput(patch.AddOscillator(), "Out", kAudio);
    WControl* entry = patch.arena().Make<WControl>("Ctl_Text");
    entry->m.docOb = Typed("Text Entry");
    entry->m.title = title;
    // Goes with the per-program texts filled in next; ListEntryPatch sets 0 and fills integers
    // instead.
    entry->c.datatype = 1;
    entry->c.texts = programTexts;
    entry->c.panelRect = RECT{10, 10, 110, 40};
    // "Channel" .. "MIDI NRPN", "Text Out", "Show Title On Panel".
    const std::vector<std::string> texts = {"-1", "0", "0", "-1", "0", "0", "", "1"};
    WPlug* out = nullptr;
    for (size_t k = 0; k < texts.size(); ++k) {
        WPlug* plug = patch.arena().Make<WPlug>(PlugKind::Plug2);
        plug->f.descriptorIndex = static_cast<int16_t>(k);
        plug->f.valueText = texts[k];
        entry->m.plugs.push_back(plug);
        if (static_cast<int16_t>(k) == kTextOut) out = plug;
    }
    patch.AddChild(entry);
    // The oscillator is the document's output either way. Without the player, the entry's text
    // plug has no wire.
    if (wavePlayer) {
        WModule* player = patch.AddModule("Wave Player", "Loop");
        // The file name plug also stores the first program's text, so the saved value agrees with
        // what the wire delivers in program 0. The test for an empty list is needed because
        // indexing it would be undefined.
        patch.Wire(out, patch.AddPlug(player, kWaveFileName, programTexts.empty() ? "" : programTexts[0]));
    }
    return patch.Write();
}

// ---- List Entry ----

std::vector<uint8_t> ListEntryPatch(const PatchOptions& options, const std::string& appearance, int32_t waveform) {
    // The options are copied because AddOscillator takes its waveform text from them. For waveform
    // 3, the oscillator's plug, the list's "Choice" plug and the stored program values then all
    // say 3.
    PatchOptions o = options;
    o.waveformText = std::to_string(waveform);
    PatchBuilder patch(o);
    WPlug* shape = nullptr;
    // The third pointer receives the "Waveform" plug, which the list's choice drives at the end.
    patch.AddOutput(patch.AddOscillator(nullptr, nullptr, &shape), "Out", kAudio);
    WControl* list = patch.arena().Make<WControl>("Ctl_Combo");
    list->m.docOb = Typed("List Entry");
    list->m.title = "Waveform";
    list->c.datatype = 0;
    list->c.ints.assign(kStoredPrograms, waveform);
    list->c.panelRect = RECT{10, 10, 130, 150};
    // "Channel", "MIDI In", "MIDI Out", "MIDI Controller ID", "Ignore
    // Program Change", "MIDI NRPN", "Choice", "Appearance", "Show Title On
    // Panel".
    const std::vector<std::string> texts = {"-1", "0", "0", "-1", "0", "0", o.waveformText, appearance, "1"};
    // Position of o.waveformText in the list above, and so the number of the plug that is wired.
    constexpr size_t kChoice = 6;
    WPlug* choice = AddControlPlugs(patch, list, texts, kChoice);
    patch.AddChild(list);
    patch.Wire(choice, shape);
    return patch.Write();
}

// ---- Slider ----

std::vector<uint8_t> SliderPatch(const PatchOptions& options, const std::vector<SliderSpec>& sliders) {
    // Sliders are added in list order, and their position among the children follows from it.
    PatchBuilder patch(options);
    WPlug* first = nullptr;
    for (const SliderSpec& slider : sliders) {
        auto* control = patch.arena().Make<WControl>("Ctl_Slider");
        control->m.docOb = Typed("Slider");
        control->m.title = slider.title;
        control->c.floats = slider.programValues;
        control->c.panelRect = RECT{slider.left, slider.top, slider.right, slider.bottom};
        std::vector<std::string> texts = SliderPlugTexts(slider.ignoreProgramChange);
        // The common slider texts are built first, then four are replaced by position.
        // SliderPlugTexts must therefore return at least 11 entries, and its order must keep these
        // four at 7 to 10.
        texts[7] = slider.lo;
        texts[8] = slider.hi;
        texts[9] = slider.appearance;
        texts[10] = slider.showReadout;
        for (size_t k = 0; k < texts.size(); ++k) {
            WPlug* plug = patch.AddPlug(control, static_cast<int16_t>(k), texts[k]);
            // The null test keeps the first slider's output; without it the last slider would win.
            // Later sliders stay on the panel without a wire.
            if (static_cast<int16_t>(k) == kSliderSignalOut && first == nullptr) first = plug;
        }
        patch.AddChild(control);
    }
    // An empty slider list leaves this null, and the document is then written without a boundary
    // output.
    if (first != nullptr) patch.AddOutput(first, "Out", kAudio);
    return patch.Write();
}

}  // namespace pluginpatches
