// The pieces the whole-patch writers (plugin_patches.cpp, demo_patch.cpp)
// build their documents from: the plug numbers of the module types they
// use, the patch under construction (PatchBuilder) and the small voices
// they share (a "Midi to CV", an "ADSR", a "VCA" with their plugs by
// number). Writers only, like the documents they make.
#pragma once

#include "tests/support/container_sketch.h"
#include "tests/support/doc_writer_container.h"
#include "tests/support/doc_writer_controls.h"
#include "tests/support/doc_writer_core.h"
#include "tests/support/doc_writer_patch.h"
#include "tests/support/plugin_document.h"
#include "tests/support/plugin_patches.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace pluginpatches::build {

using namespace docwriter;
// Plug directions and datatypes as stored.
constexpr int32_t kIn = 0, kOut = 1, kBoundary = 2, kParameter = 3;
constexpr int32_t kEnum = 0, kMidi = 2, kBool = 4, kAudio = 5, kFloat = 6;

// Plug numbers of the module types used.
constexpr int16_t kContainerSpare = 0, kContainerPolyphony = 1, kContainerMidiAutomation = 2,
                  kContainerShowControls = 3;
constexpr int16_t kIoSpare = 0;
constexpr int16_t kOscPitch = 0, kOscPulseWidth = 1, kOscWaveform = 2, kOscAudioOut = 3, kOscSync = 4,
                  kOscPhaseMod = 5, kOscFreqScale = 6, kOscPmDepth = 7, kOscSmoothPeaks = 8, kOscSyncXFade = 9;
constexpr int16_t kDelayAudioIn = 0, kDelayAudioOut = 1, kDelayTimeOut = 2;
constexpr int16_t kAdderOut = 0, kAdderIn = 1;
constexpr int16_t kParamValue = 1, kParamMin = 3, kParamMax = 4, kParamValueOut = 5;
constexpr int16_t kToVoltsSmoothing = 0, kToVoltsIn = 1, kToVoltsOut = 2;
constexpr int16_t kCvMidiIn = 0, kCvChannel = 1, kCvBendRange = 2, kCvGate = 3, kCvPitch = 4, kCvVelocity = 5,
                  kCvAftertouch = 6, kCvMonoMode = 7, kCvRetrigger = 8, kCvPortamento = 9, kCvPriority = 10;
constexpr int16_t kAdsrGate = 0, kAdsrAttack = 1, kAdsrDecay = 2, kAdsrSustain = 3, kAdsrRelease = 4,
                  kAdsrLevel = 5, kAdsrOut = 6;
constexpr int16_t kMoogSignal = 0, kMoogPitch = 1, kMoogResonance = 2, kMoogOutput = 3, kMoogMode = 4,
                  kMoogBoostCut = 5, kMoogFreqScale = 6;
constexpr int16_t kSvSignal = 0, kSvPitch = 1, kSvResonance = 2, kSvLowPass = 3, kSvHiPass = 4, kSvBandPass = 5,
                  kSvBandReject = 6, kSvFreqScale = 7;
constexpr int16_t kVcaSignal = 0, kVcaVolume = 1, kVcaOutput = 2, kVcaCurve = 3;
constexpr int16_t kAutomatorChannel = 0, kAutomatorMidiIn = 1, kAutomatorMidiOut = 2, kAutomatorSendAll = 4;

// The panel controls: "List Entry" and "Text Entry" after the
// standard control plugs ("Channel", "MIDI In", "MIDI Out", "MIDI Controller
// ID", "Ignore Program Change", "MIDI NRPN"); the meters' input comes first.
constexpr int16_t kComboChoice = 6, kTextOut = 6, kMeterSignalIn = 0;  // a slider: kSliderSignalOut

constexpr int32_t kStoredPrograms = 128;
// The document class of "PatchMemFloatIn" modules.
constexpr const char* kParamFloatInClass = "ui_param_float_in2";

// A patch under construction: the root, the main module with its IO Mod,
// and what goes into them when the document is written.
class PatchBuilder {
public:
    explicit PatchBuilder(const PatchOptions& options) : options_(options), main_(arena_, options.title) {
        root_ = arena_.Make<WContainer>();
        root_->c.m.docOb = Typed("Container");
        root_->c.m.title = "Root";
        main_.AddModule("Patch Select", "Patch Select");
    }

    // A module of the type, stored as class "CUG" unless the type's document
    // object has a class of its own.
    WModule* AddModule(const char* typeId, const std::string& title, const char* className = nullptr) {
        return main_.AddModule(typeId, title, className);
    }

    WPlug* AddPlug(WModule* module, int16_t index, const std::string& valueText) {
        return main_.AddPlug(module, index, valueText);
    }
    void AddChild(const CObject* child) { main_.AddChild(child); }

