// Seeds of the MIDI file fuzz target: a mode byte, then a Standard MIDI
// File (format 0 with a tempo, running status, sysex and meta events;
// format 1 with two tracks and an unknown chunk; a time-code division).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Most significant byte first. The shift must be signed: it runs 24, 16, 8, 0 and the loop ends
// when it reaches -8.
void Be32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

Bytes Header(uint16_t format, uint16_t tracks, uint16_t division) {
    Bytes b = {'M', 'T', 'h', 'd'};
    Be32(b, 6);
    for (uint16_t v : {format, tracks, division}) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
    }
    return b;
}

void Chunk(Bytes& to, const char* id, const Bytes& body) {
    to.insert(to.end(), id, id + 4);
    Be32(to, uint32_t(body.size()));
    to.insert(to.end(), body.begin(), body.end());
}

void Write(const std::string& dir, const std::string& name, uint8_t mode, const Bytes& file) {
    std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (!f) return;
    std::fputc(mode, f);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
}

}  // namespace

int WriteMidiFileSeeds(const std::string& dir) {
    Bytes one = Header(0, 1, 96);
    // Tempo 07 A1 20 is 500000 microseconds per quarter. The bytes 3E 64 after a zero delta have
    // no status of their own and reuse 90. The last delta, 0x60, is 96 ticks, one quarter at this
    // division.
    Chunk(one, "MTrk", {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0x90, 0x3C, 0x64, 0x00, 0x3E, 0x64,
                        0x30, 0xF0, 0x03, 0x43, 0x12, 0xF7, 0x30, 0xB0, 0x07, 0x64, 0x00, 0xC1, 0x05,
                        0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00});
    Write(dir, "format0", 0, one);
    Write(dir, "format0_loop", 1, one);
    Bytes two = Header(1, 2, 480);
    // The delta 83 60 is 3 x 128 + 96 = 480 ticks, so the tempo goes from 400000 to 500000
    // microseconds after one quarter.
    Chunk(two, "MTrk", {0x00, 0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80, 0x83, 0x60, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                        0x00, 0xFF, 0x2F, 0x00});
    // Three bytes without padding: the next chunk starts 8 + 3 = 11 bytes on, at an odd distance.
    Chunk(two, "XFIH", {1, 2, 3});
    Chunk(two, "MTrk", {0x00, 0x92, 0x40, 0x50, 0x83, 0x60, 0x82, 0x40, 0x00, 0x00, 0xE2, 0x00, 0x40,
                        0x00, 0xFF, 0x2F, 0x00});
    Write(dir, "format1", 2, two);
    // The high byte E7 is -25 as a signed byte, 25 frames a second, and 0x28 is 40 ticks a frame:
    // 1000 ticks a second. The delta 83 74 below, 500 ticks, is then half a second.
    Bytes code = Header(0, 1, 0xE728);
    Chunk(code, "MTrk", {0x00, 0x90, 0x3C, 0x64, 0x83, 0x74, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00});
    Write(dir, "time_code", 3, code);
    return 0;
}
