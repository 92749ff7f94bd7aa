// The recording message-box sink keeps a bounded record: the last boxes, in
// order, with a count of those it had to drop.
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Puts the box's number in its text, so a record's text shows which call made it.
std::string Text(size_t n) { return "box " + std::to_string(n); }

TEST(MessageBoxRecord, KeepsTheLastBoxesInOrderAndCountsTheDroppedOnes) {
    constexpr size_t kCapacity = RecordingMessageBoxSink::kRecordCapacity;
    struct Case {
        size_t shown;
        size_t kept;
        uint64_t dropped;
    };
    // The last case overruns the bound several times with a remainder: of 5 * capacity + 3 boxes,
    // capacity stay and 4 * capacity + 3 count as dropped.
    for (const Case c : {Case{1, 1, 0}, Case{kCapacity, kCapacity, 0}, Case{kCapacity + 1, kCapacity, 1},
                         Case{5 * kCapacity + 3, kCapacity, 4 * kCapacity + 3}}) {
        SCOPED_TRACE(c.shown);
        RecordingMessageBoxSink sink;
        sink.SetEcho(false);
        for (size_t i = 0; i < c.shown; ++i)
            EXPECT_EQ(sink.Show(CString(Text(i).c_str()), i % 2 ? MB_YESNO : MB_OK), i % 2 ? IDYES : IDOK);
        const std::vector<MessageBoxRecord> records = sink.Records();
        ASSERT_EQ(records.size(), c.kept);
        EXPECT_EQ(sink.DroppedCount(), c.dropped);
        for (size_t k = 0; k < records.size(); ++k) {
            // Record k belongs to box shown - kept + k. With capacity + 1 shown, record 0 must be
            // box 1, because box 0 was pushed out.
            const size_t n = c.shown - c.kept + k;
            EXPECT_EQ(records[k].text, CString(Text(n).c_str()));
            EXPECT_EQ(records[k].type, n % 2 ? unsigned(MB_YESNO) : unsigned(MB_OK));
        }
        sink.Clear();
        EXPECT_TRUE(sink.Records().empty());
        EXPECT_EQ(sink.DroppedCount(), 0u);
    }
}

TEST(MessageBoxRecord, BoxesFromSeveralThreadsStayWithinTheBound) {
    constexpr size_t kThreads = 4;
    constexpr size_t kPerThread = RecordingMessageBoxSink::kRecordCapacity;
    RecordingMessageBoxSink sink;
    sink.SetEcho(false);
    std::vector<std::thread> threads;
    // Each thread copies t, since the loop changes it while earlier threads still run; the sink
    // itself is shared.
    for (size_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&sink, t] {
            for (size_t i = 0; i < kPerThread; ++i) sink.Show(CString(Text(t * kPerThread + i).c_str()), MB_OK);
        });
    // The totals are final only once every thread has ended.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(sink.Records().size(), RecordingMessageBoxSink::kRecordCapacity);
    // The interleaving varies from run to run, so only totals are checked: 4 * capacity shown less
    // capacity kept leaves 3 * capacity.
    EXPECT_EQ(sink.DroppedCount(), uint64_t(kThreads * kPerThread - RecordingMessageBoxSink::kRecordCapacity));
}

}  // namespace
