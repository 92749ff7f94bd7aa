// Writes the demo plug-in's patch document: the oscillator patch (a 440 Hz
// saw on one output) under the effect name "Demo" and the unique id "WQdm".
// It does not answer notes, so the host is told it is an effect (flag word
// 0), not an instrument.
//
//     make_demo_patch <output file>
#include "tests/support/plugin_patches.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_demo_patch <output file>\n", stderr);
        return 2;
    }
    pluginpatches::PatchOptions options;
    options.title = "Demo";
    options.uniqueId = "WQdm";
    options.flagWord = 0;
    const std::vector<uint8_t> bytes = pluginpatches::OscillatorPatch(options, 1);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_demo_patch: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
