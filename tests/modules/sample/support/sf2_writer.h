// Writes SoundFont 2 banks for the tests: presets, instruments and sample
// headers given as plain records, the terminal records added, the chunks
// laid out as the format stores them.
#pragma once

#include "tests/modules/sample/support/riff_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sf2_test {

using riff_test::Bytes;

struct Gen {
    uint16_t number;
    uint16_t amount;
};

// A key or velocity range generator amount.
inline uint16_t Range(int lo, int hi) { return uint16_t(lo | hi << 8); }
inline uint16_t Signed(int v) { return uint16_t(int16_t(v)); }

struct Bag {
    std::vector<Gen> gens;
};

struct Instrument {
    std::string name;
    std::vector<Bag> bags;
};

struct Preset {
    std::string name;
    uint16_t program = 0;
    uint16_t bank = 0;
    std::vector<Bag> bags;
};

struct Sample {
    std::string name;
    uint32_t start = 0, end = 0, loopStart = 0, loopEnd = 0;
    uint32_t rate = 44100;
    uint8_t key = 60;
    int8_t correction = 0;
    uint16_t link = 0;
    uint16_t type = 1;
};

struct Bank {
    std::vector<int16_t> samples;
    std::vector<Preset> presets;
    std::vector<Instrument> instruments;
    std::vector<Sample> headers;

    // The whole file, "RIFF" form "sfbk".
    Bytes Build() const;
    // Appends a sample's data (plus the 46 zero samples the format asks
    // after each) and its header; returns the header's index.
    int AddSample(const std::vector<int16_t>& data, Sample header);
};

// The plain preset bag: an instrument, optionally a key range first.
Bag InstrumentBag(int instrument, std::vector<Gen> before = {});
// The plain instrument bag: generators, then the sample index.
Bag SampleBag(int sample, std::vector<Gen> before = {});

} // namespace sf2_test
