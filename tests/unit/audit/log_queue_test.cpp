// The bounded batch queue of the logs: a full queue hands its oldest items to the overflow and never
// makes a producer wait, batches are contiguous runs of the queue, one slow batch does not hold up the other
// writers, and a lingering writer gathers what arrives meanwhile.

#include "audit/log_queue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velmo::audit {
namespace {

/// What the writers wrote, batch by batch in the order they finished, with a gate that holds the batch
/// starting with item 0 until it is opened.
struct Sink {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    std::vector<std::vector<int>> batches;

    void write(std::vector<int>& batch) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return open || batch.front() != 0; });
        }
        std::lock_guard lock(mutex);
        batches.push_back(batch);
        changed.notify_all();
    }
    void setOpen(bool value) {
        {
            std::lock_guard lock(mutex);
            open = value;
        }
        changed.notify_all();
    }
    /// Every item written, in the order the batches finished.
    std::vector<int> written() {
        std::lock_guard lock(mutex);
        std::vector<int> out;
        for (const auto& b : batches) out.insert(out.end(), b.begin(), b.end());
        return out;
    }
};

std::vector<int> upTo(int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(i);
    return out;
}

TEST(LogQueueTest, AFullQueueHandsItsOldestBatchToTheOverflowWithoutWaiting) {
    Sink sink;
    sink.setOpen(false);
    std::vector<int> overflowed;
    BatchQueue<int> queue(
        4, 1, 2, [&](std::vector<int>& b) { sink.write(b); }, std::chrono::milliseconds{0},
        [&](std::vector<int>& items) { overflowed.insert(overflowed.end(), items.begin(), items.end()); });
    // The writer takes the first batch and waits at the gate; the queue then fills up.
    queue.push(0);
    while (queue.length() != 0) std::this_thread::yield();
    for (int i = 1; i <= 4; ++i) queue.push(i);
    EXPECT_TRUE(overflowed.empty());
    for (int i = 5; i <= 8; ++i) queue.push(i);  // returns at once although the writer is held
    EXPECT_EQ(overflowed, (std::vector<int>{1, 2, 3, 4})) << "the oldest go, in order, a batch at a time";
    EXPECT_EQ(queue.length(), 4u);  // never beyond the bound
    EXPECT_EQ(queue.overflowed(), 4u);
    EXPECT_EQ(queue.fullEpisodes(), 1u);

    sink.setOpen(true);
    queue.waitIdle();
    EXPECT_EQ(sink.written(), (std::vector<int>{0, 5, 6, 7, 8}));
}

TEST(LogQueueTest, AfterCloseTheQueuedItemsComeBackAndPushesGoToTheOverflow) {
    Sink sink;
    sink.setOpen(false);
    std::vector<int> overflowed;
    BatchQueue<int> queue(
        16, 1, 1, [&](std::vector<int>& b) { sink.write(b); }, std::chrono::milliseconds{0},
        [&](std::vector<int>& items) { overflowed.insert(overflowed.end(), items.begin(), items.end()); });
    queue.push(0);
    while (queue.length() != 0) std::this_thread::yield();
    for (int i = 1; i <= 3; ++i) queue.push(i);
    EXPECT_EQ(queue.close(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(queue.inFlight(), 1u);
    queue.push(4);
    EXPECT_EQ(overflowed, (std::vector<int>{4}));
    sink.setOpen(true);
    EXPECT_TRUE(queue.waitIdleUntil(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    EXPECT_EQ(sink.written(), (std::vector<int>{0}));
}

TEST(LogQueueTest, SeveralWritersWriteContiguousBatchesOfEveryItemOnce) {
    Sink sink;
    BatchQueue<int> queue(4096, 4, 8, [&](std::vector<int>& b) { sink.write(b); });
    for (int i = 0; i < 2000; ++i) queue.push(i);
    queue.waitIdle();
    std::vector<int> all = sink.written();
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, upTo(2000));
    for (const auto& b : sink.batches) {
        EXPECT_LE(b.size(), 8u);
        EXPECT_EQ(b.size() & (b.size() - 1), 0u) << b.size() << " is no power of two";
        for (size_t i = 1; i < b.size(); ++i)
            EXPECT_EQ(b[i], b[i - 1] + 1) << "a batch is a run of the queue";
    }
}

TEST(LogQueueTest, ASlowBatchDoesNotHoldUpTheOtherWriters) {
    Sink sink;
    sink.setOpen(false);  // the batch of item 0 waits at the gate, the others do not
    BatchQueue<int> queue(16, 2, 1, [&](std::vector<int>& b) { sink.write(b); });
    queue.push(0);
    while (queue.length() != 0) std::this_thread::yield();
    for (int i = 1; i <= 3; ++i) queue.push(i);
    {
        std::unique_lock lock(sink.mutex);
        EXPECT_TRUE(sink.changed.wait_for(lock, std::chrono::seconds(10), [&] {
            return sink.batches.size() == 3;
        })) << "the second writer wrote on while the first was held";
    }
    sink.setOpen(true);
    queue.waitIdle();
    EXPECT_EQ(sink.written(), (std::vector<int>{1, 2, 3, 0}));
}

TEST(LogQueueTest, ItemsArrivingWhileAWriterLingersShareItsBatch) {
    Sink sink;
    // Two writers: the second leaves the items to the one that lingers.
    BatchQueue<int> queue(
        64, 2, 8, [&](std::vector<int>& b) { sink.write(b); }, std::chrono::milliseconds(300));
    for (int i = 0; i < 4; ++i) queue.push(i);
    queue.waitIdle();
    EXPECT_EQ(sink.batches, (std::vector<std::vector<int>>{upTo(4)}));
}

TEST(LogQueueTest, AFullBatchEndsTheLingerAtOnce) {
    Sink sink;
    BatchQueue<int> queue(
        64, 1, 4, [&](std::vector<int>& b) { sink.write(b); }, std::chrono::hours(1));
    for (int i = 0; i < 4; ++i) queue.push(i);
    std::unique_lock lock(sink.mutex);
    EXPECT_TRUE(sink.changed.wait_for(lock, std::chrono::seconds(10), [&] { return !sink.batches.empty(); }))
        << "the writer still waits for a batch that is full";
    EXPECT_EQ(sink.batches.front(), upTo(4));
}

TEST(LogQueueTest, AFailingBatchDoesNotStopTheNext) {
    std::mutex mutex;
    std::vector<int> written;
    BatchQueue<int> queue(16, 2, 1, [&](std::vector<int>& b) {
        if (b.front() == 1) throw std::runtime_error("refused");
        std::lock_guard lock(mutex);
        written.push_back(b.front());
    });
    for (int i = 0; i < 4; ++i) queue.push(i);
    queue.waitIdle();
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<int>{0, 2, 3}));
}

}  // namespace
}  // namespace velmo::audit
