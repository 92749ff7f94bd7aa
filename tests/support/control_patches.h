// A patch with every kind of panel control module on its main module's
// panel, each stored as its own class, for the tests that load it, open its
// editor, draw its panel and play it.
//
// The sound: an "Oscillator" ("Pitch" from the knob "Pitch", 5 V; "Pulse
// Width" from the horizontal slider "Width", 5 V; "Waveform" from the combo
// box "Waveform", a saw) through a "Moog Filter" ("Pitch" from the vertical
// slider "Cutoff", 8 V; "Resonance" from the small knob "Resonance", 0 V)
// and a "VCA" ("Volume" from the trackbar "Volume", 8 V; "Response Curve"
// from the up/down list "Curve", linear) into the main module's one output
// "Out". Beside it:
// - a second "Oscillator" "LFO" whose "Waveform" is the rotary switch
//   "Shape" and whose "Audio Out" is watched by the volt meter "Volts"
//   (AC RMS);
// - the button "Flash" (a slider drawn as a button, 0 or 10 V) lighting the
//   LED "Lit";
// - the peak meter "Level" on the output;
// - the labeled LED stack "Channel" on the "Midi to CV" channel;
// - the text entry "Name" (unwired) and the legacy "Button" "Push".
#pragma once

#include "platform/win_types.h"
#include "tests/support/plugin_patches.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pluginpatches {

// One control of EveryControlPatch: its title, module type, appearance
// (the "Appearance" text; empty for the types without one) and rectangle.
struct ControlPlace {
    std::string title;
    std::string typeId;
    std::string appearance;
    RECT rect;
};
std::vector<ControlPlace> EveryControlPlaces();

// The options: "Controls", unique id "WQec", a 440 x 340 panel.
PatchOptions EveryControlOptions();

std::vector<uint8_t> EveryControlPatch(const PatchOptions& options = EveryControlOptions());

}  // namespace pluginpatches
