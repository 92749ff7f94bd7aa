/*
 * Checks the byte queues between user interface, automation and engine, the message streams
 * layered on them, and the handle tables that route messages to targets. A message is opened on a
 * queue, written field by field and published by Send; a drain then reads the handle and id and
 * passes the rest to the target found for that handle. The tests pin down that a message arrives
 * whole or not at all. Small owner and target types count hook calls and record values. The last
 * queue test runs a writer and a reader thread against one queue.
 */
#include "docmodel/utilities.h"
#include "engine/handle_table.h"
#include "engine/lock_free_fifo.h"
#include "engine/message_streams.h"
#include "engine/msg_targets.h"
#include "platform/cstring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Takes only what is committed: the size comes from BytesAvailable, so bytes of a message still
// being written stay in the queue.
std::vector<uint8_t> ReadAll(lock_free_fifo& q) {
    std::vector<uint8_t> bytes(size_t(q.BytesAvailable()));
    if (!bytes.empty()) q.Read(bytes.data(), int32_t(bytes.size()));
    return bytes;
}

// Counts the hook calls. With drain_on_full set, the full hook makes room from inside the failing
// write, so that write can still succeed.
struct GuiOwner : ui_to_dsp_que_owner {
    int commits = 0;
    int fulls = 0;
    lock_free_fifo* drain_on_full = nullptr;  // emptied when full, like the master does
    void OnGuiQueueCommit() override { ++commits; }
    void OnGuiQueueFull() override {
        ++fulls;
        if (drain_on_full) drain_on_full->SkipToCommitted();
    }
};

struct AutomationOwner : que_automation_to_dsp_owner {
    int commits = 0;
    void OnAutomationQueueCommit() override { ++commits; }
};

struct PanelOwner : dsp_to_ui_que_owner {
    int commits = 0;
    int fulls = 0;
    void OnUiQueueCommit() override { ++commits; }
    void OnUiQueueFull() override { ++fulls; }
};

// A user-interface receiver that records what reaches it.
struct RecordingUiTarget : ui_msg_target {
    using ui_msg_target::ui_msg_target;
    std::vector<int32_t> values;
    void OnMessage(uint32_t id, my_input_stream* stream) override {
        if (id == kMsgUpdate) values.push_back(stream->ReadInt());
    }
};

// Writes one "updt" message carrying an int32 into the queue.
bool SendValue(lock_free_fifo& q, int32_t handle, int32_t value) {
    // The message takes 12 bytes: 4 for the handle, 4 for the id and 4 for the value. The capacity
    // sums in the tests below rest on this size. The result is false when the queue dropped the
    // message.
    my_msg_que_output_stream s(&q, handle, "updt");
    s.WriteInt(value);
    return s.Send();
}

}  // namespace

// ---- ring buffer ----

TEST(LockFreeFifo, HoldsSizeMinusOneBytesThenWaitsAndCallsOnFull) {
    // One slot stays unused, so a queue of 4096 holds at most 4095 bytes. The byte after that uses
    // up the three configured waits, then calls the full hook once, and fails because this owner
    // frees nothing.
    GuiOwner owner;
    ui_to_dsp_que q(&owner);
    ASSERT_EQ(q.Size(), 4096);
    q.SetFullWait(3, 0);
    std::vector<uint8_t> bytes(4095, 0xA5);
    EXPECT_TRUE(q.Write(bytes.data(), 4095));
    EXPECT_EQ(q.FullWaitsTaken(), 0);
    EXPECT_EQ(owner.fulls, 0);

    EXPECT_FALSE(q.PutByte(1));  // the 4096th byte
    EXPECT_EQ(q.FullWaitsTaken(), 3);
    EXPECT_EQ(owner.fulls, 1);
    // Nothing of the message was published: it is dropped whole.
    q.Commit();
    EXPECT_EQ(q.BytesAvailable(), 0);
    // A commit that publishes nothing must not call the commit hook either.
    EXPECT_EQ(owner.commits, 0);
}

