// The cost of one "Freq Analyser" analysis (window, 1024-point real FFT, 528
// bands, both decibel conversions and the smoothing) and of one GenProg
// frame (window, 1024-point complex FFT, 256 bands). Both run on the audio
// thread: the analyser at most once per panel refresh, GenProg every 512
// samples while it measures.
#include "modules/dsp/real_fft.h"
#include "modules/dsp/ug_freq_anal.h"
#include "modules/dsp/ug_genprog.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

void BM_RealFft1024(benchmark::State& state) {
    real_fft fft(1024);
    std::vector<float> data(1024);
    for (auto _ : state) {
        for (int i = 0; i < 1024; ++i) data[i] = std::sin(0.1f * i);
        fft.Forward(data.data());
        benchmark::DoNotOptimize(data.data());
    }
}
BENCHMARK(BM_RealFft1024);

void BM_FreqAnalyserAnalysis(benchmark::State& state) {
    ug_freq_anal analyser;
    analyser.Open();  // the band edges for 44.1 kHz (no engine: nothing else)
    for (int i = 0; i < ug_freq_anal::kCaptureSize; ++i) analyser.capture[i] = 0.5f * std::sin(0.142f * i);
    for (auto _ : state) {
        analyser.Analyse();
        analyser.TakeDisplays(nullptr, nullptr);
    }
}
BENCHMARK(BM_FreqAnalyserAnalysis);

void BM_GenProgFrame(benchmark::State& state) {
    ug_genprog genprog;
    ug_genprog_trigger trigger;
    genprog.trigger = &trigger;
    genprog.Open();  // the bin-to-band map for 44.1 kHz (no engine: no note)
    for (int i = 0; i < ug_genprog::kRingSize; ++i) genprog.ring[i] = 0.5f * std::sin(0.142f * i);
    for (auto _ : state) {
        genprog.frame_count = 0;  // keeps writing row 0 and scheduling nothing
        genprog.AnalyseFrame();
    }
}
BENCHMARK(BM_GenProgFrame);

}  // namespace

BENCHMARK_MAIN();
