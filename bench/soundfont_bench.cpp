// A real MIDI file (openttd-openmsx) through a real bank (TimGM6mb.sf2),
// rendered offline on one core: the "Soundfont Player" in a container on
// the engine (64 voices, 8-tap interpolation), against FluidSynth's fast
// file render of the same file with the same bank in the same run (64
// voices, reverb and chorus off, one core).
//
//   real-time factor = seconds of audio / seconds of rendering
//
// Each benchmark reports its "realtime_factor"; the program prints both
// and their ratio at the end. Both figures include loading the bank.
// Needs the Debian packages timgm6mb-soundfont, openttd-openmsx and
// fluidsynth; a missing one skips the benchmark with a message.
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "engine/ug_voice_modules.h"
#include "engine/wq_audio_master.h"
#include "modules/midi/smf_reader.h"
#include "modules/sample/ug_sample_player.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times two offline renderings of one song with one bank and compares their speed. ReadSong turns
// the song into channel messages stamped with sample positions, and RenderOurs builds a fresh
// engine graph and feeds it those messages block by block. The other benchmark runs an external
// program and works out the audio length from the file it wrote. Each leaves its factor in a
// global, which main prints after the runs.
constexpr const char* kBank = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr const char* kSong = "/usr/share/games/openttd/baseset/openmsx/chemistry_lab.mid";
constexpr float kRate = 44100.0f;
constexpr int32_t kBlock = 512;
constexpr int16_t kVoices = 64;

// Zero means that the benchmark has produced no figure; main then leaves out the comparison.
double g_ours = 0.0, g_fluid = 0.0;

class MidiSource : public ug_base {
public:
    // Has no work of its own per block: RenderOurs sends the messages straight through midi_out.
    MidiSource() { SetRoutine(&MidiSource::DoNothing); }
    ug_base* Create() override { return new MidiSource; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        d.Add(InterfaceObject(&midi_out, PlugMemberType::MidiOutput, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "",
                              nullptr));
    }
    midi_output midi_out;
};

// Reads both mixes, so that nothing upstream is skipped.
class Sink : public ug_base {
public:
    Sink() { SetRoutine(&Sink::Read); }
    ug_base* Create() override { return new Sink; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        using M = PlugMemberType;
        d.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Left", DR_IN, DT_AUDIO, "0", "", 0, "", &in[0]));
        d.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Right", DR_IN, DT_AUDIO, "0", "", 0, "", &in[1]));
    }
    // Adds up the squares of both channels over the samples from start to start + count - 1, so
    // the total also shows whether any sound arrived.
    void Read(int start, int count) {
        for (int k = 0; k < count; ++k) energy += double(in[0][start + k]) * in[0][start + k] + double(in[1][start + k]) * in[1][start + k];
    }
    float* in[2] = {};
    double energy = 0.0;
};

class BankSource : public soundfont_bank_source {
public:
    SoundFontBank* CurrentBank() override { return bank; }
    SoundFontBank* bank = nullptr;
};

struct TimedMessage {
    int64_t sample;
    // Status in the low byte, then the first and second data bytes: a note-on 0x90 for key 60 at
    // velocity 100 becomes 0x643C90.
    int32_t word;
};

