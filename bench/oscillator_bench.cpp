// Oscillator voices per core: the time one running "Oscillator" takes for a
// sub-block of 128 samples at 44.1 kHz, turned into the number of such
// oscillators one core could run in real time,
// voices = (128 / 44100 s) / time per sub-block.
//
// Only the oscillator is in the engine's run list; its inputs come from a
// module whose blocks were filled once (running inputs hold one sub-block of
// a modulating signal), so the figure is the oscillator's own cost.
#include "engine/ug_base.h"
#include "engine/wq_audio_master.h"
#include "modules/dsp/ug_oscillator2.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

constexpr float kSampleRate = 44100.0f;
constexpr int32_t kSubBlock = 128;

// Outputs for every oscillator input, in the oscillator's plug order
// without "Audio Out"; never processed itself.
class HeldInputs : public ug_base {
public:
    enum { PITCH, PULSE_WIDTH, WAVEFORM, SYNC, PHASE_MOD, FREQ_SCALE, PM_DEPTH, SMOOTH, XFADE, COUNT };
    ug_base* Create() override { return new HeldInputs; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        using M = PlugMemberType;
        d.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Pitch", DR_OUT, DT_AUDIO, "0", "", 0, "", nullptr));
        d.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Width", DR_OUT, DT_AUDIO, "0", "", 0, "", nullptr));
        d.Add(InterfaceObject(&waveform, M::Short, "Waveform", DR_OUT, DT_ENUM, "0", "", 0, "", nullptr));
        d.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Sync", DR_OUT, DT_AUDIO, "0", "", 0, "", nullptr));
        d.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "PM", DR_OUT, DT_AUDIO, "0", "", 0, "", nullptr));
        d.Add(InterfaceObject(&freq_scale, M::Short, "Scale", DR_OUT, DT_ENUM, "0", "", 0, "", nullptr));
        d.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Depth", DR_OUT, DT_AUDIO, "0", "", 0, "", nullptr));
        d.Add(InterfaceObject(&smooth, M::Bool, "Smooth", DR_OUT, DT_BOOL, "1", "", 0, "", nullptr));
        d.Add(InterfaceObject(&xfade, M::Bool, "XFade", DR_OUT, DT_BOOL, "1", "", 0, "", nullptr));
    }
    float* Samples(int plug) { return GetPlug(plug)->GetSamplePointer(); }
    void Fill(int plug, float value) {
        for (int32_t k = 0; k < kSubBlock; ++k) Samples(plug)[k] = value;
    }
    template <class F>
    void Run(int plug, F signal) {
        for (int32_t k = 0; k < kSubBlock; ++k) Samples(plug)[k] = signal(k);
        GetPlug(plug)->state = ST_RUN;
    }

    int16_t waveform = ug_oscillator2::WS_SAW;
    int16_t freq_scale = 0;
    bool smooth = true;
    bool xfade = true;
};

enum Variant {
    SAW_STATIC_PITCH,
    SAW_RUNNING_PITCH,
    SINE_RUNNING_PM,
    PULSE_RUNNING_PITCH_AND_WIDTH,
    SAW_AUDIO_RATE_SYNC,
    WHITE_NOISE,
    PINK_NOISE,
};

void BM_OscillatorSubBlock(benchmark::State& state) {
    const auto variant = static_cast<Variant>(state.range(0));
    WqAudioMaster master;
    master.SetSampleRate(kSampleRate);
    master.UpdateBlockSize(kSubBlock);

    HeldInputs inputs;
    ug_oscillator2 osc;
    for (ug_base* m : {static_cast<ug_base*>(&inputs), static_cast<ug_base*>(&osc)}) {
        m->master = &master;
        m->CreateDescribedPlugs();
        m->AllocatePlugStorage();
        m->PrepareAudioPlugs();
    }
    inputs.Fill(HeldInputs::PITCH, 0.5f);
    inputs.Fill(HeldInputs::PULSE_WIDTH, 0.0f);
    inputs.Fill(HeldInputs::SYNC, -0.5f);
    inputs.Fill(HeldInputs::PHASE_MOD, 0.0f);
    inputs.Fill(HeldInputs::PM_DEPTH, 0.5f);
    auto vibrato = [](int32_t k) { return 0.5f + 0.01f * std::sin(0.05f * k); };
    switch (variant) {
    case SAW_STATIC_PITCH:
        break;
    case SAW_RUNNING_PITCH:
        inputs.Run(HeldInputs::PITCH, vibrato);
        break;
    case SINE_RUNNING_PM:
        inputs.waveform = ug_oscillator2::WS_SINE;
        inputs.Run(HeldInputs::PHASE_MOD, [](int32_t k) { return 0.3f * std::sin(0.1f * k); });
        break;
    case PULSE_RUNNING_PITCH_AND_WIDTH:
        inputs.waveform = ug_oscillator2::WS_PULSE;
        inputs.Run(HeldInputs::PITCH, vibrato);
        inputs.Run(HeldInputs::PULSE_WIDTH, [](int32_t k) { return 0.5f * std::sin(0.02f * k); });
        break;
    case SAW_AUDIO_RATE_SYNC:
        // About 300 Hz of sync edges, each with its 4-sample crossfade.
        inputs.Run(HeldInputs::SYNC, [](int32_t k) { return std::sin(0.043f * k); });
        break;
    case WHITE_NOISE:
        inputs.waveform = ug_oscillator2::WS_WHITE_NOISE;
        break;
    case PINK_NOISE:
        inputs.waveform = ug_oscillator2::WS_PINK_NOISE;
        break;
    }
    const int32_t plug_of[HeldInputs::COUNT] = {
        ug_oscillator2::PN_PITCH,    ug_oscillator2::PN_PULSE_WIDTH, ug_oscillator2::PN_WAVEFORM,
        ug_oscillator2::PN_SYNC,     ug_oscillator2::PN_PHASE_MOD,   ug_oscillator2::PN_FREQ_SCALE,
        ug_oscillator2::PN_PM_DEPTH, ug_oscillator2::PN_SMOOTH_PEAKS, ug_oscillator2::PN_SYNC_XFADE,
    };
    for (int i = 0; i < HeldInputs::COUNT; ++i) ug_base::ConnectPlugs(inputs.GetPlug(i), osc.GetPlug(plug_of[i]));
    master.AttachModule(&osc);
    // Past the opening crossfade.
    for (int i = 0; i < 8; ++i) master.ProcessBlock(kSubBlock);

    const float* out = osc.GetPlug(ug_oscillator2::PN_AUDIO_OUT)->GetSamplePointer();
    for (auto _ : state) {
        master.ProcessBlock(kSubBlock);
        benchmark::DoNotOptimize(out[kSubBlock - 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSubBlock);
    // (128 / 44100 s) per iteration: iterations x that / elapsed seconds.
    state.counters["voices"] =
        benchmark::Counter(static_cast<double>(kSubBlock) / kSampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_OscillatorSubBlock)
    ->ArgName("variant")
    ->Arg(SAW_STATIC_PITCH)
    ->Arg(SAW_RUNNING_PITCH)
    ->Arg(SINE_RUNNING_PM)
    ->Arg(PULSE_RUNNING_PITCH_AND_WIDTH)
    ->Arg(SAW_AUDIO_RATE_SYNC)
    ->Arg(WHITE_NOISE)
    ->Arg(PINK_NOISE);

}  // namespace
BENCHMARK_MAIN();
