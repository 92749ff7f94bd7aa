// Renders single notes of a real SoundFont bank twice: through the
// "Soundfont Player" on the test rig and through FluidSynth's fast file
// render (reverb and chorus off), and measures what the two must share:
// the onset, which sample plays (correlation of the attack) and the
// playback rate (the drift of the correlation across the note).
#pragma once

#include "modules/sample/soundfont_bank.h"

#include <memory>
#include <string>
#include <vector>

namespace peer_render {

// Debian's banks, when installed.
inline constexpr const char* kTimGM6mb = "/usr/share/sounds/sf2/TimGM6mb.sf2";

bool HaveFluidSynth();
bool FileExists(const char* path);

// A Standard MIDI File of one note (program change, then the note from
// tick 0 for `seconds`), channel 0..15, 120 bpm, 480 ticks a beat.
std::vector<uint8_t> OneNoteMidi(int channel, int bank, int program, int note, int velocity, double seconds);

// FluidSynth's render of a MIDI file: interleaved stereo floats at the
// rate; empty when it fails. FluidSynth starts file events one 64-sample
// block late.
std::vector<float> FluidRender(const std::string& sf2, const std::vector<uint8_t>& midi, int rate);
inline constexpr int kFluidLatency = 64;

// Our player: the same note at sample `at`, interleaved stereo, `frames`.
std::vector<float> OurRender(std::shared_ptr<const soundfont_file> file, int channel, int bank, int program, int note,
                             int velocity, int at, int frames, double seconds);

struct Comparison {
    int our_start = -1, peer_start = -1;  // first sample that is not 0
    int our_onset = -1, peer_onset = -1;  // first sample above 1% of the attack's peak
    double correlation = 0.0;              // of the attack, at the best lag
    int lag = 0;                           // peer minus ours, samples
    double cents = 0.0;                    // rate difference, ours against the peer
    bool pitched = false;                  // enough signal for the rate measure
};

// Compares the mid signals (left + right) of two interleaved renders.
Comparison Compare(const std::vector<float>& ours, const std::vector<float>& peer);

} // namespace peer_render
