// The bounded batch queue of the operation log: a full queue makes producers wait and loses nothing,
// and batches are written in queue order whatever order their writers finish preparing in.

#include "audit/oper_log_queue.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velmo::audit {
namespace {

/// What the writers wrote, in write order, with a gate that holds every write until it is opened.
struct Sink {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    std::vector<int> written;
    std::vector<size_t> batchSizes;

    void write(std::vector<int>& batch, const std::function<void()>& awaitTurn) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return open; });
        }
        // Later batches finish their preparation first, so only the turn keeps the order.
        std::this_thread::sleep_for(std::chrono::microseconds(50 * (batch.front() % 3)));
        awaitTurn();
        std::lock_guard lock(mutex);
        written.insert(written.end(), batch.begin(), batch.end());
        batchSizes.push_back(batch.size());
    }
    void setOpen(bool value) {
        {
            std::lock_guard lock(mutex);
            open = value;
        }
        changed.notify_all();
    }
};

TEST(OperLogQueueTest, FullQueueMakesProducersWaitAndLosesNothing) {
    Sink sink;
    sink.setOpen(false);
    BatchQueue<int> queue(4, 1, 2,
                          [&](std::vector<int>& b, const std::function<void()>& t) { sink.write(b, t); });
    // The writer takes the first batch and waits at the gate; the queue then fills up.
    queue.push(0);
    while (queue.length() != 0) std::this_thread::yield();
    for (int i = 1; i <= 4; ++i) queue.push(i);
    EXPECT_EQ(queue.length(), 4u);
    EXPECT_EQ(queue.waits(), 0u);

    std::thread producer([&] {
        for (int i = 5; i < 20; ++i) queue.push(i);
    });
    while (queue.waits() == 0) std::this_thread::yield();  // the producer is waiting for room
    EXPECT_EQ(queue.length(), 4u);                         // never beyond the bound
    EXPECT_EQ(queue.fullEpisodes(), 1u);

    sink.setOpen(true);
    producer.join();
    queue.waitIdle();
    std::vector<int> expected;
    for (int i = 0; i < 20; ++i) expected.push_back(i);
    EXPECT_EQ(sink.written, expected);
    for (size_t size : sink.batchSizes) EXPECT_LE(size, 2u);
}

TEST(OperLogQueueTest, SeveralWritersKeepQueueOrder) {
    Sink sink;
    BatchQueue<int> queue(64, 4, 8,
                          [&](std::vector<int>& b, const std::function<void()>& t) { sink.write(b, t); });
    std::vector<int> expected;
    for (int i = 0; i < 2000; ++i) {
        queue.push(i);
        expected.push_back(i);
    }
    queue.waitIdle();
    EXPECT_EQ(sink.written, expected);
    for (size_t size : sink.batchSizes) {
        EXPECT_LE(size, 8u);
        EXPECT_EQ(size & (size - 1), 0u) << size << " is no power of two";
    }
}

TEST(OperLogQueueTest, AFailingBatchDoesNotStopTheNext) {
    std::vector<int> written;
    BatchQueue<int> queue(16, 2, 1, [&](std::vector<int>& b, const std::function<void()>& turn) {
        turn();
        if (b.front() == 1) throw std::runtime_error("refused");
        written.push_back(b.front());
    });
    for (int i = 0; i < 4; ++i) queue.push(i);
    queue.waitIdle();
    EXPECT_EQ(written, (std::vector<int>{0, 2, 3}));
}

}  // namespace
}  // namespace velmo::audit