TEST(LockFreeFifo, ByteGoesInWhenOnFullEmptiesTheQueue) {
    GuiOwner owner;
    ui_to_dsp_que q(&owner, 16);
    q.SetFullWait(2, 0);
    owner.drain_on_full = &q;
    // 15 bytes fill a queue of size 16 exactly. They must be committed before the next write,
    // since SkipToCommitted in the full hook frees only committed bytes.
    std::vector<uint8_t> first(15, 7);
    q.Write(first.data(), 15);
    q.Commit();
    EXPECT_TRUE(q.PutByte(9));  // OnFull drained the first message
    EXPECT_EQ(owner.fulls, 1);
    q.Commit();
    EXPECT_EQ(ReadAll(q), std::vector<uint8_t>{9});
}

TEST(LockFreeFifo, BytesSurviveManyWrapArounds) {
    for (int32_t size : {2, 3, 7, 64, 4096}) {
        SCOPED_TRACE(size);
        lock_free_fifo q(size);
        q.SetFullWait(0, 0);
        uint8_t next_write = 0, next_read = 0;
        for (int round = 0; round < 300; ++round) {
            // Lengths vary but stay between 1 and size - 1, the most the queue can hold. For size
            // 7, round 3 gives 1 + 21 % 6 = 4; for size 2 the length is 1 in every round. The
            // queue is emptied each round, so the start position moves on and the wrap falls at
            // different places in the message.
            const int32_t n = 1 + (round * 7) % (size - 1);
            for (int32_t i = 0; i < n; ++i) ASSERT_TRUE(q.PutByte(next_write++));
            q.Commit();
            ASSERT_EQ(q.BytesAvailable(), n);
            for (int32_t i = 0; i < n; ++i) {
                uint8_t b = 0;
                ASSERT_EQ(q.Read(&b, 1), 1);
                // Both counters are uint8_t and roll over from 255 to 0 together, so the
                // comparison holds for the whole run.
                ASSERT_EQ(b, next_read++);
            }
            ASSERT_TRUE(q.IsEmpty());
        }
    }
}

TEST(LockFreeFifo, ReadPastCommittedGivesZerosWithoutMoving) {
    lock_free_fifo q(32);
    const uint8_t two[2] = {5, 6};
    q.Write(two, 2);
    q.Commit();
    q.PutByte(99);  // written, not committed
    uint8_t out[5] = {1, 1, 1, 1, 1};
    // Read returns the count of real bytes and zeroes the rest of the buffer. The read position
    // advances by 2 only, so the pending 99 is neither returned early nor skipped, and it arrives
    // after its own commit.
    EXPECT_EQ(q.Read(out, 5), 2);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{5, 6, 0, 0, 0}));
    q.Commit();
    EXPECT_EQ(ReadAll(q), std::vector<uint8_t>{99});
}

TEST(LockFreeFifo, CommitHooksReportPublishedMessagesOnly) {
    GuiOwner gui;
    AutomationOwner automation;
    PanelOwner panel;
    ui_to_dsp_que uq(&gui, 16);
    que_automation_to_dsp aq(&automation, 16);
    dsp_to_ui_que pq(&panel, 16);
    uq.SetFullWait(0, 0);
    aq.SetFullWait(0, 0);
    lock_free_fifo* queues[] = {&uq, &aq, &pq};
    for (lock_free_fifo* q : queues) {
        EXPECT_TRUE(SendValue(*q, 1, 2));
        // A queue of 16 holds 15 bytes: the 12 byte message fits, while 8 bytes of header plus 20
        // of data cannot fit even in an empty queue. The failed Send must leave each commit count
        // at 1.
        std::vector<uint8_t> big(20, 0);
        my_msg_que_output_stream s(q, 1, "updt");
        s.Write(big.data(), 20);
        EXPECT_FALSE(s.Send());
    }
    EXPECT_EQ(gui.commits, 1);
    EXPECT_EQ(automation.commits, 1);
    EXPECT_EQ(panel.commits, 1);
}

// ---- message streams ----

TEST(MessageStreams, MessageIsInvisibleUntilSend) {
    // A queue works without an owner; the hooks are then simply not there to be called.
    ui_to_dsp_que q(nullptr);
    my_msg_que_output_stream s(&q, 42, "noti");
    for (int i = 0; i < 100; ++i) s.WriteInt(int32_t(i));
    EXPECT_EQ(q.BytesAvailable(), 0);
    // Starts as 0xFF to show that a read that finds nothing still overwrites the buffer with zero.
    uint8_t b = 0xFF;
    EXPECT_EQ(q.Read(&b, 1), 0);
    EXPECT_EQ(b, 0);
    EXPECT_TRUE(s.Send());
    // The 8 byte header plus 100 integers of 4 bytes, all appearing at once.
    EXPECT_EQ(q.BytesAvailable(), 8 + 400);
}

