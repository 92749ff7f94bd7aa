// The engine's own cost per sub-block: the block loop and the run-list walk
// with modules that have nothing to do. Sleeping modules have left the run
// list and should cost next to nothing; running trivial modules show what
// one processing step costs each.
#include "engine/ug_base.h"
#include "engine/wq_audio_master.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

class IdleModule : public ug_base {
public:
    explicit IdleModule(bool sleeps) {
        if (sleeps) SetRoutine(&ug_base::SleepRoutine);
        else SetRoutine(&IdleModule::Touch);
    }
    ug_base* Create() override { return new IdleModule(false); }
    void DescribePlugs(InterfaceObjectArray& d) override {
        d.Add(InterfaceObject(nullptr, PlugMemberType::SampleBlockPointer, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "",
                              &out));
    }
    void Touch(int start, int count) { out[start + count - 1] = 0.0f; }
    float* out = nullptr;
};

void RunEngine(benchmark::State& state, bool sleeping) {
    const int modules = static_cast<int>(state.range(0));
    WqAudioMaster master;
    master.UpdateBlockSize(512);  // sub-block 128
    std::vector<std::unique_ptr<IdleModule>> graph;
    master.AttachModule(nullptr);
    for (int i = 0; i < modules; ++i) {
        graph.push_back(std::make_unique<IdleModule>(sleeping));
        IdleModule* m = graph.back().get();
        m->master = &master;
        m->sort_order = i;
        m->CreateDescribedPlugs();
        m->PrepareAudioPlugs();
        m->Open();
    }
    master.SetRunning(true);
    master.ProcessBlock(master.GetBlockSize());  // sleepers leave the run list here
    for (auto _ : state) {
        master.ProcessBlock(master.GetBlockSize());
        benchmark::ClobberMemory();
    }
    state.counters["sub_blocks"] = benchmark::Counter(static_cast<double>(state.iterations()));
    graph.clear();
}

void BM_SubBlockSleepingModules(benchmark::State& state) { RunEngine(state, true); }
void BM_SubBlockRunningTrivialModules(benchmark::State& state) { RunEngine(state, false); }

}  // namespace

BENCHMARK(BM_SubBlockSleepingModules)->Arg(100);
BENCHMARK(BM_SubBlockRunningTrivialModules)->Arg(100);
BENCHMARK_MAIN();
