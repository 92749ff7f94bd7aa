// The cost of a patch's size: documents of 10 to 5,000 "Float Adder"
// modules in three shapes (a chain, many summed into one, many pairs), each
// taken through the plug-in's whole life: the document loaded from its file
// (the plug-in object's construction), the engine built (resume), the first
// block, a steady block, and the close (suspend, then the object deleted).
// Every figure is the minimum over the repetitions; after the runs a table
// gives each phase per size and its growth exponent from 1,000 to 5,000
// modules (1 is linear).
#include "platform/file_system.h"
#include "plugin/wq_vst.h"
#include "tests/support/scale_patches.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using scalepatches::Shape;
using Clock = std::chrono::steady_clock;

// Times the phases of a plug-in's life on generated patches and keeps the fastest time of each in
// a global map keyed by shape and size. Each benchmark run writes its patch file once, then every
// iteration constructs, resumes, runs and destroys its own plug-in object. PrintTable reads the
// map, so main calls it after the runs have filled it.
constexpr int32_t kBlock = 512;
constexpr int kSteadyBlocks = 16;
constexpr int kSizes[] = {10, 100, 1000, 5000};

// The values index both the timing arrays and kPhaseNames, so the two lists must keep the same
// order; kPhases is the count and stays last.
enum Phase { kLoad, kBuild, kFirst, kSteady, kClose, kPhases };
const char* const kPhaseNames[kPhases] = {"load", "build", "first", "steady", "close"};

// Minimum seconds per phase, by shape and size.
std::map<std::pair<int, int>, std::array<double, kPhases>> g_results;

// Answers the version query with 2400, which stands for VST 2.4, and gives 0 to every other
// opcode.
intptr_t BenchHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void BM_PatchLife(benchmark::State& state) {
    const auto shape = Shape(state.range(0));
    const auto modules = int32_t(state.range(1));
    std::random_device seed;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("wq_scale_bench_" + std::to_string(seed()));
    std::filesystem::create_directories(folder);
    const std::vector<uint8_t> patch = scalepatches::AdderPatch(shape, modules);
    // The temporary stream closes at the end of this statement, so the patch is fully on disk
    // before a plug-in object reads it.
    std::ofstream((folder / "Scale.dat").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(patch.data()), std::streamsize(patch.size()));

    std::array<double, kPhases> best;
    best.fill(1e30);
    // A moving input keeps every adder awake.
    std::vector<float> out(kBlock), in(kBlock);
    // Gives scattered values from -0.5 to 0.499: i = 1 gives 919 and so 0.419, i = 2 gives 838 and
    // so 0.338.
    for (int i = 0; i < kBlock; ++i) in[size_t(i)] = float((i * 7919) % 1000) * 1e-3f - 0.5f;
    float* outs[] = {out.data(), out.data()};
    float* ins[] = {in.data(), in.data()};
    for (auto _ : state) {
        std::array<double, kPhases> t{};
        // The plug-in finds its patch through its own module path. No Scale.so is written; the
        // name only leads to the Scale.dat beside it.
        SetOwnModulePathForTesting((folder / "Scale.so").string());
        bool failed = false;
        auto t0 = Clock::now();
        auto effect = std::make_unique<WqVst>(&BenchHost, &failed);
        auto t1 = Clock::now();
        SetOwnModulePathForTesting("");
        if (failed) {
            state.SkipWithError("the patch did not load");
            break;
        }
        t[kLoad] = Seconds(t0, t1);
        // Rate and block size are set before the resume, which builds the engine, and stay outside
        // the timed span.
        effect->dispatcher(effSetSampleRate, 0, 0, nullptr, 44100.0f);
        effect->dispatcher(effSetBlockSize, 0, kBlock, nullptr, 0.0f);
        t0 = Clock::now();
        effect->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
        t1 = Clock::now();
        t[kBuild] = Seconds(t0, t1);
        t0 = Clock::now();
        effect->processReplacing(ins, outs, kBlock);
        t1 = Clock::now();
        t[kFirst] = Seconds(t0, t1);
        // Starts above any real time so that the first block replaces it; the phase ends up as the
        // fastest of the 16 blocks.
        t[kSteady] = 1e30;
        for (int i = 0; i < kSteadyBlocks; ++i) {
            t0 = Clock::now();
            effect->processReplacing(ins, outs, kBlock);
            t1 = Clock::now();
            t[kSteady] = std::min(t[kSteady], Seconds(t0, t1));
        }
        benchmark::DoNotOptimize(out.back());
        t0 = Clock::now();
        effect->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
        // Deletion belongs to the close phase, so the object is destroyed before the clock is
        // read.
        effect.reset();
        t1 = Clock::now();
        t[kClose] = Seconds(t0, t1);
        // The steady blocks are left out of the iteration time; they appear only in their own
        // counter and in the table.
        state.SetIterationTime(t[kLoad] + t[kBuild] + t[kFirst] + t[kClose]);
        // Each phase keeps its own minimum, so one row of results can combine times from different
        // iterations.
        for (int p = 0; p < kPhases; ++p) best[size_t(p)] = std::min(best[size_t(p)], t[size_t(p)]);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    for (int p = 0; p < kPhases; ++p) state.counters[std::string(kPhaseNames[p]) + "_ms"] = best[size_t(p)] * 1e3;
    g_results[{int(shape), modules}] = best;
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int shape = 0; shape < 3; ++shape)
        for (int size : kSizes) b->Args({shape, size});
}

void PrintTable() {
    std::printf("\nminimum per phase in ms; growth exponent log(t5000/t1000)/log(5)\n");
    std::printf("%-6s %-6s", "shape", "phase");
    for (int size : kSizes) std::printf(" %10d", size);
    std::printf(" %9s\n", "exponent");
    for (int shape = 0; shape < 3; ++shape) {
        for (int p = 0; p < kPhases; ++p) {
            std::printf("%-6s %-6s", scalepatches::ShapeName(Shape(shape)), kPhaseNames[p]);
            for (int size : kSizes) {
                auto it = g_results.find({shape, size});
                // A size that was not run, for instance because of a benchmark filter, has no
                // entry and prints as not-a-number.
                std::printf(" %10.4f", it != g_results.end() ? it->second[size_t(p)] * 1e3 : NAN);
            }
            auto a = g_results.find({shape, 1000}), b = g_results.find({shape, 5000});
            // The slope between the two largest sizes on a log scale: five times the time for five
            // times the modules gives 1, 25 times gives 2.
            double e = NAN;
            if (a != g_results.end() && b != g_results.end())
                e = std::log(b->second[size_t(p)] / a->second[size_t(p)]) / std::log(5.0);
            std::printf(" %9.2f\n", e);
        }
        auto s = g_results.find({shape, 1000});
        if (s != g_results.end())
            std::printf("%-6s first/steady at 1000: %.2f\n", scalepatches::ShapeName(Shape(shape)),
                        s->second[kFirst] / s->second[kSteady]);
    }
}

}  // namespace

// Manual time makes the library report the sum passed to SetIterationTime, without the setup
// between phases.
BENCHMARK(BM_PatchLife)->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintTable();
    return 0;
}
