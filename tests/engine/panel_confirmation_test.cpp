// The engine's confirmations of patch-parameter values ("ppc" to the user
// interface) when the engine-to-panel queue overflows: whatever the queue
// refused or threw away, the user interface ends up with every parameter's
// latest value, each sent again once, with the flag of its latest change.
#include "engine/dsp_patch_manager.h"
#include "engine/dsp_patch_parameter.h"
#include "engine/uplug.h"
#include "engine/message_streams.h"
#include "engine/ug_container.h"
#include "engine/wq_audio_master.h"
#include "tests/engine/support/alloc_counter.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

// An application whose engine-to-panel queue is small.
class small_queue_host : public AudioMasterHost, public dsp_to_ui_que_owner {
public:
    explicit small_queue_host(int32_t size) : queue(this, size) {}
    dsp_to_ui_que* GetUiQueue() override { return &queue; }
    void OnUiQueueCommit() override {}
    void OnUiQueueFull() override {}
    dsp_to_ui_que queue;
};

struct confirmation {
    bool no_host_report;
    float value;
};

// Unbound float twins (range 0..1) of one patch memory, on an engine whose
// blocks run nothing but the master's own work.
class ConfirmationRig {
public:
    explicit ConfirmationRig(int32_t queue_size, int32_t twins) : host(queue_size) {
        root = std::make_unique<ug_container>();
        root->master = &master;
        manager = std::make_unique<dsp_patch_manager>(500, root.get());
        for (int32_t k = 0; k < twins; ++k) {
            auto* twin = static_cast<dsp_patch_parameter_float*>(
                manager->Adopt(std::make_unique<dsp_patch_parameter_float>()));
            twin->handle = 600 + k;
            twin->GetMetaData().SetRange(0.0f, 1.0f);
            this->twins.push_back(twin);
        }
    }
    ~ConfirmationRig() {
        manager.reset();
        root.reset();
    }
    void Block() { master.ProcessBlock(64); }
    // The user interface's drain: an overflowed queue is emptied first, then
    // every message is read; the confirmations by twin handle, in order.
    std::map<int32_t, std::vector<confirmation>> Drain() {
        host.queue.DiscardIfOverflowed();
        std::map<int32_t, std::vector<confirmation>> got;
        my_msg_que_input_stream in(&host.queue);
        while (in.Available() > 0) {
            const int32_t handle = in.ReadInt();
            EXPECT_EQ(uint32_t(in.ReadInt()), kMsgPatchParam);
            const bool flag = in.ReadBool();
            got[handle].push_back({flag, in.ReadFloat()});
        }
        return got;
    }

    small_queue_host host;
    WqAudioMaster master{&host};
    std::unique_ptr<ug_container> root;
    std::unique_ptr<dsp_patch_manager> manager;
    std::vector<dsp_patch_parameter_float*> twins;
};

float Value(int32_t k, int32_t round) { return float(k + 1) / 32.0f + float(round) / 4.0f; }

TEST(PanelConfirmation, EveryLatestValueArrivesOnceAfterTheQueueOverflowedWithoutEverOverflowingItAgain) {
    // 128 bytes hold nine float confirmations (13 bytes each); sent again,
    // seven at a time fit in the three quarters they may fill.
    ConfirmationRig rig(128, 18);
    const int32_t early = 16;  // confirmed before the overflow, never moved again
    const int32_t controlled = 17;  // moved last by a controller: reported to the host
    // Allocations on this thread, the engine's audio thread, during f.
    const auto allocationsOf = [](auto&& f) {
        alloc_counter::AllocationWindow window;
        f();
        return window.Allocations();
    };
    int64_t allocations = allocationsOf([&] {
        rig.twins[size_t(early)]->SetNormalisedFromHost(Value(early, 0));
        for (int32_t round = 0; round < 2; ++round)
            for (int32_t k = 0; k < 16; ++k) rig.twins[size_t(k)]->SetNormalisedFromHost(Value(k, round));
        rig.twins[size_t(controlled)]->OnMidiController(0, Value(controlled, 1));
    });
    EXPECT_TRUE(rig.host.queue.InDiscardMode());
    const uint32_t overflows = rig.host.queue.OverflowCount();
    allocations += allocationsOf([&] { rig.Block(); });  // the queue still discards: nothing is sent
    EXPECT_TRUE(rig.Drain().empty());  // the overflow's discard
    std::map<int32_t, std::vector<confirmation>> seen;
    for (int i = 0; i < 6; ++i) {
        allocations += allocationsOf([&] { rig.Block(); });
        for (auto& [handle, list] : rig.Drain())
            for (const confirmation& c : list) seen[handle].push_back(c);
    }
    const int32_t overflowsAfterTheFirst = int32_t(rig.host.queue.OverflowCount() - overflows);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(overflowsAfterTheFirst, 0);
    ASSERT_EQ(seen.size(), 18u);
    for (int32_t k = 0; k < 18; ++k) {
        const std::vector<confirmation>& list = seen[600 + k];
        ASSERT_EQ(list.size(), 1u) << k;
        const float latest = k == early ? Value(k, 0) : Value(k, 1);
        EXPECT_FLOAT_EQ(list[0].value, latest) << k;
        EXPECT_EQ(list[0].no_host_report, k != controlled) << k;
    }
    rig.Block();
    EXPECT_EQ(rig.manager->UnconfirmedCount(), 0);
}

