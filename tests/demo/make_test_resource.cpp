// Writes the patch resource of the plug-in's embedded-patch test: the
// oscillator patch titled "Embedded" with the unique id "WQem", scrambled
// as the plug-in expects its embedded patch (every byte at an odd offset
// exclusive-or'ed with 0xA7).
#include "tests/support/plugin_patches.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_test_resource OUTPUT\n");
        return 2;
    }
    pluginpatches::PatchOptions options;
    options.title = "Embedded";
    options.uniqueId = "WQem";
    std::vector<uint8_t> bytes = pluginpatches::OscillatorPatch(options);
    for (size_t i = 1; i < bytes.size(); i += 2) bytes[i] ^= 0xA7;
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return out ? 0 : 1;
}
