// "Multistage Env" played from a document, its segments sent through the
// engine's queue as its panel control sends them: levels and segment times
// to the sample, the sustain hold and release, an edit of the held sustain
// level, an array shortened under the playing segment, and a note cut.
#include "modules/dsp/ug_envelope_ms.h"
#include "tests/modules/dsp/patch_doc_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Item = ug_envelope_ms::segment_item;
using patch_doc_rig::PatchWriter;
using patch_doc_rig::PlayedPatch;

constexpr float kRate = 44100.0f;

// A breakpoint list as the panel control makes it: (time, level) pairs, the
// slope of each from the one before (the first from (0, 0)), the sustain
// point of kind 1, the last of kind 2, and the closing {0, 10, 2}.
std::vector<Item> Breakpoints(const std::vector<std::pair<float, float>>& points, int sustain) {
    std::vector<Item> items;
    float t0 = 0.0f, l0 = 0.0f;
    for (size_t i = 0; i < points.size(); ++i) {
        const auto [t, l] = points[i];
        Item it;
        it.level = l;
        it.slope = std::fabs(l - l0) / std::max(std::fabs(t - t0), 0.0001f);
        it.kind = i + 1 == points.size() ? ug_envelope_ms::KIND_END
                  : static_cast<int>(i) == sustain ? ug_envelope_ms::KIND_SUSTAIN
                                                    : ug_envelope_ms::KIND_ORDINARY;
        items.push_back(it);
        t0 = t;
        l0 = l;
    }
    items.push_back({0.0f, 10.0f, ug_envelope_ms::KIND_END});
    return items;
}

// Samples a straight segment from a to b at slope (levels per second) takes.
int32_t SegmentSamples(float a, float b, float slope) {
    const float step = slope / kRate;
    return std::max(static_cast<int32_t>(std::fabs(b - a) / step), int32_t{1});
}

struct EnvelopePatch {
    explicit EnvelopePatch(const std::vector<Item>& items, module_rig::Signal gate, int32_t samples)
        : p(Document()) {
        twin = dynamic_cast<ug_envelope_ms*>(p.Twin("Env"));
        EXPECT_NE(twin, nullptr);
        if (twin == nullptr) return;
        // The panel control hands its array over before the engine runs.
        EXPECT_TRUE(SendEnvelopeSegments(twin, items.data(), static_cast<int32_t>(items.size())));
        const int g = p.Drive("Env", 0);
        p.SettingOf(g) = {true, 0.0f, std::move(gate)};
        probe = p.Probe("Env", 2, static_cast<size_t>(samples));
        p.Start();
    }
    static std::vector<uint8_t> Document() {
        PatchWriter w;
        auto* env = w.Add("Multistage Env", "Env");
        w.Plug(env, 0, "");  // Gate: driven by the test
        w.Plug(env, 1, "10");
        w.Plug(env, 2, "0");
        w.Plug(env, 3, "0");
        return w.Write();
    }
    // Runs up to (not including) sample t, a multiple of the block size.
    void RunTo(int32_t t) {
        p.Run(t - done);
        done = t;
    }
    const std::vector<float>& Out() const { return probe->samples; }

    PlayedPatch p;
    ug_envelope_ms* twin = nullptr;
    patch_doc_rig::audio_probe* probe = nullptr;
    int32_t done = 0;
};

module_rig::Signal GateBetween(int32_t on, int32_t off) {
    return [on, off](int32_t t) { return t >= on && t < off ? 1.0f : 0.0f; };
}

TEST(MultistageEnv, SegmentsReachTheirLevelsOnTheirSamplesHoldAtSustainAndRelease) {
    // Up to 10 V in 0.1 s, down to 5 V (the sustain point) by 0.3 s, and to
    // 0 V 0.2 s after the gate falls.
    const std::vector<Item> items = Breakpoints({{0.1f, 1.0f}, {0.3f, 0.5f}, {0.5f, 0.0f}}, 1);
    EnvelopePatch e(items, GateBetween(100, 20000), 32000);
    ASSERT_NE(e.twin, nullptr);
    e.RunTo(32000);
    const std::vector<float>& out = e.Out();
    const int32_t n1 = SegmentSamples(0.0f, 1.0f, items[0].slope);
    const int32_t n2 = SegmentSamples(1.0f, 0.5f, items[1].slope);
    const int32_t n3 = SegmentSamples(0.5f, 0.0f, items[2].slope);
    EXPECT_NEAR(n1, 4410, 1);
    EXPECT_EQ(out[99], 0.0f);
    EXPECT_FLOAT_EQ(out[100], items[0].slope / kRate);
    EXPECT_LT(out[100 + n1 - 2], 1.0f);
    EXPECT_EQ(out[100 + n1 - 1], 1.0f);
    EXPECT_LT(out[100 + n1 + n2 - 2], out[100 + n1 + n2 - 3]);
    EXPECT_EQ(out[100 + n1 + n2 - 1], 0.5f);
    for (int32_t t : {100 + n1 + n2, 15000, 19999}) EXPECT_EQ(out[static_cast<size_t>(t)], 0.5f) << t;
    EXPECT_LT(out[20000], 0.5f);
    EXPECT_GT(out[20000 + n3 - 2], 0.0f);
    EXPECT_EQ(out[20000 + n3 - 1], 0.0f);
    EXPECT_EQ(out[31999], 0.0f);
}

