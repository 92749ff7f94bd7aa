// The host's input samples pass through the engine on the same grid
// whatever the length of the calls that bring them: "VST Input" wired
// straight to "VST Output" answers every input sample exactly one
// sub-block later, in every channel, for every partition of the stream.
#include "docmodel/container.h"
#include "docmodel/plug2.h"
#include "docmodel/ug.h"
#include "plugin/wavequill_app.h"
#include "tests/plugin/module_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

[[maybe_unused]] ::testing::Environment* const kInputHooks =
    ::testing::AddGlobalTestEnvironment(new plugintest::ModuleHooks);

constexpr int32_t kHostBlock = 441;  // a grid cell of 63
constexpr int32_t kChannels = 2;
constexpr int32_t kFrames = 6000;

CUG* Add(CWavequillAppVST& app, const char* id) {
    auto* module = static_cast<CUG*>(CDocOb::CreateByTypeId(id));
    EXPECT_NE(module, nullptr) << id;
    app.GetDocument()->GetRoot()->InsertChild(module);
    module->Init(false);
    return module;
}

CPlug2* Spare(CUG* m, int32_t direction) {
    for (int n = 0;; ++n) {
        CPlug2* p = m->FindPlug(direction, DT_AUDIO, n);
        if (p == nullptr || p->IsUnusedSpare()) return p;
    }
}

// Renders the input through "VST Input" -> "VST Output" in calls of the
// given lengths (repeated to the end of the input).
std::vector<std::vector<float>> PassThrough(const std::vector<std::vector<float>>& input,
                                            const std::vector<int32_t>& calls, int32_t* latency) {
    auto app = std::make_unique<CWavequillAppVST>();
    EXPECT_TRUE(app->InitInstance());
    auto doc = std::make_unique<CWavequillDocVST>(app.get());
    EXPECT_TRUE(doc->NewDocument());
    app->AdoptDocument(std::move(doc));
    app->SetHostBlockSize(kHostBlock);
    CUG* in = Add(*app, "VST Input");
    CUG* out = Add(*app, "VST Output");
    for (int32_t c = 0; c < kChannels; ++c) {
        CPlug2* from = Spare(in, DR_OUT);
        CPlug2* to = Spare(out, DR_IN);
        EXPECT_TRUE(from != nullptr && to != nullptr && from->ConnectTo(to) != nullptr);
    }
    app->StartEngine(app->GetDocument()->GetRoot());
    EXPECT_TRUE(app->IsSoundRunning());
    *latency = app->GetEngineBlockSize();

    std::vector<std::vector<float>> output(kChannels, std::vector<float>(size_t(kFrames), 9.0f));
    std::vector<float*> ins(kChannels), outs(kChannels);
    int32_t done = 0;
    for (size_t i = 0; done < kFrames; ++i) {
        const int32_t n = std::min(calls[i % calls.size()], kFrames - done);
        for (int32_t c = 0; c < kChannels; ++c) {
            // The host's buffers hold only this call.
            ins[size_t(c)] = const_cast<float*>(input[size_t(c)].data()) + done;
            outs[size_t(c)] = output[size_t(c)].data() + done;
        }
        app->ProcessBlock(ins.data(), outs.data(), kChannels, n);
        done += n;
    }
    app->StopEngine();
    return output;
}

TEST(HostInputPartition, InputComesBackOneSubBlockLaterWhateverTheCalls) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    std::vector<std::vector<float>> input(kChannels, std::vector<float>(size_t(kFrames)));
    for (auto& channel : input)
        for (float& v : channel) v = sample(random);

    std::vector<int32_t> randomCalls;
    std::uniform_int_distribution<int32_t> length(1, kHostBlock);
    for (int i = 0; i < 200; ++i) randomCalls.push_back(length(random));
    const struct {
        const char* name;
        std::vector<int32_t> calls;
    } partitions[] = {
        {"whole blocks", {kHostBlock}},
        {"one frame a call", {1}},
        {"grid cells and next to them", {63, 62, 64, 126, 1}},
        {"random lengths", randomCalls},
    };
    for (const auto& p : partitions) {
        SCOPED_TRACE(p.name);
        int32_t latency = 0;
        const auto output = PassThrough(input, p.calls, &latency);
        EXPECT_EQ(latency, 63);
        for (int32_t c = 0; c < kChannels; ++c) {
            for (int32_t t = 0; t < kFrames; ++t) {
                const float expected = t < latency ? 0.0f : input[size_t(c)][size_t(t - latency)];
                ASSERT_EQ(output[size_t(c)][size_t(t)], expected) << "channel " << c << " frame " << t;
            }
        }
    }
}

}  // namespace
