/*
 * Produces one note as two stereo float renders and measures how closely they agree. One path
 * writes the note as a MIDI file, runs the fluidsynth command on it and reads the raw floats back;
 * the other sends the same messages to the test rig. Compare folds each render to mono and takes
 * the difference of the onsets as the first guess for a correlation search, which it repeats later
 * in the note to see whether the lag drifts. Both paths must send matching events, or the scores
 * mean nothing. Failure and silence show as an empty vector or an onset of -1.
 */
#include "tests/modules/sample/support/peer_render.h"

#include "tests/modules/sample/support/player_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace peer_render {

bool HaveFluidSynth() { return std::system("command -v fluidsynth > /dev/null 2>&1") == 0; }

bool FileExists(const char* path) { return std::filesystem::exists(path); }

namespace {

// Writes a MIDI variable-length quantity: 7-bit groups, highest first, with the top bit set on
// each but the last. The loop yields the lowest group first, so the groups are buffered and
// emitted backwards; 5 bytes are enough for 32 bits. 1440 becomes 0x8B 0x20, and 0 becomes a
// single zero byte.
void Vlq(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t bytes[5];
    int n = 0;
    bytes[n++] = uint8_t(v & 0x7F);
    while (v >>= 7) bytes[n++] = uint8_t((v & 0x7F) | 0x80);
    while (n > 0) out.push_back(bytes[--n]);
}

// Unique across the test processes that run at once, and within one.
std::string TempPath(const char* stem, const char* ext) {
    static std::atomic<int> serial{0};
    static const unsigned process = std::random_device{}();
    return (std::filesystem::path(testing::TempDir()) /
            (std::string(stem) + std::to_string(process) + "_" + std::to_string(serial++) + ext))
        .string();
}

} // namespace

std::vector<uint8_t> OneNoteMidi(int channel, int bank, int program, int note, int velocity, double seconds) {
    std::vector<uint8_t> track;
    const auto event = [&](uint32_t delta, std::initializer_list<uint8_t> bytes) {
        Vlq(track, delta);
        track.insert(track.end(), bytes);
    };
    event(0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20});  // 500000 us a beat
    // Percussion channel 9 gets no bank select, as in OurRender, so both players stay on the drum
    // bank they start with.
    if (channel != 9) event(0, {uint8_t(0xB0 | channel), 0, uint8_t(bank)});
    event(0, {uint8_t(0xC0 | channel), uint8_t(program)});
    event(0, {uint8_t(0x90 | channel), uint8_t(note), uint8_t(velocity)});
    // 480 ticks a beat at half a second a beat make 960 ticks a second: 1.5 seconds is a delta of
    // 1440.
    event(uint32_t(seconds * 960.0), {uint8_t(0x80 | channel), uint8_t(note), 64});
    event(0, {0xFF, 0x2F, 0});
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    const uint32_t n = uint32_t(track.size());
    for (int s = 24; s >= 0; s -= 8) file.push_back(uint8_t(n >> s));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

