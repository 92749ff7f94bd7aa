// The host automation queue as hosts that automate from their audio thread
// use it: that thread both writes and drains it, so a full queue must refuse
// at once, whole messages only, and take messages again after the drain.
#include "engine/lock_free_fifo.h"
#include "engine/message_streams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

class CountingOwner : public que_automation_to_dsp_owner {
public:
    void OnAutomationQueueCommit() override { ++commits; }
    void OnAutomationQueueFull() override { ++fulls; }
    int commits = 0;
    int fulls = 0;
};

bool SendHostValue(lock_free_fifo& queue, int32_t handle, float value) {
    my_msg_que_output_stream out(&queue, handle, kMsgPatchParamAuto);
    out.WriteInt(value);
    return out.Send();
}

TEST(AutomationQueue, AFullQueueRefusesWithoutWaitingAsksForADrainAndTakesMessagesAgainAfterIt) {
    CountingOwner owner;
    que_automation_to_dsp queue(&owner);
    ASSERT_EQ(queue.Size(), kAutomationToDspQueueSize);
    EXPECT_EQ(queue.FullWaitAttempts(), 0);
    const int32_t fits = (kAutomationToDspQueueSize - 1) / 12;  // 12 bytes a message
    for (int32_t i = 0; i < fits; ++i) ASSERT_TRUE(SendHostValue(queue, i, float(i)));
    EXPECT_FALSE(SendHostValue(queue, 999, 1.0f));
    EXPECT_FALSE(SendHostValue(queue, 998, 2.0f));
    EXPECT_EQ(queue.FullWaitsTaken(), 0);
    // Each refusal asks the partner for a drain again: messages committed
    // while it asked for none must not block the queue for good.
    EXPECT_EQ(owner.commits, fits);
    EXPECT_EQ(owner.fulls, 2);
    EXPECT_EQ(queue.BytesAvailable(), fits * 12);  // nothing of the refused ones

    my_msg_que_input_stream in(&queue);
    for (int32_t i = 0; i < fits; ++i) {
        ASSERT_EQ(in.ReadInt(), i);
        ASSERT_EQ(uint32_t(in.ReadInt()), kMsgPatchParamAuto);
        ASSERT_EQ(in.ReadFloat(), float(i));
    }
    EXPECT_TRUE(SendHostValue(queue, 7, 0.5f));
    EXPECT_EQ(in.ReadInt(), 7);
    EXPECT_EQ(uint32_t(in.ReadInt()), kMsgPatchParamAuto);
    EXPECT_EQ(in.ReadFloat(), 0.5f);
    EXPECT_TRUE(queue.IsEmpty());
}

}  // namespace