    // An "Oscillator" titled `title` with every plug at its default value
    // text, except pitch, waveform and the parameter plugs of the options;
    // its plugs by number.
    std::vector<WPlug*> AddOscillatorPlugs(const std::string& title = "Oscillator") {
        WModule* osc = AddModule("Oscillator", title);
        return {
            AddPlug(osc, kOscPitch, options_.pitchText),
            AddPlug(osc, kOscPulseWidth, "5"),
            AddPlug(osc, kOscWaveform, options_.waveformText),
            AddPlug(osc, kOscAudioOut, "0"),
            AddPlug(osc, kOscSync, "0"),
            AddPlug(osc, kOscPhaseMod, "0"),
            AddPlug(osc, kOscFreqScale, options_.freqScaleText),
            AddPlug(osc, kOscPmDepth, "5"),
            AddPlug(osc, kOscSmoothPeaks, options_.smoothPeaksText),
            AddPlug(osc, kOscSyncXFade, options_.syncXFadeText),
        };
    }
    // The same; its "Audio Out".
    WPlug* AddOscillator(WPlug** pitch = nullptr, WPlug** sync = nullptr, WPlug** waveform = nullptr) {
        const std::vector<WPlug*> plugs = AddOscillatorPlugs();
        if (pitch != nullptr) *pitch = plugs[kOscPitch];
        if (sync != nullptr) *sync = plugs[kOscSync];
        if (waveform != nullptr) *waveform = plugs[kOscWaveform];
        return plugs[kOscAudioOut];
    }

    void Wire(WPlug* from, WPlug* to) { main_.Wire(from, to); }

    // A boundary output of the main module fed by `source` inside.
    void AddOutput(WPlug* source, const std::string& name, int32_t datatype) {
        Wire(source, main_.AddBoundary(name, kIn, datatype).inside);
    }
    // A boundary input of the main module; the IO Mod plug that carries it
    // inside (a source there).
    WPlug* AddInput(const std::string& name, int32_t datatype) { return main_.AddBoundary(name, kOut, datatype).inside; }

    WPatchManager* Manager() {
        if (manager_ == nullptr) {
            PatchManagerFields fields;
            for (int32_t p = 0; p < std::clamp(options_.programCount, 1, kStoredPrograms); ++p)
                fields.names.emplace_back(p, "Prog " + std::to_string(p));
            manager_ = arena_.Make<WPatchManager>(fields);
        }
        return manager_;
    }

    WPlug* MakeFeaturePlug(int16_t index, const std::string& name, int32_t datatype, const std::string& valueText) {
        WPlug* plug = arena_.Make<WPlug>(PlugKind::Feature4);
        plug->f.descriptorIndex = index;
        plug->f.valueText = valueText;
        plug->f.name = name;
        plug->f.direction = kIn;
        plug->f.datatype = datatype;
        return plug;
    }

    std::vector<uint8_t> Write() {
        main_.Finish(Manager(), std::to_string(options_.polyphony));
        root_->c.children = {main_.container};
        return WritePluginDocument(arena_, options_, root_);
    }

    WriterArena& arena() { return arena_; }

private:
    PatchOptions options_;
    WriterArena arena_;
    WContainer* root_ = nullptr;
    ContainerSketch main_;
    WPatchManager* manager_ = nullptr;
};

// A "Midi to CV" fed by the main module's MIDI input; its plugs by number.
std::vector<WPlug*> AddMidiToCv(PatchBuilder& patch, WPlug* midi);
// An "ADSR" with its rate and level voltages; its plugs by number.
std::vector<WPlug*> AddAdsr(PatchBuilder& patch, const std::string& title, const AdsrSettings& a);
// A "VCA" with its response curve; its plugs by number.
std::vector<WPlug*> AddVca(PatchBuilder& patch, int32_t curve);
// A "MIDI Automator" fed by the main module's MIDI input: controllers reach
// the patch parameters and the controls filed under them.
void AddMidiAutomator(PatchBuilder& patch, WPlug* midi);
// A "Moog Filter" (4 pole low pass, 1 V per octave) with its resonance
// text; its plugs by number.
std::vector<WPlug*> AddMoogFilter(PatchBuilder& patch, const std::string& resonanceText);
// The rest of SynthPatch's voice after its oscillator: `osc` through a
// "Moog Filter" whose "Pitch" is `cutoff` plus a "Filter Env" "ADSR", then a
// "VCA" (exponential) whose volume is an "Amp Env" "ADSR", both envelopes on
// the gate of `cv`; the VCA's output is the main module's output "Out". The
// VCA's output.
WPlug* AddFilteredVoice(PatchBuilder& patch, const std::vector<WPlug*>& cv, const SynthSettings& synth, WPlug* osc,
                        WPlug* cutoff);

// A panel control module of the type, stored as its class, with the value
// texts of its plugs in plug order, placed at `panel` on the panel; its
// plugs by number.
struct ControlRecord {
    WControl* control;
    std::vector<WPlug*> plugs;
};
ControlRecord AddControl(PatchBuilder& patch, const char* typeId, const char* className, const std::string& title,
                         const RECT& panel, const std::vector<std::string>& plugTexts);

}  // namespace pluginpatches::build