TEST(PanelConfirmation, AValueTheUserInterfaceSentIsNotConfirmedAgainAndReadConfirmationsAreNotRepeated) {
    ConfirmationRig rig(64, 6);
    // Four fit (52 bytes); the fifth overflows the queue.
    for (int32_t k = 0; k < 5; ++k) rig.twins[size_t(k)]->SetNormalisedFromHost(Value(k, 0));
    ASSERT_TRUE(rig.host.queue.InDiscardMode());
    // The panel sets twin 4 itself: the user interface has that value.
    lock_free_fifo bytes(64);
    {
        my_msg_que_output_stream out(&bytes, 0, nullptr);
        out.WriteBool(false);
        out.WriteInt(0.75f);
        ASSERT_TRUE(out.Send());
    }
    my_msg_que_input_stream in(&bytes);
    rig.twins[4]->OnMessage(kMsgPatchParam, &in);
    EXPECT_FLOAT_EQ(rig.twins[4]->GetValue(), 0.75f);
    rig.Block();
    EXPECT_TRUE(rig.Drain().empty());
    rig.Block();
    std::map<int32_t, std::vector<confirmation>> got = rig.Drain();
    // Three of the four discarded go again (the quarter stays free), then the
    // fourth.
    rig.Block();
    for (auto& [handle, list] : rig.Drain())
        for (const confirmation& c : list) got[handle].push_back(c);
    EXPECT_EQ(got.size(), 4u);
    for (int32_t k = 0; k < 4; ++k) ASSERT_EQ(got[600 + k].size(), 1u) << k;
    EXPECT_EQ(got.count(604), 0u);

    // Without an overflow, a confirmation the user interface read is not
    // sent again.
    rig.twins[5]->SetNormalisedFromHost(Value(5, 1));
    EXPECT_EQ(rig.Drain()[605].size(), 1u);
    for (int i = 0; i < 3; ++i) rig.Block();
    EXPECT_TRUE(rig.Drain().empty());
    EXPECT_EQ(rig.manager->UnconfirmedCount(), 0);
}

TEST(PanelConfirmation, AWatchedOutputIsConfirmedAgainWithTheValueItHoldsThen) {
    ConfirmationRig rig(64, 5);
    UPlug output(nullptr, DR_OUT, DT_FLOAT);
    output.AllocateStorage();
    for (int32_t k = 0; k < 4; ++k) rig.twins[size_t(k)]->SetNormalisedFromHost(Value(k, 0));
    output.SetFloat(0.25f);
    rig.twins[4]->SendPlugValueToGui(&output);  // overflows the queue
    ASSERT_TRUE(rig.host.queue.InDiscardMode());
    output.SetFloat(0.5f);  // the module moved it again meanwhile
    rig.Block();
    EXPECT_TRUE(rig.Drain().empty());
    std::map<int32_t, std::vector<confirmation>> got;
    for (int i = 0; i < 3; ++i) {
        rig.Block();
        for (auto& [handle, list] : rig.Drain())
            for (const confirmation& c : list) got[handle].push_back(c);
    }
    ASSERT_EQ(got[604].size(), 1u);
    EXPECT_FLOAT_EQ(got[604][0].value, 0.5f);
    EXPECT_FALSE(got[604][0].no_host_report);
    EXPECT_FLOAT_EQ(rig.twins[4]->GetValue(), 0.0f);  // the twin's own value is not what went
    EXPECT_EQ(got.size(), 5u);
}

}  // namespace
