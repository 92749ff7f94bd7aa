// Writes the demo plug-in's patch document: the MIDI-played synthesizer (a
// saw through a Moog filter and an enveloped VCA, eight voices) played from
// its panel, a knob "Cutoff" (the host parameter of that name), a list of
// the oscillator's waveforms, an LED on the gate and a level meter in the
// panel group "Demo Synth", under the effect name "Demo" and the unique id
// "WQdm", marked as an instrument.
//
//     make_demo_patch <output file>
#include "tests/support/demo_patch.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_demo_patch <output file>\n", stderr);
        return 2;
    }
    const std::vector<uint8_t> bytes = pluginpatches::DemoPatch();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_demo_patch: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
