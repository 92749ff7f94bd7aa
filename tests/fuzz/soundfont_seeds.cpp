// Seeds of the SoundFont fuzz target: small banks from the test-side
// writer (mono and stereo samples, global zones, ranges, loops, offsets).
#include "tests/modules/sample/support/sf2_writer.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

void WriteSeed(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

}  // namespace

int WriteSoundFontSeeds(const std::string& dir) {
    using namespace sf2_test;
    Bank b;
    Sample loop{"loop"};
    loop.loopStart = 8;
    loop.loopEnd = 40;
    b.AddSample(std::vector<int16_t>(64, 1000), loop);
    // The links are sample indices in the order of the AddSample calls: "loop" is 0, "R" 1 and "L"
    // 2, so the two halves of the pair name each other. Adding a sample before them means changing
    // both links.
    Sample right{"R"}, left{"L"};
    right.type = 2;
    right.link = 2;
    left.type = 4;
    left.link = 1;
    b.AddSample(std::vector<int16_t>(48, 2000), right);
    b.AddSample(std::vector<int16_t>(48, -2000), left);
    // The first bag names no sample, which makes it the global zone, and so it has to come first.
    // In "offsets" the loop of sample 0 moves from 8 .. 40 to 9 .. 42, and -4 is stored as its
    // 16-bit pattern, 65532.
    b.instruments = {{"global", {Bag{{{51, 2}, {54, 1}}}, SampleBag(0, {{43, Range(0, 60)}}), SampleBag(2)}},
                     {"offsets", {SampleBag(0, {{0, 4}, {1, uint16_t(int16_t(-4))}, {2, 1}, {3, 2}, {54, 3}})}}};
    // Program comes before bank: "drums" is program 0 of bank 128. "two" layers both instruments.
    b.presets = {{"one", 0, 0, {InstrumentBag(0, {{43, Range(10, 100)}})}},
                 {"two", 1, 0, {InstrumentBag(1), InstrumentBag(0)}},
                 {"drums", 0, 128, {InstrumentBag(1)}}};
    WriteSeed(dir, "bank", b.Build());
    Bank empty;
    WriteSeed(dir, "empty", empty.Build());
    return 0;
}
