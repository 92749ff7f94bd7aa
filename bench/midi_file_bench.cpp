// "MIDI Player" on a dense file: 16 tracks of a note-on or note-off every
// tick (division 96, 120 bpm: 3072 events a second of music, about 184,000
// a minute) played in a bare engine; the items are the file's events, so
// the rate shows what one event costs the audio thread (reading it,
// sending it, scheduling the next call). Also the load of that file (read
// and checked whole, at the engine's start).
#include "engine/wq_audio_master.h"
#include "modules/midi/ug_midi_player.h"
#include "platform/file.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kTracks = 16;
constexpr int kTicksPerTrack = 96 * 2 * 60;  // a minute at 120 bpm

std::vector<uint8_t> DenseFile() {
    auto be32 = [](std::vector<uint8_t>& b, uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
    };
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, kTracks, 0, 96};
    for (int t = 0; t < kTracks; ++t) {
        std::vector<uint8_t> body;
        for (int i = 0; i < kTicksPerTrack; ++i) {
            const uint8_t note = uint8_t(36 + (i + t) % 48);
            // A note-on, then its note-off by running status (velocity 0).
            body.insert(body.end(), {uint8_t(i == 0 ? 0 : 1), uint8_t(0x90 | t), note, uint8_t(i % 2 ? 0 : 100)});
        }
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        be32(file, uint32_t(body.size()));
        file.insert(file.end(), body.begin(), body.end());
    }
    return file;
}

class MemoryHost : public AudioMasterHost {
public:
    explicit MemoryHost(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    std::unique_ptr<CFile> OpenDataFile(const CString&, const CString&, unsigned) override {
        return std::make_unique<CMemFile>(bytes_.data(), static_cast<unsigned>(bytes_.size()));
    }

private:
    const std::vector<uint8_t>& bytes_;
};

// A MIDI input that counts what it receives.
class Counter : public ug_base {
public:
    Counter() { SetRoutine(&ug_base::SleepRoutine); }
    ug_base* Create() override { return new Counter; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        d.Add(InterfaceObject(&in, PlugMemberType::MidiInput, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "", nullptr));
    }
    void HandleEvent(ug_event* e) override {
        if (e->type == UET_MIDI) ++count;
        else ug_base::HandleEvent(e);
    }
    midi_input in;
    int64_t count = 0;
};

void Prepare(WqAudioMaster& master, ug_base& m, int32_t order) {
    m.master = &master;
    m.sort_order = order;
    m.CreateDescribedPlugs();
    m.AllocatePlugStorage();
    m.PrepareAudioPlugs();
}

void PlayDenseFile(benchmark::State& state) {
    const std::vector<uint8_t> file = DenseFile();
    const int64_t events = int64_t(kTracks) * kTicksPerTrack;
    for (auto _ : state) {
        MemoryHost host(file);
        WqAudioMaster master(&host);
        master.UpdateBlockSize(512);
        master.SetSampleRate(48000.0f);
        ug_midi_player player;
        Counter counter;
        Prepare(master, player, 2);
        Prepare(master, counter, 1);
        ug_base::ConnectPlugs(player.GetPlug(ug_midi_player::PN_MIDI_OUT), counter.GetPlug(0));
        master.AttachModule(nullptr);
        counter.Open();
        player.Open();
        master.SetRunning(true);
        while (!master.IsHaltRequested()) master.ProcessBlock(512);
        master.SetRunning(false);
        if (counter.count < events) state.SkipWithError("events missing");
        benchmark::DoNotOptimize(counter.count);
    }
    state.SetItemsProcessed(state.iterations() * events);
}
BENCHMARK(PlayDenseFile)->Unit(benchmark::kMillisecond);

void LoadDenseFile(benchmark::State& state) {
    const std::vector<uint8_t> file = DenseFile();
    for (auto _ : state) {
        ug_midi_player player;
        benchmark::DoNotOptimize(player.LoadImage(file.data(), file.size()));
    }
    state.SetBytesProcessed(state.iterations() * int64_t(file.size()));
}
BENCHMARK(LoadDenseFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
