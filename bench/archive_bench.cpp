// Archive throughput: reading and writing a graph the size of a large patch
// (thousands of small objects with strings and back references).
#include "platform/archive.h"
#include "platform/file.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/archive_fixtures.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Builds a holder of distinct child objects plus second pointers to some of them, then times
// storing that graph as bytes and loading it back. The write benchmark archives one prebuilt graph
// into a fresh writer per iteration. The read benchmark archives once before its timed loop and
// parses the same bytes each time.
std::unique_ptr<CHolder> MakeGraph(int kids) {
    auto h = std::make_unique<CHolder>();
    for (int i = 0; i < kids; ++i) h->items.push_back(new CKid(uint32_t(i)));
    // With 1000 kids, slots 0, 2, up to 998 are pushed a second time, so the holder has 1500
    // entries for 1000 distinct objects.
    for (int i = 0; i < kids; i += 2) h->items.push_back(h->items[size_t(i)]);
    return h;
}

void BM_ArchiveWrite(benchmark::State& state) {
    RegisterArchiveFixtureClasses();
    auto graph = MakeGraph(int(state.range(0)));
    for (auto _ : state) {
        ArchiveWriter w;
        w.ar() << graph.get();
        benchmark::DoNotOptimize(w.bytes().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ArchiveRead(benchmark::State& state) {
    RegisterArchiveFixtureClasses();
    auto graph = MakeGraph(int(state.range(0)));
    ArchiveWriter w;
    w.ar() << graph.get();
    std::vector<uint8_t> bytes = w.bytes();
    for (auto _ : state) {
        CMemFile f(bytes.data(), unsigned(bytes.size()));
        CArchive ar(&f, CArchive::load);
        std::unique_ptr<CObject> o(ar.ReadObject(RUNTIME_CLASS(CHolder)));
        benchmark::DoNotOptimize(o.get());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}

BENCHMARK(BM_ArchiveWrite)->Arg(1000)->Arg(40000);
BENCHMARK(BM_ArchiveRead)->Arg(1000)->Arg(40000);

}  // namespace

BENCHMARK_MAIN();