TEST(MultistageEnv, ANewOverallLevelWhileHoldingIsPutOutAndAnnouncedOnItsSample) {
    const std::vector<Item> items = Breakpoints({{0.01f, 1.0f}, {0.02f, 0.6f}, {0.1f, 0.0f}}, 1);
    PlayedPatch p(EnvelopePatch::Document());
    auto* twin = dynamic_cast<ug_envelope_ms*>(p.Twin("Env"));
    ASSERT_NE(twin, nullptr);
    ASSERT_TRUE(SendEnvelopeSegments(twin, items.data(), static_cast<int32_t>(items.size())));
    const int gate = p.Drive("Env", 0);
    p.SettingOf(gate) = {true, 0.0f, GateBetween(0, 100000)};
    // Added to the document's 10 V: 5 V from sample 5000 on.
    const int level = p.Drive("Env", 1);
    p.ChangeAt(5000, level, {false, -0.5f, {}});
    auto* probe = p.Probe("Env", 2, 8000);
    p.Start();
    p.Run(8000);
    EXPECT_EQ(probe->samples[4999], 0.6f);
    EXPECT_FLOAT_EQ(probe->samples[5000], 0.3f);
    EXPECT_FLOAT_EQ(probe->samples[7999], 0.3f);
    bool announced = false;
    for (const auto& a : probe->announcements) announced = announced || (a.time == 5000 && a.state == ST_STATIC);
    EXPECT_TRUE(announced);
}

TEST(MultistageEnv, WithoutASustainPointItRunsThroughAndStopsAtTheLastLevel) {
    const std::vector<Item> items = Breakpoints({{0.01f, 0.8f}, {0.02f, 0.2f}, {0.03f, 0.4f}}, -1);
    EnvelopePatch e(items, GateBetween(64, 30000), 6400);
    ASSERT_NE(e.twin, nullptr);
    e.RunTo(6400);
    const int32_t n1 = SegmentSamples(0.0f, 0.8f, items[0].slope);
    const int32_t n2 = SegmentSamples(0.8f, 0.2f, items[1].slope);
    const int32_t n3 = SegmentSamples(0.2f, 0.4f, items[2].slope);
    const std::vector<float>& out = e.Out();
    EXPECT_EQ(out[static_cast<size_t>(64 + n1 - 1)], 0.8f);
    EXPECT_EQ(out[static_cast<size_t>(64 + n1 + n2 - 1)], 0.2f);
    EXPECT_EQ(out[static_cast<size_t>(64 + n1 + n2 + n3 - 1)], 0.4f);
    EXPECT_EQ(out[6399], 0.4f);
}

TEST(MultistageEnv, AnEditedSustainLevelIsApproachedAtItsSlope) {
    const std::vector<Item> items = Breakpoints({{0.01f, 1.0f}, {0.02f, 0.5f}, {0.1f, 0.0f}}, 1);
    EnvelopePatch e(items, GateBetween(0, 100000), 20000);
    ASSERT_NE(e.twin, nullptr);
    e.RunTo(9984);
    EXPECT_EQ(e.Out()[9983], 0.5f);
    // The sustain point moves to 3 V; its slope is what the panel computes
    // for the new point.
    const std::vector<Item> edited = Breakpoints({{0.01f, 1.0f}, {0.02f, 0.3f}, {0.1f, 0.0f}}, 1);
    ASSERT_TRUE(SendEnvelopeSegments(e.twin, edited.data(), static_cast<int32_t>(edited.size())));
    e.RunTo(20000);
    const int32_t n = SegmentSamples(0.5f, 0.3f, edited[1].slope);
    const std::vector<float>& out = e.Out();
    EXPECT_LT(out[9984], 0.5f);
    EXPECT_GT(out[static_cast<size_t>(9984 + n - 2)], 0.3f);
    EXPECT_EQ(out[static_cast<size_t>(9984 + n - 1)], 0.3f);
    EXPECT_EQ(out[19999], 0.3f);
}

TEST(MultistageEnv, ShorteningTheArrayUnderThePlayingSegmentMovesToTheNewEnd) {
    // Four long segments; the array loses the last two while the third
    // plays: the envelope goes on to the new end's level from where it is.
    const std::vector<Item> items = Breakpoints({{0.1f, 1.0f}, {0.2f, 0.2f}, {0.3f, 0.9f}, {0.4f, 0.1f}}, -1);
    EnvelopePatch e(items, GateBetween(0, 100000), 30000);
    ASSERT_NE(e.twin, nullptr);
    e.RunTo(10048);  // inside the third segment (from 0.2 s)
    EXPECT_EQ(e.twin->current_segment, 2);
    const float from = e.Out()[10047];
    const std::vector<Item> shorter = Breakpoints({{0.1f, 1.0f}, {0.2f, 0.6f}}, -1);
    ASSERT_TRUE(SendEnvelopeSegments(e.twin, shorter.data(), static_cast<int32_t>(shorter.size())));
    EXPECT_EQ(e.twin->current_segment, 1);
    e.RunTo(30000);
    const int32_t n = SegmentSamples(from, 0.6f, shorter[1].slope);
    EXPECT_EQ(e.Out()[static_cast<size_t>(10048 + n - 1)], 0.6f);
    EXPECT_EQ(e.Out()[29999], 0.6f);
}

TEST(MultistageEnv, ACutFallsToZeroInAboutFifteenSamples) {
    const std::vector<Item> items = Breakpoints({{0.01f, 1.0f}, {0.02f, 0.7f}, {0.1f, 0.0f}}, 1);
    EnvelopePatch e(items, GateBetween(0, 100000), 6400);
    ASSERT_NE(e.twin, nullptr);
    e.RunTo(3200);
    e.twin->PostEvent(3300, UET_NOTE_CUT, 0, 60, nullptr, true);
    e.RunTo(6400);
    const std::vector<float>& out = e.Out();
    EXPECT_EQ(out[3299], 0.7f);
    EXPECT_LT(out[3300], 0.7f);
    EXPECT_GT(out[3312], 0.0f);
    EXPECT_EQ(out[3314], 0.0f);
    EXPECT_EQ(out[6399], 0.0f);
}

}  // namespace
