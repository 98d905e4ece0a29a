// The stop of a log's writer: every row ends written, in the spool or counted as not written, and only
// one of these, even when a batch or a drain is still under way when the stop returns (the process may
// exit at any moment after it).

#include "audit/log_writer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "support/test_server.hpp"

namespace velmo::audit {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

/// A one-shot signal between threads.
class Latch {
  public:
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

/// Where the insert of the table below holds its first batch until the test lets it go.
enum class Hold { beforeCommit, inCommit };

/// A table behind the writer's insert: rows count once their commit was sent.
class HeldTable {
  public:
    explicit HeldTable(Hold hold) : hold_(hold) {}

    void insert(const std::vector<Json>& drafts, const LogCommit& commit) {
        const bool first = !held_.exchange(true);
        struct Done {
            Latch& latch;
            bool first;
            ~Done() {
                if (first) latch.open();
            }
        } done{finished, first};
        if (first) entered.open();
        if (first && hold_ == Hold::beforeCommit) release.wait();
        commit([&] {
            if (first && hold_ == Hold::inCommit) release.wait();
            std::lock_guard lock(mutex_);
            rows_ += drafts.size();
        });
    }
    size_t rows() {
        std::lock_guard lock(mutex_);
        return rows_;
    }

    Latch entered, release, finished;

  private:
    const Hold hold_;
    std::atomic<bool> held_{false};
    std::mutex mutex_;
    size_t rows_ = 0;
};

class LogWriterStopTest : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = test::makeTempDir("velmo-writer-test"); }
    void TearDown() override { fs::remove_all(dir_); }

    std::unique_ptr<LogSpool> spool() {
        return std::make_unique<LogSpool>(fs::path(dir_) / "test.spool",
                                          std::make_shared<SpoolBudget>(1 << 20), "test log");
    }
    std::unique_ptr<LogWriter<int>> writer(HeldTable& table) {
        return std::make_unique<LogWriter<int>>(
            "test log", LogWriterSettings{.queueLimit = 64, .writers = 1, .maxBatch = 8}, spool(),
            [](const int& i) { return Json::array({i}); },
            [&table](const std::vector<Json>& drafts, const LogCommit& commit) {
                table.insert(drafts, commit);
            });
    }
    static size_t pending(LogWriter<int>& w) { return w.spoolPending(); }

    std::string dir_;
};

TEST_F(LogWriterStopTest, ABatchNotYetCommittingAtTheStopGoesToTheSpoolAndIsNeverWritten) {
    HeldTable table(Hold::beforeCommit);
    auto w = writer(table);
    for (int i = 0; i < 20; ++i) w->push(i);
    table.entered.wait();
    const uint64_t notWritten = w->stop(Clock::now(), Clock::now() + 10s);
    // The held batch goes on after the stop, as a writer held by a hanging lookup would.
    table.release.open();
    table.finished.wait();
    EXPECT_EQ(table.rows(), 0u);
    EXPECT_EQ(notWritten, 0u);
    EXPECT_EQ(pending(*w), 20u);
}

TEST_F(LogWriterStopTest, ACommitUnderWayAtTheStopIsWaitedFor) {
    HeldTable table(Hold::inCommit);
    auto w = writer(table);
    for (int i = 0; i < 20; ++i) w->push(i);
    table.entered.wait();
    auto stopped = std::async(std::launch::async, [&] { return w->stop(Clock::now(), Clock::now() + 30s); });
    std::this_thread::sleep_for(
        100ms);  // the stop is at its take-over by now, or gets there after the commit
    table.release.open();
    const uint64_t notWritten = stopped.get();
    const size_t written = table.rows();
    EXPECT_GT(written, 0u);
    EXPECT_EQ(notWritten, 0u);
    EXPECT_EQ(written + pending(*w), 20u);
}

TEST_F(LogWriterStopTest, RowsBeingDrainedAtTheStopStayInTheSpoolAndAreNeverWritten) {
    {
        auto left = spool();  // as an earlier run left it
        std::vector<Json> rows;
        for (int i = 0; i < 6; ++i) rows.push_back(Json::array({i}));
        ASSERT_EQ(left->append(rows), 6u);
    }
    HeldTable table(Hold::beforeCommit);
    auto w = writer(table);
    table.entered.wait();  // the drain has taken the spool's front
    const uint64_t notWritten = w->stop(Clock::now(), Clock::now() + 10s);
    table.release.open();
    table.finished.wait();
    EXPECT_EQ(table.rows(), 0u);
    EXPECT_EQ(notWritten, 0u);
    EXPECT_EQ(pending(*w), 6u);
}

}  // namespace
}  // namespace velmo::audit