TEST(MessageStreams, IdsTravelMostSignificantCharacterFirst) {
    // The first character sits in the top byte of the code, and a three character id leaves the
    // lowest byte zero. The code goes into the queue low byte first like any other integer, so
    // "ppc" appears as 00 63 70 70.
    struct Case {
        const char* id;
        uint32_t code;
        uint8_t bytes[4];
    } cases[] = {
        {"ppc", 0x70706300u, {0x00, 0x63, 0x70, 0x70}},
        {"mbox", 0x6D626F78u, {0x78, 0x6F, 0x62, 0x6D}},
        {"ppca", 0x70706361u, {0x61, 0x63, 0x70, 0x70}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(MessageId(c.id), c.code);
        EXPECT_EQ(MakeFourCC(c.id), c.code);
        dsp_to_ui_que q(nullptr);
        // The handle has four different bytes, so a wrong byte order in the header would show.
        my_msg_que_output_stream s(&q, 0x01020304, c.id);
        s.Send();
        const std::vector<uint8_t> expected = {0x04, 0x03, 0x02, 0x01, c.bytes[0],
                                               c.bytes[1], c.bytes[2], c.bytes[3]};
        EXPECT_EQ(ReadAll(q), expected);
    }
}

TEST(MessageStreams, StreamWithoutIdWritesNoHeader) {
    dsp_to_ui_que q(nullptr);
    // With a null id the handle 5 is left out as well, so the queue holds just the payload: -2 as
    // FE FF, then one byte for the bool.
    my_msg_que_output_stream s(&q, 5, static_cast<const char*>(nullptr));
    s.WriteInt16(int16_t(-2));
    s.WriteBool(true);
    s.Send();
    EXPECT_EQ(ReadAll(q), (std::vector<uint8_t>{0xFE, 0xFF, 0x01}));
}

TEST(MessageStreams, TextsAreCountedUtf16WithTerminator) {
    // The count is in 16-bit units and includes the terminator: "abc" gives 4 and takes 4 + 8 = 12
    // bytes, and an empty text still gives 1. Bytes above 0x7F are converted through the code
    // page, so 0x80 becomes 0x20AC.
    struct Case {
        std::string text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"abc", {4, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0, 0, 0}},
        {"", {1, 0, 0, 0, 0, 0}},
        {"\x80\xE9", {3, 0, 0, 0, 0xAC, 0x20, 0xE9, 0x00, 0, 0}},  // euro sign, e acute
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        dsp_to_ui_que q(nullptr);
        {
            my_msg_que_output_stream s(&q, 0, static_cast<const char*>(nullptr));
            s.WriteString(c.text);
            s.Send();
        }
        {
            my_msg_que_output_stream s(&q, 0, static_cast<const char*>(nullptr));
            s.WriteString(c.text.c_str());
            s.Send();
        }
        const std::vector<uint8_t> bytes = ReadAll(q);
        // The std::string and the const char* overload must write the same bytes, so the queue
        // holds the expected text twice.
        std::vector<uint8_t> twice = c.bytes;
        twice.insert(twice.end(), c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(bytes, twice);

        // And back.
        dsp_to_ui_que back(nullptr);
        back.Write(c.bytes.data(), int32_t(c.bytes.size()));
        back.Commit();
        my_msg_que_input_stream in(&back);
        // Starts non-empty so that reading the empty text has to clear it.
        CString text("old");
        EXPECT_TRUE(in.ReadString(text));
        EXPECT_EQ(std::string(text.GetString()), c.text);
        EXPECT_TRUE(back.IsEmpty());
    }
}

TEST(MessageStreams, TypedValuesRoundTrip) {
    ui_to_dsp_que q(nullptr);
    my_msg_que_output_stream s(&q, 3, "ppc");
    s.WriteInt(int32_t(-123456));
    // The float overload keeps the value's bits; a conversion to an integer would have stored 0.
    s.WriteInt(0.25f);
    s.WriteBool(false);
    s.WriteInt16(int16_t(300));
    s.WriteString("text");
    s.Send();
    my_msg_que_input_stream in(&q);
    // The input stream does not strip the header: handle and id come out as the first two
    // integers, and a reader must take them before the payload.
    EXPECT_EQ(in.ReadInt(), 3);
    EXPECT_EQ(uint32_t(in.ReadInt()), kMsgPatchParam);
    EXPECT_EQ(in.ReadInt(), -123456);
    EXPECT_EQ(in.ReadFloat(), 0.25f);
    EXPECT_FALSE(in.ReadBool());
    EXPECT_EQ(in.ReadInt16(), 300);
    std::string text;
    EXPECT_TRUE(in.ReadString(text));
    EXPECT_EQ(text, "text");
    EXPECT_TRUE(q.IsEmpty());
}

TEST(MessageStreams, ReadStringRefusesCountsThatCannotBeRight) {
    // Each case: the int32 count, then the units that follow it in the queue.
    struct Case {
        const char* name;
        int32_t count;
        std::vector<char16_t> units;
        bool ok;
        std::string text;
    } cases[] = {
        {"negative", -5, {'a', 0}, false, ""},
        {"huge", 1000000000, {'a', 0}, false, ""},
        {"beyond committed", 3, {'a', 0}, false, ""},
        {"zero", 0, {}, true, ""},
        {"early terminator", 4, {'a', 0, 'b', 'c'}, true, "a"},
        {"unmappable unit", 2, {0x4E2D, 0}, true, "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lock_free_fifo q(256);
        q.Write(&c.count, 4);
        for (char16_t u : c.units) q.Write(&u, 2);
        q.Commit();
        my_msg_que_input_stream in(&q);
        std::string text = "old";
        EXPECT_EQ(in.ReadString(text), c.ok);
        EXPECT_EQ(text, c.text);
        EXPECT_TRUE(q.IsEmpty());  // a refused count takes what the queue holds
    }
}

TEST(MessageStreams, OverflowingMessageIsDroppedWhole) {
    // Each queue kind with a small capacity: earlier messages arrive, the one
    // that did not fit never shows in any part, the next one arrives intact.
    GuiOwner gui;
    AutomationOwner automation;
    ui_to_dsp_que uq(&gui, 40);
    que_automation_to_dsp aq(&automation, 40);
    uq.SetFullWait(1, 0);
    aq.SetFullWait(1, 0);
    lock_free_fifo* queues[] = {&uq, &aq};
    for (lock_free_fifo* q : queues) {
        EXPECT_TRUE(SendValue(*q, 7, 1));  // 12 bytes
        EXPECT_TRUE(SendValue(*q, 7, 2));  // 24
        {
            // A queue of 40 holds 39 bytes and 24 are in use. The header and the first integer
            // bring it to 36, and the second integer no longer fits. The later integers are
            // dropped too, even though the message has already partly been written.
            my_msg_que_output_stream s(q, 7, "updt");
            for (int i = 0; i < 5; ++i) s.WriteInt(int32_t(100 + i));  // would be 52
            EXPECT_FALSE(s.Send());
        }
        my_msg_que_input_stream in(q);
        std::vector<int32_t> words;
        while (!q->IsEmpty()) words.push_back(in.ReadInt());
        EXPECT_EQ(words, (std::vector<int32_t>{7, int32_t(kMsgUpdate), 1, 7, int32_t(kMsgUpdate), 2}));
        // The next message must start where the last committed one ended, with no remains of the
        // dropped one before it.
        EXPECT_TRUE(SendValue(*q, 7, 3));
        words.clear();
        while (!q->IsEmpty()) words.push_back(in.ReadInt());
        EXPECT_EQ(words, (std::vector<int32_t>{7, int32_t(kMsgUpdate), 3}));
    }
    // Several integers failed to go in, but the hook is called once per message, not once per
    // failed write.
    EXPECT_EQ(gui.fulls, 1);
}

TEST(MessageStreams, UnsentMessageIsThrownAway) {
    ui_to_dsp_que q(nullptr);
    {
        // Leaving the block without Send discards the 12 bytes. If they stayed, the next commit
        // would publish them in front of the following message.
        my_msg_que_output_stream s(&q, 1, "noti");
        s.WriteInt(int32_t(55));
    }
    EXPECT_TRUE(SendValue(q, 2, 66));
    my_msg_que_input_stream in(&q);
    EXPECT_EQ(in.ReadInt(), 2);
    EXPECT_EQ(uint32_t(in.ReadInt()), kMsgUpdate);
    EXPECT_EQ(in.ReadInt(), 66);
    EXPECT_TRUE(q.IsEmpty());
}

TEST(MessageStreams, SecondWriterWhileAMessageIsOpenIsDropped) {
    que_automation_to_dsp q(nullptr);
    my_msg_que_output_stream first(&q, 1, "ppca");
    first.WriteInt(0.5f);
    {
        // An open message claims the queue. The second stream finds it taken and writes nothing,
        // and its destruction must neither release the claim nor discard the bytes of the first.
        my_msg_que_output_stream second(&q, 2, "ppca");
        second.WriteInt(0.75f);
        EXPECT_FALSE(second.Send());
    }
    EXPECT_TRUE(first.Send());
    EXPECT_EQ(q.BytesAvailable(), 12);
    EXPECT_TRUE(SendValue(q, 3, 4));  // the claim was released by Send
    EXPECT_EQ(q.BytesAvailable(), 24);
}

// ---- engine-to-panel queue: discard mode ----

TEST(PanelQueue, OverflowDiscardsUntilTheNextDrain) {
    HandleTable table;
    RecordingUiTarget target(&table);
    PanelOwner owner;
    // 63 bytes are usable, so five messages take 60 and the sixth would need 72. That sixth one
    // calls the full hook and switches the queue to discard mode.
    dsp_to_ui_que q(&owner, 64);
    int32_t sent = 0;
    while (SendValue(q, target.GetHandle(), sent)) ++sent;  // 12 bytes each
    EXPECT_EQ(sent, 5);
    EXPECT_EQ(owner.fulls, 1);
    EXPECT_TRUE(q.InDiscardMode());
    EXPECT_EQ(q.FullWaitsTaken(), 0);  // the audio thread never waits

    // Small messages would fit now, but discard mode drops them all.
    EXPECT_FALSE(SendValue(q, target.GetHandle(), 100));
    EXPECT_FALSE(SendValue(q, target.GetHandle(), 101));

    // The drain after an overflow delivers nothing, not even the five messages that were sent
    // successfully. It empties the queue and ends discard mode, so sending works again from here.
    EXPECT_EQ(DrainUiQueue(q, table), 0);
    EXPECT_TRUE(target.values.empty());
    EXPECT_FALSE(q.InDiscardMode());

    EXPECT_TRUE(SendValue(q, target.GetHandle(), 200));
    EXPECT_EQ(DrainUiQueue(q, table), 1);
    EXPECT_EQ(target.values, std::vector<int32_t>{200});
}

TEST(PanelQueue, DrainStopsAtAnUnknownHandle) {
    HandleTable table;
    RecordingUiTarget target(&table);
    dsp_to_ui_que q(nullptr);
    SendValue(q, target.GetHandle(), 1);
    // The header carries no length, so the payload of a message without a target cannot be stepped
    // over. The drain therefore throws away the rest, including the valid message with value 3.
    SendValue(q, target.GetHandle() + 1000, 2);
    SendValue(q, target.GetHandle(), 3);
    EXPECT_EQ(DrainUiQueue(q, table), 1);
    EXPECT_EQ(target.values, std::vector<int32_t>{1});
    EXPECT_TRUE(q.IsEmpty());
}

// ---- engine-side drain ----

namespace {
struct RecordingDspTarget : dsp_msg_target {
    std::vector<int32_t> values;
    lock_free_fifo* resend_to = nullptr;  // writes one more message while handling
    void OnMessage(uint32_t id, my_input_stream* stream) override {
        // Returns without reading, which is harmless only for messages with no payload; unread
        // bytes would otherwise be left in front of the next header.
        if (id != kMsgUpdate) return;
        values.push_back(stream->ReadInt());
        if (resend_to) SendValue(*resend_to, handle, 99);
    }
};
}  // namespace

TEST(DspQueueDrain, HandsMessagesToTargetsAndDropsAfterAnUnknownHandle) {
    RecordingDspTarget a, b;
    a.SetHandle(10);
    b.SetHandle(20);
    auto find = [&](int32_t h) -> dsp_msg_target* {
        return h == 10 ? &a : h == 20 ? &b : nullptr;
    };
    ui_to_dsp_que q(nullptr);
    SendValue(q, 10, 1);
    SendValue(q, 20, 2);
    {
        my_msg_que_output_stream s(&q, 10, "noti");  // an id the target ignores
        s.Send();
    }
    SendValue(q, 10, 3);
    SendValue(q, 30, 4);  // nobody
    SendValue(q, 20, 5);
    // The count covers messages handed to a target, including the "noti" that it ignored: values
    // 1, 2 and 3 plus that one. Value 5 has a known handle but is lost because it follows the
    // unknown one.
    EXPECT_EQ(DrainDspQueue(q, find), 4);
    EXPECT_EQ(a.values, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(b.values, (std::vector<int32_t>{2}));
    EXPECT_TRUE(q.IsEmpty());
}

TEST(DspQueueDrain, MessagesCommittedDuringTheDrainWaitForTheNext) {
    RecordingDspTarget a;
    a.SetHandle(1);
    ui_to_dsp_que q(nullptr);
    // Each handled message sends another to the same queue. A drain that ran until the queue was
    // empty would never end, so it must stop at what was committed when it began.
    a.resend_to = &q;
    auto find = [&](int32_t h) -> dsp_msg_target* { return h == 1 ? &a : nullptr; };
    SendValue(q, 1, 5);
    EXPECT_EQ(DrainDspQueue(q, find), 1);
    EXPECT_EQ(q.BytesAvailable(), 12);
    // Stops the resending, so the second drain handles just the 99 left waiting by the first.
    a.resend_to = nullptr;
    EXPECT_EQ(DrainDspQueue(q, find), 1);
    EXPECT_EQ(a.values, (std::vector<int32_t>{5, 99}));
}

// ---- two threads ----

TEST(QueueStress, EveryCommittedMessageArrivesIntactAndInOrder) {
    constexpr int32_t kMessages = 100000;
    // Rebuilds the expected payload and text from the sequence number alone, so any mixed, missing
    // or shifted byte counts as torn. It runs on the reader thread only and is examined after the
    // join.
    struct Checker : dsp_msg_target {
        std::vector<int32_t> seen;
        int32_t torn = 0;
        void OnMessage(uint32_t id, my_input_stream* stream) override {
            const int32_t seq = stream->ReadInt();
            const int32_t length = stream->ReadInt();
            // The length must be checked before the read below, because the payload buffer holds
            // 300 bytes.
            bool intact = id == kMsgPatchParam && length >= 0 && length < 300;
            uint8_t payload[300];
            if (intact) stream->Read(payload, length);
            for (int32_t i = 0; intact && i < length; ++i) intact = payload[i] == uint8_t(seq * 31 + i);
            std::string text;
            intact = intact && stream->ReadString(text) && text == std::to_string(seq);
            if (intact) seen.push_back(seq);
            else ++torn;
        }
    } checker;
    checker.SetHandle(77);
    checker.seen.reserve(kMessages);

    GuiOwner owner;
    // The largest message is 8 + 8 + 299 + 16 = 331 bytes, so each one fits an empty queue but
    // only a few fit together. That makes the writer run into the full queue and wrap often.
    ui_to_dsp_que q(&owner, 1024);
    q.SetFullWait(1000000, 0);  // yields while the reader catches up
    // A message is still dropped if the waits run out, so the reader is compared with what Send
    // accepted, not with the full sequence.
    std::vector<int32_t> committed;
    committed.reserve(kMessages);
    std::atomic<bool> done{false};

    std::thread writer([&] {
        std::vector<uint8_t> payload(300);
        for (int32_t seq = 0; seq < kMessages; ++seq) {
            // Lengths run from 0 to 299; sequence 10 gives 370 % 300 = 70.
            const int32_t length = (seq * 37) % 300;
            for (int32_t i = 0; i < length; ++i) payload[size_t(i)] = uint8_t(seq * 31 + i);
            my_msg_que_output_stream s(&q, 77, "ppc");
            s.WriteInt(seq);
            s.WriteInt(length);
            s.Write(payload.data(), length);
            s.WriteString(std::to_string(seq));
            if (s.Send()) committed.push_back(seq);
        }
        done.store(true, std::memory_order_release);
    });
    std::thread reader([&] {
        auto find = [&](int32_t h) -> dsp_msg_target* { return h == 77 ? &checker : nullptr; };
        for (;;) {
            // Once this reads true, the acquire load has made every commit of the writer visible
            // and no more can follow. An empty queue after that is final, whereas an empty queue
            // alone may just mean a slow writer.
            const bool finished = done.load(std::memory_order_acquire);
            DrainDspQueue(q, find);
            if (finished && q.IsEmpty()) break;
            std::this_thread::yield();
        }
    });
    writer.join();
    reader.join();
    EXPECT_EQ(checker.torn, 0);
    EXPECT_EQ(checker.seen, committed);
    // Two empty lists would compare equal, so this rules out a run in which nothing got through.
    EXPECT_FALSE(committed.empty());
}

// ---- handles ----

TEST(HandleTable, HandlesAreUniqueNonZeroAndNotReusedAtOnce) {
    HandleTable table;
    int objects[100];
    std::vector<int32_t> handles;
    for (int& o : objects) handles.push_back(table.Register(&o));
    for (size_t i = 0; i < handles.size(); ++i) {
        EXPECT_GT(handles[i], 0);
        EXPECT_EQ(table.Find(handles[i]), &objects[i]);
        for (size_t j = 0; j < i; ++j) EXPECT_NE(handles[i], handles[j]);
    }
    table.Unregister(handles[10]);
    EXPECT_EQ(table.Find(handles[10]), nullptr);
    EXPECT_EQ(table.Count(), 99u);
    // Registering the same object again must give a new number, so that a message still carrying
    // the old handle finds nothing instead of the wrong object.
    const int32_t again = table.Register(&objects[10]);
    for (int32_t h : handles) EXPECT_NE(again, h);
    EXPECT_EQ(table.Find(0), nullptr);
    table.Unregister(0);  // ignored
    table.Unregister(123456);
    EXPECT_EQ(table.Count(), 100u);
}

TEST(HandleTable, KindTagKeepsOtherObjectsFromBeingTakenForTargets) {
    HandleTable table;
    int other = 0;
    // Find returns whatever is registered, while FromHandle also checks the kind and gives null
    // for anything that is not a target, since a cast of this int would be invalid.
    const int32_t h = table.Register(&other);
    EXPECT_EQ(ui_msg_target::FromHandle(table, h), nullptr);
    EXPECT_EQ(table.Find(h), &other);
}

TEST(HandleTable, TargetsRegisterAndUnregisterThemselves) {
    HandleTable table;
    int32_t h1 = 0;
    {
        ui_msg_target t1(&table);
        h1 = t1.GetHandle();
        EXPECT_NE(h1, 0);
        EXPECT_EQ(ui_msg_target::FromHandle(table, h1), &t1);

        // A copy registers itself under its own handle. If it shared the handle, destroying either
        // one would take away the entry of the other.
        ui_msg_target copy(t1);
        EXPECT_NE(copy.GetHandle(), h1);
        EXPECT_EQ(ui_msg_target::FromHandle(table, copy.GetHandle()), &copy);
        copy = t1;
        EXPECT_EQ(ui_msg_target::FromHandle(table, h1), &t1);  // assignment keeps handles
        EXPECT_EQ(table.Count(), 2u);
    }
    EXPECT_EQ(ui_msg_target::FromHandle(table, h1), nullptr);
    EXPECT_EQ(table.Count(), 0u);
}

TEST(HandleTable, CurrentTableIsUsedByDefaultAndRestored) {
    HandleTable a, b;
    // With no current table the target stays unregistered and keeps handle 0, which is never a
    // valid handle.
    ui_msg_target none;
    EXPECT_EQ(none.GetHandle(), 0);
    {
        HandleTable::CurrentScope scope(&a);
        ui_msg_target in_a;
        EXPECT_EQ(in_a.GetHandleTable(), &a);
        EXPECT_EQ(ui_msg_target::FromHandle(a, in_a.GetHandle()), &in_a);
        // Moves the target: it leaves the old table and is found in the new one, under whatever
        // handle it has there.
        in_a.RegisterIn(&b);
        EXPECT_EQ(a.Count(), 0u);
        EXPECT_EQ(ui_msg_target::FromHandle(b, in_a.GetHandle()), &in_a);
    }
    // The target is destroyed before the scope object, so it leaves table b first, and then the
    // previous current table, here none, is restored.
    EXPECT_EQ(HandleTable::Current(), nullptr);
    EXPECT_EQ(b.Count(), 0u);
}