// Appends the channel events in the order the reader gives them and sets the length in samples,
// including the tail. Returns false if the file is missing, empty or cannot be parsed.
bool ReadSong(std::vector<TimedMessage>& messages, int64_t& length) {
    std::ifstream f(kSong, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    SmfFile smf;
    if (bytes.empty() || !smf.Parse(bytes)) return false;
    for (const SmfEvent& e : smf.Events())
        if (e.kind == SmfEventKind::Channel)
            messages.push_back({smf.TickToSample(e.tick, kRate), e.status | e.data1 << 8 | e.data2 << 16});
    // Two seconds after the last event for the releases.
    length = smf.TickToSample(smf.EndTick(), kRate) + int64_t(2 * kRate);
    return true;
}

bool Available(benchmark::State& state) {
    for (const char* path : {kBank, kSong})
        if (!std::filesystem::exists(path)) {
            state.SkipWithError((std::string(path) + " is not installed").c_str());
            return false;
        }
    return true;
}

// Renders the whole song through the player; returns the seconds taken.
double RenderOurs(const std::vector<TimedMessage>& messages, int64_t length, double& energy) {
    // The span runs from here until the bank has been released, so building and tearing down the
    // engine count as well.
    const auto begin = std::chrono::steady_clock::now();
    BankSource source;
    CFile file;
    if (!file.Open(kBank, CFile::modeRead | CFile::typeBinary)) return 0.0;
    source.bank = new SoundFontBank(soundfont_file::Load(file));
    // This reference keeps the bank alive for the whole render; it is given back only after the
    // engine is gone.
    source.bank->AddRef();
    // Channels count from 0, so 9 is MIDI channel 10, the General MIDI drum channel; bank 128 is
    // where SoundFonts keep percussion.
    for (int ch = 0; ch < 16; ++ch) source.bank->SetBank(ch, ch == 9 ? 128 : 0);
    for (int ch = 0; ch < 16; ++ch) source.bank->SetProgram(ch, 0);
    {
        // The inner scope destroys the master and its modules before the bank they play from is
        // released.
        WqAudioMaster master;
        master.UpdateBlockSize(kBlock);
        master.SetSampleRate(kRate);
        auto root = std::make_unique<ug_container>();
        // Each module needs its master and its plugs set up before GetPlug and ConnectPlugs can be
        // used on it.
        const auto prepare = [&](ug_base* m) {
            m->master = &master;
            m->CreateDescribedPlugs();
            m->AllocatePlugStorage();
            m->PrepareAudioPlugs();
        };
        const auto add = [&](ug_base* m) {
            prepare(m);
            root->AdoptModule(m);
            return m;
        };
        prepare(root.get());
        root->max_voices = kVoices;
        auto* midi = static_cast<MidiSource*>(add(new MidiSource));
        auto* player = static_cast<ug_sample_player2*>(add(new ug_sample_player2));
        player->bank_source = &source;
        // One combiner per side stands between the player and the sink: plug 1 takes the player's
        // output, plug 0 feeds the sink.
        ug_base* left = add(ug_voice_combiner::CreateObject());
        ug_base* right = add(ug_voice_combiner::CreateObject());
        auto* sink = static_cast<Sink*>(add(new Sink));
        sink->flags |= UGF_NEVER_SLEEPS;
        ug_base::ConnectPlugs(midi->GetPlug(0), player->GetPlug(ug_sample_player2::PN_MIDI_IN));
        ug_base::ConnectPlugs(player->GetPlug(ug_sample_player2::PN_LEFT_OUT), left->GetPlug(1));
        ug_base::ConnectPlugs(player->GetPlug(ug_sample_player2::PN_RIGHT_OUT), right->GetPlug(1));
        ug_base::ConnectPlugs(left->GetPlug(0), sink->GetPlug(0));
        ug_base::ConnectPlugs(right->GetPlug(0), sink->GetPlug(1));
        // Runs after all connections are made and max_voices is set, and before the container is
        // attached to the master and started.
        root->DisconnectIo();
        root->SortModules();
        root->PrepareVoices();
        master.Attach(root.get());
        master.SetRunning(true);
        size_t next = 0;
        // Renders whole blocks only, so the last one may run past the end: a length of 1000
        // samples takes two blocks, 1024 samples.
        while (master.clock < length) {
            const int64_t block_end = int64_t(master.clock) + kBlock;
            // Sends what falls before the end of this block: with the clock at 1024, a message at
            // 1535 goes now and one at 1536 waits. The index only moves forward, so messages must
            // be in ascending sample order. A stamp earlier than the clock is raised to the clock.
            for (; next < messages.size() && messages[next].sample < block_end; ++next)
                midi->midi_out.Send(int32_t(std::max<int64_t>(messages[next].sample, master.clock)), messages[next].word);
            master.ProcessBlock(kBlock);
        }
        // The sink was handed to the container, so its total is copied before the container is
        // destroyed.
        energy = sink->energy;
        root.reset();
    }
    source.bank->Release();
    SoundFontBank::DeleteReleased();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void BM_SoundFontPlayerSong(benchmark::State& state) {
    if (!Available(state)) return;
    // The song is parsed once here, outside the timed renders.
    std::vector<TimedMessage> messages;
    int64_t length = 0;
    if (!ReadSong(messages, length)) {
        state.SkipWithError("the song cannot be read");
        return;
    }
    double seconds = 0.0, energy = 0.0;
    for (auto _ : state) {
        seconds = RenderOurs(messages, length, energy);
        state.SetIterationTime(seconds);
    }
    // Seconds of audio over the time of the last iteration: 120 seconds rendered in 0.5 would give
    // 240.
    g_ours = double(length) / kRate / seconds;
    state.counters["realtime_factor"] = g_ours;
    state.counters["audio_seconds"] = double(length) / kRate;
    state.counters["energy"] = energy;
}
BENCHMARK(BM_SoundFontPlayerSong)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_FluidSynthSong(benchmark::State& state) {
    if (!Available(state)) return;
    if (std::system("command -v fluidsynth > /dev/null 2>&1") != 0) {
        state.SkipWithError("fluidsynth is not installed");
        return;
    }
    std::vector<TimedMessage> messages;
    int64_t length = 0;
    ReadSong(messages, length);
    const std::string raw = (std::filesystem::temp_directory_path() / "wq_soundfont_bench.raw").string();
    // The voice limit comes from kVoices, but the rate is written out as 44100 and has to follow
    // any change to kRate. Raw float output has no header, which the length calculation below
    // relies on.
    const std::string command = "fluidsynth -ni -q -R 0 -C 0 -o synth.cpu-cores=1 -o synth.polyphony=" +
                                std::to_string(kVoices) + " -r 44100 -O float -T raw -F '" + raw + "' '" + kBank +
                                "' '" + kSong + "' > /dev/null 2>&1";
    double seconds = 0.0;
    for (auto _ : state) {
        // The span covers the whole process: its start, loading the bank and the song, rendering
        // and writing the file.
        const auto begin = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("fluidsynth failed");
            return;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(seconds);
    }
    // Two float channels at 44100 Hz take 352,800 bytes a second, so a file of 3,528,000 bytes
    // holds 10 seconds. The size must be read before the file is removed.
    const double audio = double(std::filesystem::file_size(raw)) / (2.0 * sizeof(float) * kRate);
    std::filesystem::remove(raw);
    g_fluid = audio / seconds;
    state.counters["realtime_factor"] = g_fluid;
    state.counters["audio_seconds"] = audio;
}
BENCHMARK(BM_FluidSynthSong)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_ours > 0.0 && g_fluid > 0.0)
        std::printf("real-time factors: Soundfont Player %.1f, FluidSynth %.1f, ratio %.2f\n", g_ours, g_fluid,
                    g_ours / g_fluid);
    return 0;
}
