// Synthesizer voices per core at 44.1 kHz: the demo voice ("Midi to CV",
// saw "Oscillator", "Moog Filter" with an "ADSR" on its cutoff, "VCA" with a
// second "ADSR") played by the plug-in object itself, against the same voice
// written as one hand-fused loop with the same formulas (the reference).
//
//   voices per core = voices x (block length in seconds) / (time per block)
//
// The counter "voices_per_core" of each benchmark is that figure; the ratio
// of the reference's figure to the engine's is the engine's cost over a
// hand-written voice.
#include "bench/voice_reference.h"
#include "modules/midi/smf_reader.h"
#include "platform/file_system.h"
#include "plugin/wq_vst.h"
#include "tests/support/plugin_patches.h"
#include "tools/host_events.h"
#include "tools/plugin_host.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr float kSampleRate = 44100.0f;
constexpr int32_t kBlock = 512;

intptr_t BenchHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// The plug-in object with the demo patch, running, `voices` notes held.
class DemoInstance {
public:
    explicit DemoInstance(int32_t voices) {
        std::random_device seed;
        folder_ = std::filesystem::temp_directory_path() / ("wq_voice_bench_" + std::to_string(seed()));
        std::filesystem::create_directories(folder_);
        pluginpatches::PatchOptions options;
        options.polyphony = 8;
        const std::vector<uint8_t> patch = pluginpatches::SynthPatch(options);
        std::ofstream((folder_ / "Bench.dat").string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(patch.data()), std::streamsize(patch.size()));
        SetOwnModulePathForTesting((folder_ / "Bench.so").string());
        bool failed = false;
        effect_ = std::make_unique<WqVst>(&BenchHost, &failed);
        SetOwnModulePathForTesting("");
        if (failed) {
            effect_.reset();
            return;
        }
        effect_->dispatcher(effSetSampleRate, 0, 0, nullptr, kSampleRate);
        effect_->dispatcher(effSetBlockSize, 0, kBlock, nullptr, 0.0f);
        effect_->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
        // Held notes a fifth and an octave apart, all at once.
        std::vector<VstMidiEvent> notes(static_cast<size_t>(voices));
        std::vector<uint8_t> bytes(VstEventsBytes(static_cast<size_t>(voices)));
        auto* list = reinterpret_cast<VstEvents*>(bytes.data());
        list->numEvents = voices;
        for (int32_t i = 0; i < voices; ++i) {
            VstMidiEvent& e = notes[size_t(i)];
            e.type = kVstMidiType;
            e.byteSize = 24;
            e.midiData[0] = 0x90;
            e.midiData[1] = uint8_t(36 + 7 * i);
            e.midiData[2] = 100;
            list->events[i] = reinterpret_cast<VstEvent*>(&e);
        }
        effect_->dispatcher(effProcessEvents, 0, 0, list, 0.0f);
        out_.assign(kBlock, 0.0f);
        // Past the attacks, into the sustain.
        for (int i = 0; i < 100; ++i) Render();
    }
    ~DemoInstance() {
        effect_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    bool Ok() const { return effect_ != nullptr; }
    void Render() {
        float* outs[] = {out_.data()};
        effect_->processReplacing(nullptr, outs, kBlock);
    }
    float Last() const { return out_.back(); }

private:
    std::filesystem::path folder_;
    std::unique_ptr<WqVst> effect_;
    std::vector<float> out_;
};

void SetVoicesPerCore(benchmark::State& state, int32_t voices) {
    state.counters["voices_per_core"] =
        benchmark::Counter(double(voices) * kBlock / kSampleRate * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_EngineVoices(benchmark::State& state) {
    const auto voices = int32_t(state.range(0));
    DemoInstance demo(voices);
    if (!demo.Ok()) {
        state.SkipWithError("the demo patch did not load");
        return;
    }
    for (auto _ : state) {
        demo.Render();
        benchmark::DoNotOptimize(demo.Last());
    }
    SetVoicesPerCore(state, voices);
}
BENCHMARK(BM_EngineVoices)->Arg(1)->Arg(8);

void BM_ReferenceVoices(benchmark::State& state) {
    const auto voices = int32_t(state.range(0));
    voice_reference::Voices reference(voices, kSampleRate);
    std::vector<float> out(kBlock);
    for (int i = 0; i < 100; ++i) reference.Render(out.data(), kBlock);
    for (auto _ : state) {
        reference.Render(out.data(), kBlock);
        benchmark::DoNotOptimize(out.back());
    }
    SetVoicesPerCore(state, voices);
}
BENCHMARK(BM_ReferenceVoices)->Arg(1)->Arg(8);

#ifdef WAVEQUILL_VST_PATH
// The bundled song played by the demo plug-in, loaded as a host loads it:
// ten seconds from the resume on, in blocks of 512. The counter "realtime"
// is how many times faster than real time it renders.
void BM_DemoSong(benchmark::State& state) {
    std::random_device seed;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("wq_song_bench_" + std::to_string(seed()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "Demo.so").string();
    std::filesystem::copy_file(WAVEQUILL_VST_PATH, path);
    std::filesystem::copy_file(WAVEQUILL_DEMO_PATCH, folder / "Demo.dat");
    std::ifstream song(WQ_DEMO_SONG, std::ios::binary);
    const std::vector<uint8_t> midi((std::istreambuf_iterator<char>(song)), std::istreambuf_iterator<char>());
    SmfFile file;
    HostSettings settings;
    std::string error;
    std::unique_ptr<PluginHost> host = file.Parse(midi) ? PluginHost::Load(path, settings, error) : nullptr;
    if (host == nullptr) {
        state.SkipWithError("the demo plug-in or the song did not load");
    } else {
        const std::vector<HostEvent> events = EventsFromMidiFile(file, settings.sampleRate);
        constexpr double kSeconds = 10.0;
        for (auto _ : state) {
            host->Resume();
            std::vector<HostEvent> now = events;
            for (HostEvent& e : now) e.frame += host->Position();
            host->QueueEvents(std::move(now));
            std::vector<std::vector<float>> out;
            host->Render(int64_t(kSeconds * settings.sampleRate), out);
            benchmark::DoNotOptimize(out.data());
            host->Suspend();
        }
        state.counters["realtime"] =
            benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
    }
    host.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_DemoSong)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