std::vector<float> FluidRender(const std::string& sf2, const std::vector<uint8_t>& midi, int rate) {
    const std::string mid = TempPath("peer", ".mid"), raw = TempPath("peer", ".raw");
    {
        // The inner scope closes the file, so its bytes are flushed before the command reads it.
        std::ofstream f(mid, std::ios::binary);
        f.write(reinterpret_cast<const char*>(midi.data()), std::streamsize(midi.size()));
    }
    const std::string command = "fluidsynth -ni -q -R 0 -C 0 -r " + std::to_string(rate) +
                                " -O float -T raw -F '" + raw + "' '" + sf2 + "' '" + mid + "' > /dev/null 2>&1";
    std::vector<float> out;
    if (std::system(command.c_str()) == 0) {
        std::ifstream f(raw, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // Only whole floats are kept: 10 bytes would give 2 values and drop the last 2 bytes.
        out.resize(bytes.size() / sizeof(float));
        std::copy_n(bytes.data(), out.size() * sizeof(float), reinterpret_cast<char*>(out.data()));
    }
    std::filesystem::remove(mid);
    std::filesystem::remove(raw);
    return out;
}

std::vector<float> OurRender(std::shared_ptr<const soundfont_file> file, int channel, int bank, int program, int note,
                             int velocity, int at, int frames, double seconds) {
    // RunTo works in whole 64-sample blocks and can pass the last frame, hence the extra 64
    // samples of recording.
    player_rig::Rig rig(std::move(file), 8, size_t(frames) + 64);
    if (channel != 9) rig.Send(0, 0xB0 | channel, 0, bank);
    rig.Send(0, 0xC0 | channel, program, 0);
    rig.Send(at, 0x90 | channel, note, velocity);
    const int off = at + int(seconds * player_rig::kRate);
    // A note that would end at or after the last frame is simply held to the end of the render.
    if (off < frames) rig.Send(off, 0x80 | channel, note, 64);
    rig.RunTo(frames);
    std::vector<float> out(size_t(frames) * 2);
    for (int t = 0; t < frames; ++t) {
        out[size_t(2 * t)] = rig.Mix(t, 0);
        out[size_t(2 * t + 1)] = rig.Mix(t, 1);
    }
    return out;
}

namespace {

std::vector<double> Mid(const std::vector<float>& stereo) {
    std::vector<double> m(stereo.size() / 2);
    // The sum is not halved, since the correlation is normalised and the onset threshold is
    // relative to the peak.
    for (size_t i = 0; i < m.size(); ++i) m[i] = double(stereo[2 * i]) + double(stereo[2 * i + 1]);
    return m;
}

int Start(const std::vector<double>& x) {
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0) return int(i);
    return -1;
}

int Onset(const std::vector<double>& x) {
    size_t first = 0;
    while (first < x.size() && x[first] == 0.0) ++first;
    if (first == x.size()) return -1;
    double peak = 0.0;
    // The peak is taken over the first 4410 samples from the first nonzero one, so a later swell
    // cannot raise the threshold and move the onset.
    for (size_t i = first; i < std::min(x.size(), first + 4410); ++i) peak = std::max(peak, std::fabs(x[i]));
    for (size_t i = first; i < x.size(); ++i)
        if (std::fabs(x[i]) > 0.01 * peak) return int(i);
    return -1;
}

// Normalised correlation of a[from, from + n) with b shifted by lag.
double Correlation(const std::vector<double>& a, const std::vector<double>& b, long from, long n, long lag) {
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (long i = from; i < from + n; ++i) {
        const long j = i + lag;
        // Pairs outside either signal add to none of the three sums, so a partial overlap is
        // normalised over what it really covers.
        if (i < 0 || j < 0 || size_t(i) >= a.size() || size_t(j) >= b.size()) continue;
        ab += a[size_t(i)] * b[size_t(j)];
        aa += a[size_t(i)] * a[size_t(i)];
        bb += b[size_t(j)] * b[size_t(j)];
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// The best lag within reach of a guess, refined to a fraction of a sample.
double BestLag(const std::vector<double>& a, const std::vector<double>& b, long from, long n, long guess, long reach,
               double* best_value) {
    long best = guess;
    // Lies below the lowest possible correlation of -1, so the first lag tried is taken.
    double value = -2.0;
    for (long lag = guess - reach; lag <= guess + reach; ++lag) {
        const double c = Correlation(a, b, from, n, lag);
        if (c > value) {
            value = c;
            best = lag;
        }
    }
    if (best_value) *best_value = value;
    const double l = Correlation(a, b, from, n, best - 1), r = Correlation(a, b, from, n, best + 1);
    // A parabola through the peak and its two neighbours gives the fraction. With 0.90, 0.98 and
    // 0.94, d is -0.12 and the shift is +0.17, towards the higher neighbour. Without a downward
    // curve the whole lag stands.
    const double d = l - 2.0 * value + r;
    return double(best) + (d < 0.0 ? 0.5 * (l - r) / d : 0.0);
}

} // namespace

Comparison Compare(const std::vector<float>& ours, const std::vector<float>& peer) {
    const std::vector<double> a = Mid(ours), b = Mid(peer);
    Comparison c;
    c.our_start = Start(a);
    c.peer_start = Start(b);
    c.our_onset = Onset(a);
    c.peer_onset = Onset(b);
    if (c.our_onset < 0 || c.peer_onset < 0) return c;
    const long start = c.our_onset;
    const long guess = c.peer_onset - c.our_onset;
    double value = 0.0;
    const double lag = BestLag(a, b, start, 2048, guess, 32, &value);
    c.lag = int(std::lround(lag));
    c.correlation = value;
    // The drift of the alignment across the held note gives the rate: the
    // latest window (of short sounds too) where both still agree.
    for (long distance : {16384L, 8192L, 4096L, 2048L}) {
        // The longest distance comes first because the same lag error then costs the fewest cents.
        // A larger detuning can drift out of the 16-sample reach there and still be caught at a
        // shorter distance.
        const long later = start + distance;
        if (size_t(later + 2048 + 64) > a.size()) continue;
        double late_value = 0.0;
        const double late_lag = BestLag(a, b, later, 2048, c.lag, 16, &late_value);
        if (!(late_value > 0.9 && value > 0.9)) continue;
        c.pitched = true;
        // A growing lag means the peer falls behind, so positive cents mean that ours plays
        // faster. A drift of 4 samples over 16384 is about 0.42 cents.
        c.cents = 1200.0 * std::log2(1.0 + (late_lag - lag) / double(distance));
        break;
    }
    return c;
}

} // namespace peer_render
