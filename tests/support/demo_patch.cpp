/*
 * Builds the demo synthesizer by adding modules, panel controls and wires to one PatchBuilder,
 * then writing its bytes. The MIDI converter's plugs drive the oscillator and the filtered voice,
 * whose output also feeds the peak meter. Each control has to be added before it can be wired,
 * because AddControl returns the plugs the wires name. Writing comes last, once everything is
 * connected.
 */
#include "tests/support/demo_patch.h"

#include "tests/support/indicator_patches.h"
#include "tests/support/patch_builder.h"

#include <cstdlib>
#include <string>

namespace pluginpatches {

using namespace build;

PatchOptions DemoOptions() {
    PatchOptions options;  // "Demo", "WQdm", an instrument
    options.polyphony = 8;
    options.panelWidth = 300;
    options.panelHeight = 130;
    return options;
}

std::vector<uint8_t> DemoPatch(const PatchOptions& options, const SynthSettings& synth,
                               const DemoPanelLayout& layout) {
    PatchBuilder patch(options);
    WPlug* midi = patch.AddInput("MIDI In", kMidi);
    const std::vector<WPlug*> cv = AddMidiToCv(patch, midi);

    // Controllers from the host's MIDI reach the controls filed under them.
    AddMidiAutomator(patch, midi);

    WPanelBox2* group = patch.arena().Make<WPanelBox2>();
    group->docOb = Typed("Panel Group");
    group->title = "Demo Synth";
    group->rect = layout.group;
    patch.AddChild(group);

    // The oscillator's waveform from a list entry.
    const std::vector<WPlug*> osc = patch.AddOscillatorPlugs();
    patch.Wire(cv[kCvPitch], osc[kOscPitch]);
    const ControlRecord waveform = AddControl(patch, "List Entry", "Ctl_Combo", "Waveform", layout.waveform,
                                              {"-1", "0", "0", "-1", "0", "0", options.waveformText, "0", "1"});
    // Datatype 0 selects the ints list in WriteControlFields; values put in another list would not
    // be stored.
    waveform.control->c.datatype = 0;
    // One equal value per stored program keeps the waveform through program changes. atoi yields 0
    // for text that does not begin with a number.
    waveform.control->c.ints.assign(size_t(kStoredPrograms), std::atoi(options.waveformText.c_str()));
    patch.Wire(waveform.plugs[kComboChoice], osc[kOscWaveform]);

    // The cutoff knob, in volts, with the filter envelope on the filter's
    // pitch.
    const std::string controller = std::to_string(synth.cutoffController >= 0 ? synth.cutoffController : -1);
    // Every negative controller number becomes "-1", while 0 stays a real number and 74 gives
    // "74".
    const ControlRecord cutoff = AddControl(patch, "Slider", "Ctl_Slider", "Cutoff", layout.cutoff,
                                            {"-1", "0", "0", controller, "0", "0", "0", "0", "10", "3", "1", "1"});
    cutoff.control->c.floats.assign(size_t(kStoredPrograms), synth.cutoff);

    WPlug* out = AddFilteredVoice(patch, cv, synth, osc[kOscAudioOut], cutoff.plugs[kSliderSignalOut]);

    // The indicators: the gate's LED, the output's level.
    const ControlRecord gate = AddControl(patch, "LED Indicator", "Ctl_LED", "Gate", layout.gate,
                                          indicatorpatches::DefaultPlugTexts("LED Indicator"));
    // A single value, unlike the list and the knob, which hold one per stored program.
    gate.control->c.floats = {0.0};
    patch.Wire(cv[kCvGate], gate.plugs[kMeterSignalIn]);
    const ControlRecord level = AddControl(patch, "Peak Meter", "Ctl_PeakMeter", "Level", layout.level,
                                           indicatorpatches::DefaultPlugTexts("Peak Meter"));
    level.control->c.floats = {0.0};
    patch.Wire(out, level.plugs[kMeterSignalIn]);
    return patch.Write();
}

}  // namespace pluginpatches
