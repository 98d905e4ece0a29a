// The spool of the logs: records come back in order across batches and across a reopen (as after a
// kill -9), a line cut short by a crash is dropped, the shared budget bounds the files and counts what
// it refuses, the drained front is cut off to make room, and a second process cannot open the same file.

#include "audit/log_spool.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/test_server.hpp"

namespace velmo::audit {
namespace {

namespace fs = std::filesystem;

class LogSpoolTest : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = test::makeTempDir("velmo-spool-test"); }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path file() const { return fs::path(dir_) / "oper_log.spool"; }
    std::unique_ptr<LogSpool> open(uint64_t budget = 1 << 20) {
        return std::make_unique<LogSpool>(file(), std::make_shared<SpoolBudget>(budget), "test log");
    }
    static std::vector<Json> records(int from, int to) {
        std::vector<Json> out;
        for (int i = from; i < to; ++i) out.push_back(Json::array({i, "row " + std::to_string(i), nullptr}));
        return out;
    }
    static std::vector<int> ids(const std::vector<Json>& records) {
        std::vector<int> out;
        for (const auto& r : records) out.push_back(r.is_discarded() ? -1 : r.at(0).get<int>());
        return out;
    }
    static std::vector<int> range(int from, int to) {
        std::vector<int> out;
        for (int i = from; i < to; ++i) out.push_back(i);
        return out;
    }

    std::string dir_;
};

TEST_F(LogSpoolTest, RecordsComeBackInOrderAcrossBatchesPopsAndAReopen) {
    {
        auto spool = open();
        EXPECT_EQ(spool->append(records(0, 5)), 5u);
        EXPECT_EQ(spool->append(records(5, 8)), 3u);
        EXPECT_EQ(spool->pending(), 8u);
        const auto front = spool->front(3);
        EXPECT_EQ(front.at(1), Json::array({1, "row 1", nullptr}));
        EXPECT_EQ(ids(front), range(0, 3));
        spool->pop(3);
        EXPECT_EQ(ids(spool->front(100)), range(3, 8));
        spool->pop(2);
    }
    // A new process finds the rest where the last one stopped (nothing is closed in order on a kill -9;
    // the files hold what was written).
    auto spool = open();
    EXPECT_EQ(spool->pending(), 3u);
    EXPECT_EQ(ids(spool->front(100)), range(5, 8));
    spool->pop(3);
    EXPECT_EQ(spool->pending(), 0u);
    EXPECT_EQ(fs::file_size(file()), 0u) << "a drained spool is emptied";
}

TEST_F(LogSpoolTest, ALineCutShortByACrashIsDroppedAtOpen) {
    open()->append(records(0, 3));
    {
        std::ofstream out(file(), std::ios::app);
        out << "[3,\"row 3\"";  // the write of a batch broken off
    }
    auto spool = open();
    EXPECT_EQ(spool->pending(), 3u);
    EXPECT_EQ(ids(spool->front(100)), range(0, 3));
    spool->append(records(4, 5));
    EXPECT_EQ(ids(spool->front(100)), (std::vector<int>{0, 1, 2, 4}));
}

TEST_F(LogSpoolTest, TheBudgetBoundsTheFilesAndCountsWhatItRefuses) {
    const uint64_t lineBytes = records(0, 1).front().dump().size() + 1;  // every record below 10 is as long
    auto budget = std::make_shared<SpoolBudget>(lineBytes * 10);
    LogSpool spool(file(), budget, "test log");
    LogSpool other(fs::path(dir_) / "login_log.spool", budget, "other log");
    EXPECT_EQ(spool.append(records(0, 6)), 6u);
    EXPECT_EQ(other.append(records(0, 6)), 4u) << "the budget is shared";
    EXPECT_EQ(other.dropped(), 2u);
    EXPECT_EQ(spool.append(records(6, 7)), 0u);
    EXPECT_EQ(spool.dropped(), 1u);
    EXPECT_LE(fs::file_size(file()) + fs::file_size(fs::path(dir_) / "login_log.spool"), lineBytes * 10);

    // Drained records make room again: the front is cut off when a batch needs the space.
    spool.front(4);
    spool.pop(4);
    EXPECT_EQ(spool.append(records(6, 10)), 4u);
    EXPECT_EQ(ids(spool.front(100)), range(4, 10));
    EXPECT_EQ(fs::file_size(file()), lineBytes * 6);
}

TEST_F(LogSpoolTest, AnUnreadableLineComesBackDiscardedInItsPlace) {
    open()->append(records(0, 1));
    {
        std::ofstream out(file(), std::ios::app);
        out << "not json\n";
    }
    auto spool = open();
    spool->append(records(2, 3));
    EXPECT_EQ(ids(spool->front(100)), (std::vector<int>{0, -1, 2}));
}

TEST_F(LogSpoolTest, ASecondOpenOfTheSameFileIsRefused) {
    auto first = open();
    EXPECT_THROW(open(), std::runtime_error);
    first.reset();
    EXPECT_NO_THROW(open());
}

}  // namespace
}  // namespace velmo::audit
