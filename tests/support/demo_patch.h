// The demo plug-in's patch: the synthesizer of SynthPatch played from the
// panel. Its main module "Demo" (unique id "WQdm", an instrument, eight
// voices) holds, inside the panel group "Demo Synth":
// - "Cutoff", a "Slider" drawn as a knob (range 0 to 10 V, 4 V in every
//   program, MIDI controller 74 through the "MIDI Automator"), whose
//   "Signal Out" is the "Moog Filter"'s "Pitch" with the filter envelope:
//   the host parameter "Cutoff";
// - "Waveform", a "List Entry" (a drop-down list) on the oscillator's
//   "Waveform", a saw in every program;
// - "Gate", an "LED Indicator" on the "Midi to CV" gate;
// - "Level", a "Peak Meter" on the voices' sum, the main module's output.
#pragma once

#include "platform/win_types.h"
#include "tests/support/plugin_patches.h"

#include <cstdint>
#include <vector>

namespace pluginpatches {

// Where the demo's panel puts things (panel coordinates); each control's
// face sizes itself from the top-left corner of its rectangle.
struct DemoPanelLayout {
    RECT group{8, 6, 292, 124};
    RECT cutoff{24, 30, 84, 110};
    RECT waveform{100, 30, 196, 70};
    RECT gate{212, 30, 242, 70};
    RECT level{252, 30, 282, 110};
};

// The options of the demo plug-in: "Demo", "WQdm", an instrument with eight
// voices, a 300 x 130 panel.
PatchOptions DemoOptions();

std::vector<uint8_t> DemoPatch(const PatchOptions& options = DemoOptions(), const SynthSettings& synth = {},
                               const DemoPanelLayout& layout = {});

}  // namespace pluginpatches
