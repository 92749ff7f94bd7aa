/*
 * Builds a patch whose panel shows a set of control types, wired so that many of them act on the
 * sound or on an indicator. One table gives each control's title, type, appearance and rectangle;
 * the patch builder walks it, adds each control with its plug texts and stored values, and keeps
 * the records by title. The wiring then looks the controls up by those titles, so a title changed
 * in the table must change there too, and for a slider also in the value map.
 */
#include "tests/support/control_patches.h"

#include "tests/support/indicator_patches.h"
#include "tests/support/patch_builder.h"

#include <map>

namespace pluginpatches {

using namespace build;

namespace {

// The standard control plugs' texts: any channel, no controller, one value
// per program.
const std::vector<std::string> kControlPlugs = {"-1", "0", "0", "-1", "0", "0"};

// The six shared texts come first, so a control's own texts start at index 6. A slider passes six
// and ends with twelve, its appearance at index 9; a list entry passes three, its appearance at
// index 7.
std::vector<std::string> ControlPlugs(std::initializer_list<std::string> own) {
    std::vector<std::string> texts = kControlPlugs;
    texts.insert(texts.end(), own);
    return texts;
}

// The value of each control in every program, by title.
const std::map<std::string, double> kValues = {
    {"Pitch", 5.0}, {"Resonance", 0.0}, {"Cutoff", 8.0}, {"Width", 5.0}, {"Volume", 8.0}, {"Flash", 0.0},
};

}  // namespace

// Rectangles are left, top, right, bottom. Titles must be unique because they become map keys, and
// the appearance is empty for the types that do not use it.
std::vector<ControlPlace> EveryControlPlaces() {
    return {
        {"Pitch", "Slider", "3", RECT{8, 8, 60, 100}},
        {"Resonance", "Slider", "7", RECT{72, 8, 120, 100}},
        {"Cutoff", "Slider", "1", RECT{150, 8, 198, 130}},
        {"Width", "Slider", "2", RECT{212, 8, 320, 70}},
        {"Volume", "Slider", "0", RECT{340, 8, 430, 70}},
        {"Waveform", "List Entry", "0", RECT{8, 140, 110, 180}},
        {"Curve", "List Entry", "2", RECT{132, 140, 250, 230}},
        {"Shape", "List Entry", "5", RECT{270, 140, 430, 250}},
        {"Flash", "Slider", "4", RECT{8, 260, 60, 330}},
        {"Lit", "LED Indicator", "", RECT{72, 260, 110, 300}},
        {"Level", "Peak Meter", "", RECT{132, 250, 170, 330}},
        {"Volts", "Volt Meter", "", RECT{184, 260, 250, 300}},
        {"Name", "Text Entry", "", RECT{270, 260, 380, 300}},
        {"Push", "Button", "", RECT{392, 260, 430, 300}},
    };
}

PatchOptions EveryControlOptions() {
    PatchOptions options;
    options.title = "Controls";
    options.uniqueId = "WQec";
    options.flagWord = 0;  // an effect
    // Leaves a margin around the table's rectangles, which reach 430 across and 330 down. A
    // control placed further out needs a larger panel.
    options.panelWidth = 440;
    options.panelHeight = 340;
    return options;
}

std::vector<uint8_t> EveryControlPatch(const PatchOptions& options) {
    PatchBuilder patch(options);
    std::map<std::string, ControlRecord> controls;
    for (const ControlPlace& place : EveryControlPlaces()) {
        // A type matched by no branch below would leave this record empty, so a new type in the
        // table needs its own branch.
        ControlRecord r{};
        if (place.typeId == "Slider") {
            r = AddControl(patch, "Slider", "Ctl_Slider", place.title, place.rect,
                           ControlPlugs({"0", "0", "10", place.appearance, "1", "1"}));
            // One copy of the value for each stored program: Cutoff holds 8.0 in all of them. A
            // slider title absent from kValues makes at() throw.
            r.control->c.floats.assign(size_t(kStoredPrograms), kValues.at(place.title));
        } else if (place.typeId == "List Entry") {
            r = AddControl(patch, "List Entry", "Ctl_Combo", place.title, place.rect,
                           ControlPlugs({"1", place.appearance, "1"}));
            // The datatype goes with the vector filled: 0 with ints here, 1 with texts for the
            // text entry. Branches that fill floats leave it as AddControl set it.
            r.control->c.datatype = 0;
            r.control->c.ints.assign(size_t(kStoredPrograms), 1);
        } else if (place.typeId == "Text Entry") {
            r = AddControl(patch, "Text Entry", "Ctl_Text", place.title, place.rect, ControlPlugs({"0", "1"}));
            r.control->c.datatype = 1;
            r.control->c.texts.assign(size_t(kStoredPrograms), "Every control");
        } else if (place.typeId == "LED Indicator") {
            r = AddControl(patch, "LED Indicator", "Ctl_LED", place.title, place.rect,
                           indicatorpatches::DefaultPlugTexts(place.typeId));
            // The indicators store a single value, where the other controls store one for each
            // program.
            r.control->c.floats = {0.0};
        } else if (place.typeId == "Peak Meter") {
            r = AddControl(patch, "Peak Meter", "Ctl_PeakMeter", place.title, place.rect,
                           indicatorpatches::DefaultPlugTexts(place.typeId));
            r.control->c.floats = {0.0};
        } else if (place.typeId == "Volt Meter") {
            std::vector<std::string> texts = indicatorpatches::DefaultPlugTexts(place.typeId);
            texts[indicatorpatches::kVoltMode] = "1";  // AC RMS
            r = AddControl(patch, "Volt Meter", "Ctl_VoltMeter", place.title, place.rect, texts);
            r.control->c.floats = {0.0};
        } else if (place.typeId == "Button") {
            // The legacy button, momentary from 0 to 10.
            r = AddControl(patch, "Button", "Ctl_PushButton", place.title, place.rect,
                           indicatorpatches::DefaultPlugTexts(place.typeId));
            r.control->c.floats.assign(size_t(kStoredPrograms), 0.0);
        }
        controls[place.title] = r;
    }
    // For sliders only, since it picks the slider's output index; list entries are wired through
    // kComboChoice instead.
    auto out = [&](const char* title) { return controls.at(title).plugs[kSliderSignalOut]; };

    // The audible chain runs oscillator, filter, amplifier, output. Pitch, Width and Waveform
    // drive this first stage.
    const std::vector<WPlug*> osc = patch.AddOscillatorPlugs();
    patch.Wire(out("Pitch"), osc[kOscPitch]);
    patch.Wire(out("Width"), osc[kOscPulseWidth]);
    patch.Wire(controls.at("Waveform").plugs[kComboChoice], osc[kOscWaveform]);

    const std::vector<WPlug*> moog = AddMoogFilter(patch, "0");
    patch.Wire(osc[kOscAudioOut], moog[kMoogSignal]);
    patch.Wire(out("Cutoff"), moog[kMoogPitch]);
    patch.Wire(out("Resonance"), moog[kMoogResonance]);

    const std::vector<WPlug*> vca = AddVca(patch, 1);
    patch.Wire(moog[kMoogOutput], vca[kVcaSignal]);
    patch.Wire(out("Volume"), vca[kVcaVolume]);
    patch.Wire(controls.at("Curve").plugs[kComboChoice], vca[kVcaCurve]);
    // The amplifier's output feeds both the patch output and the Level meter, so the meter follows
    // what is heard.
    patch.AddOutput(vca[kVcaOutput], "Out", kAudio);
    patch.Wire(vca[kVcaOutput], controls.at("Level").plugs[kMeterSignalIn]);

    // A second oscillator that never reaches the output: Shape picks its waveform and the Volts
    // meter shows its signal.
    const std::vector<WPlug*> lfo = patch.AddOscillatorPlugs("LFO");
    patch.Wire(controls.at("Shape").plugs[kComboChoice], lfo[kOscWaveform]);
    patch.Wire(lfo[kOscAudioOut], controls.at("Volts").plugs[kMeterSignalIn]);

    // Flash drives the LED directly, with no audio module between. Name and Push stay unwired and
    // are there for the panel alone.
    patch.Wire(out("Flash"), controls.at("Lit").plugs[kMeterSignalIn]);
    return patch.Write();
}

}  // namespace pluginpatches
