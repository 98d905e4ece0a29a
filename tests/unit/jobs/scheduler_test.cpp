// The scheduler driven second by second: matching in Asia/Shanghai, "@every" periods, singleton skips,
// one-shot removal and entry names.

#include "jobs/scheduler.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "frame/time_util.hpp"

namespace velmo::jobs {
namespace {

using Clock = Scheduler::Clock;

/// A gate that runs wait on until it is opened.
class Gate {
  public:
    // The flag changes under the mutex, so a waiter cannot test it, find it false and then miss
    // the notification. The gate has no way to close again: once opened, later calls of wait()
    // return at once.
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        // The predicate covers both a gate opened before the wait began and a spurious wake-up,
        // since in either case the flag decides and not the notification.
        cv_.wait(lock, [this] { return open_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

class SchedulerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);  // a host zone other than the process zone
        ::tzset();
        // This has to come after the change of TZ, so that the process zone and not UTC is in
        // force when the tests run. A matcher that fell back to the host zone would be eight hours
        // off.
        frame::setProcessZone();
    }
    /// A scheduler that ticks only when the test says so, whose "now" is `now_`.
    Scheduler manual() {
        // The clock lambda captures the fixture, so a test moves the scheduler's time by assigning
        // `now_`, and the scheduler must not outlive the fixture.
        return Scheduler(Scheduler::Options{false, [this] { return now_; }});
    }
    Clock::time_point now_ = Clock::from_time_t(1704067200);  // 2024-01-01 00:00:00 UTC
};

TEST_F(SchedulerTest, MatchesMomentsInShanghaiTime) {
    Scheduler s(Scheduler::Options{false, {}});
    std::atomic<int> eight{0}, midnight{0};
    ASSERT_TRUE(s.add(
        "0 0 8 * * *", [&] { ++eight; }, Scheduler::Mode::Singleton, "eight"));
    ASSERT_TRUE(s.add(
        "@daily", [&] { ++midnight; }, Scheduler::Mode::Singleton, "midnight"));
    s.tick(1704067200);  // 2024-01-01 00:00:00 UTC is 08:00:00 in Shanghai
    // Runs go on apart from tick(), so the counters are only compared once every started run has
    // ended.
    s.waitIdle();
    EXPECT_EQ(eight, 1);
    EXPECT_EQ(midnight, 0);
    s.tick(1704067200 - 8 * 3600);  // 2023-12-31 16:00:00 UTC is midnight in Shanghai
    s.waitIdle();
    EXPECT_EQ(eight, 1);
    EXPECT_EQ(midnight, 1);
}

TEST_F(SchedulerTest, StepOfFiveSecondsRunsOnMultiplesOfFive) {
    Scheduler s(Scheduler::Options{false, {}});
    std::mutex m;
    std::vector<int> seconds;
    std::time_t current = 0;
    ASSERT_TRUE(s.add(
        "*/5 * * * * *",
        [&] {
            std::lock_guard lock(m);
            seconds.push_back(static_cast<int>(current % 60));
        },
        Scheduler::Mode::Singleton, "five"));
    for (std::time_t t = 1704067200; t < 1704067200 + 12; ++t) {
        // The job reads `current` from its own run. Setting it before tick() and waiting for idle
        // before the next round keeps that read from overlapping the next write.
        current = t;
        s.tick(t);
        s.waitIdle();
    }
    // The start is a whole minute, so the twelve ticks are seconds 0 to 11, of which 0, 5 and 10
    // match.
    EXPECT_EQ(seconds, (std::vector<int>{0, 5, 10}));
}

TEST_F(SchedulerTest, EveryRunsOnePeriodAfterAddingAndThenEachPeriod) {
    // The entry is added at 1000.3, so its first run is due at 1002.3. The tick at 1002 is still
    // too early and the one at 1003 starts it; the second, due at 1004.3, starts with the tick at
    // 1005.
    now_ = Clock::from_time_t(1000) + std::chrono::milliseconds(300);
    Scheduler s = manual();
    std::atomic<int> runs{0};
    ASSERT_TRUE(s.add(
        "@every 2s", [&] { ++runs; }, Scheduler::Mode::Singleton, "every"));
    const int expected[] = {0, 0, 0, 1, 1, 2, 2};  // seconds 1000..1006: due at 1002.3 and 1004.3
    for (int i = 0; i < 7; ++i) {
        s.tick(1000 + i);
        s.waitIdle();
        EXPECT_EQ(runs, expected[i]) << "at second " << 1000 + i;
    }
}

TEST_F(SchedulerTest, SingletonSkipsWhileItsRunGoesOn) {
    Scheduler s(Scheduler::Options{false, {}});
    Gate gate;
    std::atomic<int> started{0};
    ASSERT_TRUE(s.add(
        "* * * * * *",
        [&] {
            ++started;
            gate.wait();
        },
        Scheduler::Mode::Singleton, "slow"));
    s.tick(1704067200);
    s.tick(1704067201);  // the first run still waits at the gate: skipped
    s.tick(1704067202);
    // Skipped moments are dropped, not queued: after the gate opens, one more tick brings the
    // total to 2, where queued runs would have made it 4.
    EXPECT_EQ(s.runsStarted(), 1u);
    gate.open();
    // The first run must be over before the next tick, or that tick would be skipped too.
    s.waitIdle();
    s.tick(1704067203);
    s.waitIdle();
    EXPECT_EQ(started, 2);
    EXPECT_TRUE(s.has("slow"));
}

TEST_F(SchedulerTest, OneShotRunsOnceAndLeaves) {
    Scheduler s(Scheduler::Options{false, {}});
    std::atomic<int> runs{0};
    ASSERT_TRUE(s.add(
        "* * * * * *", [&] { ++runs; }, Scheduler::Mode::Once, "once"));
    s.tick(1704067200);
    EXPECT_FALSE(s.has("once"));  // removed when its run starts
    s.tick(1704067201);
    s.waitIdle();
    EXPECT_EQ(runs, 1);
}

TEST_F(SchedulerTest, NamesEntriesAndRefusesATakenName) {
    Scheduler s(Scheduler::Options{false, {}});
    auto noop = [] {};
    EXPECT_EQ(s.add("@hourly", noop, Scheduler::Mode::Singleton, "job"), std::optional<std::string>("job"));
    EXPECT_EQ(s.add("@daily", noop, Scheduler::Mode::Singleton, "job"), std::nullopt);  // the first one stays
    // Entries added without a name are numbered from 1. Neither the named entry nor the refused
    // one before it used up a number.
    EXPECT_EQ(s.add("@every 1s", noop, Scheduler::Mode::Once), std::optional<std::string>("cron-1"));
    EXPECT_EQ(s.add("@every 1s", noop, Scheduler::Mode::Once), std::optional<std::string>("cron-2"));
    // A bad expression throws, while a taken name gives nullopt, so callers have two kinds of
    // refusal to handle. The list below shows that "bad" left no entry behind.
    EXPECT_THROW(s.add("* * * * *", noop, Scheduler::Mode::Singleton, "bad"), CronError);
    EXPECT_EQ(s.names(), (std::vector<std::string>{"cron-1", "cron-2", "job"}));
    EXPECT_TRUE(s.remove("job"));
    EXPECT_FALSE(s.remove("job"));
    EXPECT_FALSE(s.start("job"));
    EXPECT_TRUE(s.start("cron-1"));
}

TEST_F(SchedulerTest, OwnThreadRunsAnEverySecondEntry) {
    Scheduler s;
    Gate ran;
    ASSERT_TRUE(s.add(
        "@every 1s", [&] { ran.open(); }, Scheduler::Mode::Once));
    ran.wait();  // the ticking thread reached the entry on its own
    // The job opens the gate before its run has ended. `ran` is declared after the scheduler and
    // so destroyed first, which makes this wait necessary before the scope closes.
    s.waitIdle();
    EXPECT_TRUE(s.names().empty());
}

}  // namespace
}  // namespace velmo::jobs
