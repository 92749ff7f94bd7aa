// Host values of patch parameters set away from the creating thread when the
// engine's automation queue cannot take them: the adapter keeps the latest
// value and sends it at the audio thread's call back, so the engine always
// ends with the last value the host set, whatever order the sends took.

#include "params/host_parameters.h"

#include "params/patch_manager.h"
#include "params/patch_messages.h"
#include "params/patch_parameter.h"
#include "tests/params/patch_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

// An automation queue that refuses while full and logs what it took.
class QueueSite : public HostParameterSite {
public:
    bool IsCreatingThread() override { return false; }
    bool HasEngine() override { return true; }
    void AutomateHost(int32_t, float) override {}
    bool QueueAutomation(int32_t handle, uint32_t id, const void* payload, int32_t length) override {
        if (full || id != kPatchMsgHostValue || length != 4) return false;
        float value = 0.0f;
        std::memcpy(&value, payload, 4);
        if (whileSending) std::exchange(whileSending, {})();
        taken.emplace_back(handle, value);
        return true;
    }
    void RequestPendingApply() override { ++applyRequests; }
    bool ApplyToEngineTwin(generic_parameter*, float) override { return false; }

    bool full = false;
    // Runs once inside the next accepted send, before it lands.
    std::function<void()> whileSending;
    std::vector<std::pair<int32_t, float>> taken;
    int applyRequests = 0;
};

class HostAutomationQueue : public ::testing::Test {
protected:
    void SetUp() override {
        manager.SetEngineLink(&link);
        for (int i = 0; i < 2; ++i) {
            plugs[i].SetRange(0.0f, 1.0f);
            auto owned = std::make_unique<PatchParameterFloat>(0.0f);
            owned->GetNameVariable().SetValue(i == 0 ? "A" : "B");
            parameters[i] = owned.get();
            manager.Register(std::move(owned));
            parameters[i]->BindFeature(&plugs[i]);
        }
        list.Build(&manager, {}, &site);
        ASSERT_EQ(list.GetCount(), 2);
    }
    void TearDown() override { manager.SetEngineLink(nullptr); }
    int32_t Handle(int i) const { return parameters[i]->GetMessageHandle(); }
    param_info_new* Adapter(int i) const { return static_cast<param_info_new*>(list.At(i)); }

    patch_test::RecordingLink link;
    CPatchManager manager;
    variable<float, MetaData_float> plugs[2];
    PatchParameterFloat* parameters[2] = {};
    QueueSite site;
    HostParameterList list;
};

TEST_F(HostAutomationQueue, AFullQueueKeepsOnlyTheLatestValueOfEachParameterForTheCallBack) {
    site.full = true;
    list.SetParameter(0, 0.1f);
    list.SetParameter(0, 0.2f);
    list.SetParameter(0, 0.3f);
    list.SetParameter(1, 0.6f);
    EXPECT_TRUE(site.taken.empty());
    EXPECT_TRUE(Adapter(0)->HasUnsentValue());
    EXPECT_TRUE(Adapter(1)->HasUnsentValue());
    EXPECT_GE(site.applyRequests, 1);
    EXPECT_FLOAT_EQ(list.GetParameter(0), 0.3f);  // the host reads what it set

    // Still full at the call back: kept, asked for again.
    const int requests = site.applyRequests;
    list.ApplyPendingValues();
    EXPECT_TRUE(site.taken.empty());
    EXPECT_GT(site.applyRequests, requests);

    // The engine drained: one message per parameter, its latest value.
    site.full = false;
    list.ApplyPendingValues();
    EXPECT_EQ(site.taken, (std::vector<std::pair<int32_t, float>>{{Handle(1), 0.6f}, {Handle(0), 0.3f}}));
    EXPECT_FALSE(Adapter(0)->HasUnsentValue());
    EXPECT_FALSE(Adapter(1)->HasUnsentValue());
    list.ApplyPendingValues();
    EXPECT_EQ(site.taken.size(), 2u);
}

TEST_F(HostAutomationQueue, AValueOvertakenWhileItWasSentIsFollowedByTheLatest) {
    // A newer value goes out (another thread, here nested) before the older
    // one lands: the older one must not be the engine's last word.
    site.whileSending = [this] { list.SetParameter(0, 0.9f); };
    list.SetParameter(0, 0.4f);
    EXPECT_EQ(site.taken, (std::vector<std::pair<int32_t, float>>{{Handle(0), 0.9f}, {Handle(0), 0.4f}}));
    EXPECT_TRUE(Adapter(0)->HasUnsentValue());
    list.ApplyPendingValues();
    ASSERT_EQ(site.taken.size(), 3u);
    EXPECT_EQ(site.taken.back(), std::make_pair(Handle(0), 0.9f));
    EXPECT_FALSE(Adapter(0)->HasUnsentValue());
}

}  // namespace
