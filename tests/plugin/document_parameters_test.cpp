// The values that a document stores in parameter plugs reach their modules:
// for every module type with a sound-bearing parameter plug, a document
// written with a value other than the plug's default plays differently, as
// the rendered samples of the real plug-in show.
#include "tests/modules/dsp/signal_measure.h"
#include "tests/plugin/host_test_util.h"
#include "tests/plugin/plugin_test_util.h"
#include "tests/support/plugin_patches.h"
#include "tools/plugin_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using pluginpatches::FilterSettings;
using pluginpatches::PatchOptions;
using Channels = std::vector<std::vector<float>>;

constexpr double kRate = 44100.0;

double NoteFrequency(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

class DocumentParameters : public ::testing::Test {
protected:
    // Loads the document beside a copy of the plug-in and renders `seconds`
    // of its one output, with the events given.
    std::vector<float> Render(const std::vector<uint8_t>& document, double seconds,
                              std::vector<HostEvent> events = {}) {
        const std::string name = "Doc" + std::to_string(++installed_);
        const std::string path = plugintest::InstallPlugin(folder_, WAVEQUILL_VST_PATH, name, document);
        HostSettings settings;
        settings.blockSize = 256;
        auto host = plugintest::LoadHost(path, settings);
        if (host == nullptr) return {};
        host->Resume();
        host->QueueEvents(std::move(events));
        Channels out;
        host->Render(int64_t(seconds * kRate), out);
        EXPECT_EQ(out.size(), 1u);
        return out.empty() ? std::vector<float>() : out[0];
    }

    static std::vector<float> Window(const std::vector<float>& x, double from, double to) {
        return std::vector<float>(x.begin() + int64_t(from * kRate), x.begin() + int64_t(to * kRate));
    }

private:
    plugintest::ScratchFolder folder_;
    int installed_ = 0;
};

// ------------------------------------------------------------ the table

// One document and what its samples show: a number from the samples, which
// must lie within [low, high].
struct ParameterCase {
    const char* name;
    std::function<std::vector<uint8_t>()> document;
    std::function<double(const std::vector<float>&)> measure;
    double low;
    double high;
};

PatchOptions Sine(const std::string& pitch, const std::string& freqScale = "0") {
    PatchOptions o;
    o.pitchText = pitch;
    o.waveformText = "0";
    o.freqScaleText = freqScale;
    return o;
}

double Frequency(const std::vector<float>& x) {
    return signal_measure::ZeroCrossingFrequency(std::vector<float>(x.begin() + 4410, x.end()), kRate);
}

// The 20th harmonic of a 440 Hz saw against its fundamental: 1/20 for a
// plain band-limited saw, about half that with the peaks smoothed (the
// raised-cosine roll-off over its 36 harmonics).
double TwentiethHarmonic(const std::vector<float>& x) {
    const std::vector<float> w(x.begin() + 4096, x.begin() + 4096 + 32768);
    return signal_measure::Amplitude(w, 440.0 * 20, kRate, true) / signal_measure::Amplitude(w, 440.0, kRate, true);
}

// The largest step between two neighbouring samples: a 440 Hz sine moves by
// at most 2 pi 440 / 44100 of its amplitude, a hard restart of its phase
// jumps by up to its whole amplitude, and the cross-fade spreads that jump
// over four samples.
double LargestStep(const std::vector<float>& x) {
    double peak = 0.0, step = 0.0;
    for (size_t i = 4410; i < x.size(); ++i) {
        peak = std::max(peak, double(std::fabs(x[i])));
        step = std::max(step, double(std::fabs(x[i] - x[i - 1])));
    }
    return peak > 0.0 ? step / peak : 0.0;
}

// The level of a 440 Hz sine after a filter against the sine's own level
// (0.5 before any filter, as the unfiltered oscillator rows show).
double LevelAt440(const std::vector<float>& x) {
    const std::vector<float> w(x.begin() + 8820, x.end());
    return signal_measure::Amplitude(w, 440.0, kRate, true) / 0.5;
}

std::vector<uint8_t> Filter(const char* type, const std::string& pitch, const std::string& freqScale) {
    FilterSettings f;
    f.typeId = type;
    f.pitchText = pitch;
    f.freqScaleText = freqScale;
    return pluginpatches::FilterPatch(Sine("5"), f);
}

// 440 Hz x 2^(x - 5) = 1000 Hz.
const std::string kOctaveVoltsOf1kHz = "6.184425";

TEST_F(DocumentParameters, EachStoredParameterValueShowsInTheSamples) {
    auto oscillator = [](PatchOptions o) { return [o] { return pluginpatches::OscillatorPatch(o); }; };
    PatchOptions plainSaw;
    plainSaw.smoothPeaksText = "0";
    PatchOptions hardSync = Sine("5");
    hardSync.syncXFadeText = "0";
    const PatchOptions softSync = Sine("5");
    auto filter = [](const char* type, std::string pitch, std::string scale) {
        return [type, pitch, scale] { return Filter(type, pitch, scale); };
    };
    const ParameterCase cases[] = {
        // "Oscillator" "Freq Scale": 1 V is 27.5 Hz per octave, 1000 Hz per kHz.
        {"Oscillator Freq Scale 0", oscillator(Sine("1", "0")), Frequency, 27.5 * 0.999, 27.5 * 1.001},
        {"Oscillator Freq Scale 1", oscillator(Sine("1", "1")), Frequency, 999.0, 1001.0},
        {"Oscillator Freq Scale 1 at 0.5 V", oscillator(Sine("0.5", "1")), Frequency, 499.5, 500.5},
        // "Smooth Peaks (Gibbs Effect)".
        {"Oscillator Smooth Peaks 1", oscillator(PatchOptions{}), TwentiethHarmonic, 0.024, 0.028},
        {"Oscillator Smooth Peaks 0", oscillator(plainSaw), TwentiethHarmonic, 0.048, 0.052},
        // "Sync X-Fade (Anti Alias)", synced at 440 / 4.25 Hz: every
        // restart cuts the sine at its peak.
        {"Oscillator Sync X-Fade 1", [=] { return pluginpatches::SyncPatch(softSync, "2.9125"); }, LargestStep, 0.0,
         0.45},
        {"Oscillator Sync X-Fade 0", [=] { return pluginpatches::SyncPatch(hardSync, "2.9125"); }, LargestStep, 0.9,
         2.0},
        // "Moog Filter" and "SV Filter" "Freq Scale": 1 V per kHz puts the
        // cutoff where 6.18 V per octave does (1000 Hz), far above the
        // 27.5 Hz of 1 V per octave.
        {"Unfiltered sine", oscillator(Sine("5")), LevelAt440, 0.99, 1.01},
        {"Moog Filter Freq Scale 0 at 1000 Hz", filter("Moog Filter", kOctaveVoltsOf1kHz, "0"), LevelAt440, 0.70,
         0.73},
        {"Moog Filter Freq Scale 1", filter("Moog Filter", "1", "1"), LevelAt440, 0.70, 0.73},
        {"Moog Filter Freq Scale 0", filter("Moog Filter", "1", "0"), LevelAt440, 0.0, 1e-3},
        {"SV Filter Freq Scale 0 at 1000 Hz", filter("SV Filter", kOctaveVoltsOf1kHz, "0"), LevelAt440, 0.81, 0.84},
        {"SV Filter Freq Scale 1", filter("SV Filter", "1", "1"), LevelAt440, 0.81, 0.84},
        {"SV Filter Freq Scale 0", filter("SV Filter", "1", "0"), LevelAt440, 0.0, 0.01},
    };
    for (const ParameterCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> out = Render(c.document(), 1.0);
        ASSERT_FALSE(out.empty());
        const double value = c.measure(out);
        EXPECT_GE(value, c.low);
        EXPECT_LE(value, c.high);
    }
}

// ------------------------------------------------------------ polyphony

// The container's "Polyphony" as stored: notes held one after the other
// beyond it take the oldest voices.
struct PolyphonyCase {
    int32_t polyphony;
    std::vector<uint8_t> keys;  // note ons 100 samples apart, all held
    std::vector<bool> sounding;  // per key, while all are held
};

TEST_F(DocumentParameters, NotesBeyondTheStoredPolyphonyTakeTheOldestVoices) {
    const PolyphonyCase cases[] = {
        {2, {57, 64, 69}, {false, true, true}},
        {6, {48, 52, 55, 59, 62, 65, 69, 72}, {false, false, true, true, true, true, true, true}},
        {8, {48, 52, 55, 59, 62, 65, 69, 72}, {true, true, true, true, true, true, true, true}},
    };
    for (const PolyphonyCase& c : cases) {
        SCOPED_TRACE(c.polyphony);
        PatchOptions options;
        options.waveformText = "0";
        options.polyphony = c.polyphony;
        std::vector<HostEvent> notes;
        for (size_t i = 0; i < c.keys.size(); ++i) notes.push_back(HostEvent{int64_t(i) * 100, {0x90, c.keys[i], 100}});
        const std::vector<float> out = Render(pluginpatches::NoteProbePatch(options), 0.5, notes);
        ASSERT_FALSE(out.empty());
        const std::vector<float> held = Window(out, 0.1, 0.5);
        // A voice plays its note's sine at the full level of the linear VCA.
        double loudest = 0.0;
        for (uint8_t key : c.keys)
            loudest = std::max(loudest, signal_measure::Amplitude(held, NoteFrequency(key), kRate, true));
        EXPECT_GT(loudest, 0.1);
        for (size_t i = 0; i < c.keys.size(); ++i) {
            const double level = signal_measure::Amplitude(held, NoteFrequency(c.keys[i]), kRate, true);
            if (c.sounding[i])
                EXPECT_GT(level, loudest * 0.9) << int(c.keys[i]);
            else
                EXPECT_LT(level, loudest * 0.05) << int(c.keys[i]);
        }
    }
}

}  // namespace
