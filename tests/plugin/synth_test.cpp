// The plug-in playing notes, as a host drives it: a Standard MIDI File's
// notes through "Midi to CV" sound at their pitch from their event's sample,
// chords share the voices, a ninth note steals one, and the demo
// synthesizer plays the bundled song.
#include "modules/midi/smf_reader.h"
#include "tests/modules/dsp/signal_measure.h"
#include "tests/plugin/host_test_util.h"
#include "tests/plugin/plugin_test_util.h"
#include "tests/support/plugin_patches.h"
#include "tools/host_events.h"
#include "tools/plugin_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

using pluginpatches::PatchOptions;
using Channels = std::vector<std::vector<float>>;

double NoteFrequency(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A format-0 file at 480 ticks a quarter and 120 beats a minute (one tick is
// 1/960 s) with the given notes: {start tick, length in ticks, note, velocity}.
struct Note {
    uint32_t start;
    uint32_t length;
    uint8_t key;
    uint8_t velocity;
};

std::vector<uint8_t> MidiFile(const std::vector<Note>& notes) {
    struct Timed {
        uint32_t tick;
        std::vector<uint8_t> bytes;
    };
    std::vector<Timed> events;
    for (const Note& n : notes) {
        events.push_back({n.start, {0x90, n.key, n.velocity}});
        events.push_back({n.start + n.length, {0x80, n.key, 0x40}});
    }
    std::stable_sort(events.begin(), events.end(), [](const Timed& a, const Timed& b) { return a.tick < b.tick; });
    std::vector<uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};  // 500000 us a quarter
    uint32_t now = 0;
    for (const Timed& e : events) {
        uint32_t delta = e.tick - now;
        now = e.tick;
        std::vector<uint8_t> vlq = {uint8_t(delta & 0x7F)};
        while (delta >>= 7) vlq.insert(vlq.begin(), uint8_t(0x80 | (delta & 0x7F)));
        track.insert(track.end(), vlq.begin(), vlq.end());
        track.insert(track.end(), e.bytes.begin(), e.bytes.end());
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    const auto size = uint32_t(track.size());
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(uint8_t(size >> shift));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

class SynthPlugin : public ::testing::Test {
protected:
    std::string Install(const std::string& name, const std::vector<uint8_t>& patch) {
        return plugintest::InstallPlugin(folder, WAVEQUILL_VST_PATH, name, patch);
    }
    static std::unique_ptr<PluginHost> Load(const std::string& path, int32_t block) {
        HostSettings settings;
        settings.blockSize = block;
        return plugintest::LoadHost(path, settings);
    }
    // Plays the file from the resume on and renders `seconds`, aligned as a
    // host aligns it: the plug-in's reported delay is taken off the front.
    static std::vector<float> Play(PluginHost& host, const std::vector<uint8_t>& midi, double seconds) {
        SmfFile file;
        EXPECT_TRUE(file.Parse(midi)) << file.Error();
        host.Resume();
        host.QueueEvents(EventsFromMidiFile(file, host.Settings().sampleRate));
        Channels out;
        const int32_t delay = host.Effect()->initialDelay;
        EXPECT_GE(delay, 0);
        host.Render(int64_t(seconds * host.Settings().sampleRate) + delay, out);
        EXPECT_EQ(out.size(), 1u);
        if (out.empty()) return {};
        out[0].erase(out[0].begin(), out[0].begin() + std::max(delay, 0));
        return out[0];
    }

    plugintest::ScratchFolder folder;
};

// ------------------------------------------------------------ pitch and timing

class NoteTiming : public SynthPlugin, public ::testing::WithParamInterface<int32_t> {};

TEST_P(NoteTiming, EachNoteSoundsAtItsPitchFromItsEventSample) {
    PatchOptions options;
    options.waveformText = "0";  // sine
    options.polyphony = 8;
    auto host = Load(Install("Probe", pluginpatches::NoteProbePatch(options)), GetParam());
    ASSERT_NE(host, nullptr);
    // Notes of 0.25 s with 0.125 s between them, starting off the block grid.
    const std::vector<Note> notes = {{37, 240, 57, 100}, {397, 240, 69, 90}, {757, 240, 76, 80}, {1117, 240, 84, 127}};
    const std::vector<float> out = Play(*host, MidiFile(notes), 1.5);
    const double rate = 44100.0;
    int64_t previousEnd = 0;
    for (const Note& n : notes) {
        SCOPED_TRACE(int(n.key));
        // The tick's sample: 1/960 s a tick, rounded down.
        const auto on = int64_t(std::floor(n.start * rate / 960.0));
        const auto off = int64_t(std::floor((n.start + n.length) * rate / 960.0));
        ASSERT_LT(off, int64_t(out.size()));
        // Silence from the end of the previous note up to this note's sample.
        for (int64_t i = previousEnd; i < on; ++i) ASSERT_EQ(out[size_t(i)], 0.0f) << "sample " << i;
        // Sound right after it.
        bool sounding = false;
        for (int64_t i = on; i < on + 4; ++i) sounding = sounding || std::fabs(out[size_t(i)]) > 1e-4f;
        EXPECT_TRUE(sounding) << "no sound at sample " << on;
        // The pitch over the middle of the note.
        const std::vector<float> middle(out.begin() + on + 1000, out.begin() + off - 1000);
        EXPECT_NEAR(signal_measure::ZeroCrossingFrequency(middle, rate), NoteFrequency(n.key),
                    NoteFrequency(n.key) * 1e-3);
        previousEnd = off + 64;  // the gate falls at the note off
    }
}

INSTANTIATE_TEST_SUITE_P(HostBlocks, NoteTiming, ::testing::Values(64, 100, 512));

// ------------------------------------------------------------ polyphony

TEST_F(SynthPlugin, ChordsOfEightSoundTogetherAndANinthNoteStealsTheOldestVoice) {
    PatchOptions options;
    options.waveformText = "0";
    options.polyphony = 8;
    auto host = Load(Install("Chords", pluginpatches::NoteProbePatch(options)), 128);
    ASSERT_NE(host, nullptr);
    // Eight notes one tick apart (the first is the oldest), then a ninth.
    const std::vector<uint8_t> keys = {48, 52, 55, 59, 62, 65, 69, 72};
    std::vector<Note> notes;
    for (size_t i = 0; i < keys.size(); ++i) notes.push_back({uint32_t(i), 960, keys[i], 100});
    notes.push_back({480, 480, 76, 100});
    const std::vector<float> out = Play(*host, MidiFile(notes), 1.25);
    const double rate = 44100.0;
    auto window = [&](double from, double to) {
        return std::vector<float>(out.begin() + int64_t(from * rate), out.begin() + int64_t(to * rate));
    };
    // 0.1 to 0.45 s: all eight, each about as loud as the others.
    const std::vector<float> chord = window(0.1, 0.45);
    const double reference = signal_measure::Amplitude(chord, NoteFrequency(keys[4]), rate, true);
    EXPECT_GT(reference, 0.01);
    for (uint8_t key : keys)
        EXPECT_NEAR(signal_measure::Amplitude(chord, NoteFrequency(key), rate, true), reference, reference * 0.1)
            << int(key);
    EXPECT_LT(signal_measure::Amplitude(chord, NoteFrequency(76), rate, true), reference * 0.05);
    // 0.55 to 0.95 s: the ninth note took the oldest voice (the first note).
    const std::vector<float> stolen = window(0.55, 0.95);
    EXPECT_NEAR(signal_measure::Amplitude(stolen, NoteFrequency(76), rate, true), reference, reference * 0.1);
    EXPECT_LT(signal_measure::Amplitude(stolen, NoteFrequency(keys[0]), rate, true), reference * 0.05);
    for (size_t i = 1; i < keys.size(); ++i)
        EXPECT_NEAR(signal_measure::Amplitude(stolen, NoteFrequency(keys[i]), rate, true), reference, reference * 0.1)
            << int(keys[i]);
    // After every note is released: silence.
    for (float v : window(1.05, 1.25)) ASSERT_EQ(v, 0.0f);
}

// ------------------------------------------------------------ the demo

TEST_F(SynthPlugin, TheDemoSynthesizerPlaysTheBundledSong) {
    std::ifstream song(WQ_DEMO_SONG, std::ios::binary);
    ASSERT_TRUE(song.good());
    const std::vector<uint8_t> midi((std::istreambuf_iterator<char>(song)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> demo = plugintest::ReadBytes(WAVEQUILL_DEMO_PATCH);
    ASSERT_FALSE(demo.empty());
    auto host = Load(Install("Demo", demo), 512);
    ASSERT_NE(host, nullptr);
    EXPECT_NE(host->Effect()->flags & effFlagsIsSynth, 0);
    EXPECT_EQ(host->CanDo("receiveVstMidiEvent"), 1);
    // Its panel's controls: the knob and the list, which the host may
    // automate, then the LED and the level meter, which it may only read.
    ASSERT_EQ(host->Effect()->numParams, 4);
    const char* names[] = {"Cutoff", "Waveform", "Gate", "Level"};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(host->Text(effGetParamName, i), names[i]);
        EXPECT_EQ(host->Dispatch(effCanBeAutomated, i), i < 2 ? 1 : 0) << names[i];
    }

    const std::vector<float> out = Play(*host, midi, 10.0);
    float peak = 0;
    double energy = 0;
    for (float v : out) {
        ASSERT_TRUE(std::isfinite(v));
        peak = std::max(peak, std::fabs(v));
        energy += double(v) * v;
    }
    EXPECT_GT(peak, 0.05f);
    EXPECT_LT(peak, 2.0f);
    // Every bar sounds.
    for (int bar = 0; bar < 4; ++bar) {
        double barEnergy = 0;
        for (int64_t i = int64_t(bar * 2.0 * 44100); i < int64_t((bar * 2.0 + 2.0) * 44100); ++i)
            barEnergy += double(out[size_t(i)]) * out[size_t(i)];
        EXPECT_GT(barEnergy, energy * 0.05) << "bar " << bar;
    }
}

TEST_F(SynthPlugin, TheCutoffFollowsItsControllerAndTheHostIsTold) {
    auto host = Load(Install("Learned", pluginpatches::SynthPatch()), 256);
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(host->Effect()->numParams, 1);
    EXPECT_NEAR(host->GetParameter(0), 0.4f, 1e-6f);  // 4 V of 0..10
    host->Resume();
    // A held chord, then controller 74 (the cutoff's) to its top.
    host->QueueEvents({HostEvent{0, {0x90, 48, 100}}, HostEvent{0, {0x90, 55, 100}},
                       HostEvent{22050, {0xB0, 74, 127}}});
    Channels out;
    host->Render(44100, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(host->GetParameter(0), 1.0f, 1e-3f);
    const auto& automation = host->Requests().automation;
    ASSERT_FALSE(automation.empty());
    EXPECT_EQ(automation.back().first, 0);
    EXPECT_NEAR(automation.back().second, 1.0f, 1e-3f);
    // The open filter lets more of the saw's upper partials through: the
    // sample-to-sample differences grow.
    auto roughness = [&](size_t from, size_t to) {
        double sum = 0;
        for (size_t i = from + 1; i < to; ++i) sum += std::fabs(double(out[0][i]) - out[0][i - 1]);
        return sum / double(to - from);
    };
    EXPECT_GT(roughness(33075, 44100), 1.5 * roughness(11025, 22050));
}

}  // namespace
