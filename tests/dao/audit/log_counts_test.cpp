// The logs' totals at any size: the hourly counts stay exact through batched writes, deletes by id, a
// clear, retention runs and rows changed by hand followed by the reconciliation; time ranges (across a
// day boundary, within one hour, open on one side) give what a plain count gives; deep pages read by
// the deferred join are the pages of the plain query; a list that runs past its time limit answers its
// failure message.

#include "audit/log_counts.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "audit/log_maintenance.hpp"
#include "audit/login_log_service.hpp"
#include "audit/oper_log_service.hpp"
#include "cache/cache.hpp"
#include "frame/api_error.hpp"
#include "frame/params.hpp"
#include "frame/record.hpp"
#include "frame/time_util.hpp"
#include "org/dept_service.hpp"
#include "store/conn.hpp"
#include "store/db_error.hpp"
#include "store/tx.hpp"
#include "support/test_db.hpp"

namespace velmo::audit {
namespace {

/// The list parameters of `Logs` bound from these request parameters, as a request would bind them.
template <class Logs>
typename Logs::ListReq listReq(std::initializer_list<std::pair<std::string, std::string>> params) {
    frame::Params bound;
    for (const auto& [name, value] : params) bound.set(name, value);
    return frame::bindParams<typename Logs::ListReq>(bound);
}

class LogCountsTest : public test::DbTest {
  protected:
    void SetUp() override {
        test::DbTest::SetUp();
        if (IsSkipped()) return;
        loginLog_ = std::make_unique<LoginLogService>(LoginLogSettings{});
    }
    void TearDown() override {
        loginLog_.reset();
        test::DbTest::TearDown();
    }

    int64_t plainCount(const std::string& table, const std::string& where = "1 = 1",
                       const std::vector<store::Value>& values = {}) {
        auto rows = db().acquire()->query("SELECT COUNT(*) AS n FROM " + table + " WHERE " + where, values);
        return *rows.at(0).getI64("n");
    }
    void exec(const std::string& sql, const std::vector<store::Value>& values = {}) {
        db().acquire()->exec(sql, values);
    }
    /// Login-log rows at these times, written as the service writes them: with their counts, in one
    /// transaction.
    void writeLoginRowsAt(const std::vector<std::string>& times) {
        store::Tx tx;
        HourCounts counts;
        for (const auto& t : times) {
            tx.conn().exec("INSERT INTO sys_login_log (login_name, status, login_time) VALUES ('u', 1, ?)",
                           {t});
            LogCounts::note(counts, t);
        }
        loginLogCounts().added(tx, counts);
        tx.commit();
    }
    int64_t listTotal(const std::string& begin = "", const std::string& end = "") {
        return LoginLogs::list(listReq<LoginLogs>({{"beginTime", begin}, {"endTime", end}})).total;
    }
    /// The unfiltered total of each log matches its table.
    void expectExact() {
        EXPECT_EQ(listTotal(), plainCount("sys_login_log"));
        EXPECT_EQ(OperLogs::list({}).total, plainCount("sys_oper_log"));
    }
    OperLogService& operLog() {
        if (!operLog_) operLog_ = std::make_unique<OperLogService>(OperLogSettings{}, depts_);
        return *operLog_;
    }

    cache::TaggedCache cache_{std::make_unique<cache::MemoryCacheStore>()};
    org::DeptService depts_{cache_};
    std::unique_ptr<LoginLogService> loginLog_;
    std::unique_ptr<OperLogService> operLog_;
};

/// The WHERE text of a login_time range as the list reads it (an empty bound: open), its values in `values`.
std::string loginTimeRange(const std::string& begin, const std::string& end,
                           std::vector<store::Value>& values) {
    std::string where = "1 = 1";
    if (!begin.empty()) {
        where += " AND login_time >= ?";
        values.emplace_back(begin);
    }
    if (!end.empty()) {
        where += " AND login_time <= ?";
        values.emplace_back(end);
    }
    return where;
}

std::string daysAgo(int64_t days) {
    return frame::timeStampToDateTime(static_cast<int64_t>(std::time(nullptr)) - days * 86400);
}

TEST_F(LogCountsTest, BatchedWritesDeletesAndClearKeepTotalsExact) {
    for (int i = 0; i < 150; ++i)
        loginLog_->invoke(LoginLogParams{i % 2, "user", "127.0.0.1", "", "m", "系统后台"});
    loginLog_->waitIdle();
    for (int i = 0; i < 300; ++i) {
        SysOperLogAdd call;
        call.path = "/system/x";
        call.method = "GET";
        call.clientIp = "127.0.0.1";
        operLog().invoke(std::move(call));
    }
    operLog().waitIdle();
    ASSERT_EQ(plainCount("sys_login_log"), 150);
    ASSERT_EQ(plainCount("sys_oper_log"), 300);
    expectExact();

    // Deleting ids, some of them unknown or repeated, takes off only the rows that went.
    LoginLogs::remove({1, 2, 3, 3, 9999});
    OperLogs::remove({10, 20, 30, 40, 123456});
    EXPECT_EQ(plainCount("sys_login_log"), 147);
    EXPECT_EQ(plainCount("sys_oper_log"), 296);
    expectExact();

    LoginLogs::clear();
    OperLogs::clear();
    expectExact();
    EXPECT_EQ(listTotal(), 0);
    loginLog_->invoke(LoginLogParams{1, "again", "127.0.0.1", "", "m", "系统后台"});
    loginLog_->waitIdle();
    EXPECT_EQ(listTotal(), 1);
    EXPECT_EQ(plainCount("sys_login_log", "info_id = 1"), 1);  // the numbering restarted
}

TEST_F(LogCountsTest, TimeRangesGiveWhatAPlainCountGives) {
    // Every 7 minutes from 21:00 on the first of March to 03:00 on the second: a day boundary inside.
    std::vector<std::string> times;
    for (int m = 0; m <= 360; m += 7) {
        const int h = 21 + m / 60;
        char t[32];
        std::snprintf(t, sizeof t, "2026-03-%02d %02d:%02d:00", h >= 24 ? 2 : 1, h % 24, m % 60);
        times.push_back(t);
    }
    times.push_back("2026-03-02 00:00:00");  // on the boundary itself
    writeLoginRowsAt(times);
    exec("INSERT INTO sys_login_log (login_name, login_time) VALUES ('no time', NULL)");
    loginLogCounts().reconcile(*db().acquire());

    struct Case {
        std::string begin, end;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"2026-03-01", ""},
        {"", "2026-03-02"},
        {"2026-03-02", "2026-03-02"},
        {"2026-03-01 23:30:00", "2026-03-02 00:30:00"},
        {"2026-03-01 23:00:00", "2026-03-02 00:59:59"},
        {"2026-03-01 22:00:00", "2026-03-02 01:00:00"},
        {"2026-03-01 22:10:00", "2026-03-01 22:40:00"},  // within one hour
        {"2026-03-01 22:59:59", "2026-03-01 23:00:01"},
        {"2026-03-02 02:00:00", "2026-03-01 02:00:00"},  // reversed
        {"2025-01-01", "2027-01-01"},
        {"2026-3-1", ""},  // read by the database, counted the plain way
        {"2026-02-30", "2026-03-02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.begin + " .. " + c.end);
        std::vector<store::Value> values;
        const std::string where = loginTimeRange(c.begin, c.end, values);
        EXPECT_EQ(listTotal(c.begin, c.end), plainCount("sys_login_log", where, values));
    }
}

TEST_F(LogCountsTest, RowsChangedByHandAreMendedByTheReconciliation) {
    writeLoginRowsAt(
        {"2026-05-01 10:00:00", "2026-05-01 10:30:00", "2026-05-01 11:00:00", "2026-05-03 08:00:00"});
    exec("DELETE FROM sys_login_log WHERE login_time < '2026-05-01 10:45:00'");
    exec(
        "INSERT INTO sys_login_log (login_name, login_time) VALUES ('x', '2026-06-01 00:00:00'), ('y', "
        "NULL)");
    exec("DELETE FROM sys_login_log WHERE login_time = '2026-05-03 08:00:00'");
    EXPECT_NE(listTotal(), plainCount("sys_login_log"));  // the counts know nothing of it yet

    EXPECT_EQ(loginLogCounts().reconcile(*db().acquire()), 4u);  // two hours emptied, two new
    EXPECT_EQ(listTotal(), plainCount("sys_login_log"));
    EXPECT_EQ(listTotal("2026-05-01", "2026-05-31"), 1);
    EXPECT_EQ(loginLogCounts().reconcile(*db().acquire()), 0u);
    // Hours without rows keep no count row.
    EXPECT_EQ(plainCount("sys_log_count", "log_name = 'sys_login_log' AND row_count = 0"), 0);
}

TEST_F(LogCountsTest, RetentionRemovesOnlyOlderRowsInBatches) {
    writeLoginRowsAt({daysAgo(30), daysAgo(10), daysAgo(6), daysAgo(4), daysAgo(1), daysAgo(0)});
    for (int64_t days : {0, 1, 3, 4, 6}) {
        const std::string time = daysAgo(days);
        store::Tx tx;
        tx.conn().exec("INSERT INTO sys_oper_log (title, oper_time) VALUES ('t', ?)", {time});
        HourCounts counts;
        LogCounts::note(counts, time);
        operLogCounts().added(tx, counts);
        tx.commit();
    }
    LogMaintenanceSettings settings;
    settings.loginLogRetentionDays = 5;
    settings.operLogRetentionDays = 2;
    settings.batch = 1;  // one row per transaction: the loop must go on until none is left
    LogMaintenance maintenance(settings, testDb().settings());

    // Another process holding the lock: this one leaves the round to it.
    store::Conn other(testDb().settings());
    const std::string lock = LogMaintenance::lockName(other);
    other.query("SELECT GET_LOCK(?, 0)", {lock});
    EXPECT_FALSE(maintenance.runOnce());
    EXPECT_EQ(plainCount("sys_login_log"), 6);
    other.exec("DO RELEASE_LOCK(?)", {lock});

    const auto run = maintenance.runOnce();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->loginLogRemoved, 3u);
    EXPECT_EQ(run->operLogRemoved, 3u);  // 3, 4 and 6 days old
    EXPECT_EQ(run->hoursCorrected, 0u);
    EXPECT_EQ(plainCount("sys_login_log"), 3);
    EXPECT_EQ(plainCount("sys_login_log", "login_time < ?", {daysAgo(5)}), 0);
    EXPECT_EQ(plainCount("sys_oper_log"), 2);
    expectExact();

    // Keeping everything (the default) removes nothing.
    LogMaintenance keepAll(LogMaintenanceSettings{}, testDb().settings());
    ASSERT_TRUE(keepAll.runOnce());
    EXPECT_EQ(plainCount("sys_login_log"), 3);
}

TEST_F(LogCountsTest, DeepPagesAreThePagesOfThePlainQuery) {
    std::vector<std::string> times;
    for (int i = 0; i < 60; ++i) times.push_back("2026-04-0" + std::to_string(1 + i % 3) + " 10:00:00");
    writeLoginRowsAt(times);
    // Written last with an old time (as a row from the spool): the largest id, in the first day.
    writeLoginRowsAt({"2026-04-01 10:30:00"});
    struct Case {
        std::string column, direction, begin, end, sql;
    };
    const std::vector<Case> cases = {
        {"", "", "", "", "info_id DESC"},
        {"login_time", "asc", "", "", "login_time ASC, info_id ASC"},
        {"login_time", "", "", "", "login_time DESC, info_id DESC"},
        {"info_id", "ASC", "", "", "info_id ASC"},
        // A range far from the newest rows is read through the time index, one that reaches them by
        // walking the ids.
        {"", "", "2026-04-01", "2026-04-01 23:59:59", "info_id DESC"},
        {"", "", "2026-04-02", "", "info_id DESC"},
        {"", "", "", "2026-04-02 10:00:00", "info_id DESC"},
        {"", "", "2026-04-01 10:00:00", "2026-04-01 10:29:59", "info_id DESC"},
        {"info_id", "asc", "2026-04-01 09:00:00", "2026-04-02 11:00:00", "info_id ASC"},
    };
    for (const auto& c : cases) {
        std::vector<store::Value> values;
        const std::string where = loginTimeRange(c.begin, c.end, values);
        // Every row is the user's: with the name filter the same pages, read the way of filtered lists.
        for (const std::string user : {"", "u"})
            for (int page : {1, 3, 9}) {
                SCOPED_TRACE(c.column + " " + c.direction + " " + c.begin + " .. " + c.end + " page " +
                             std::to_string(page) + " user " + user);
                const auto listed = LoginLogs::list(listReq<LoginLogs>({{"userName", user},
                                                                        {"orderByColumn", c.column},
                                                                        {"isAsc", c.direction},
                                                                        {"beginTime", c.begin},
                                                                        {"endTime", c.end},
                                                                        {"pageNum", std::to_string(page)},
                                                                        {"pageSize", "7"}}));
                EXPECT_EQ(listed.total, plainCount("sys_login_log", where, values));
                auto pageValues = values;
                pageValues.emplace_back(static_cast<int64_t>((page - 1) * 7));
                auto expected = db().acquire()->query(
                    "SELECT info_id FROM sys_login_log WHERE " + where + " ORDER BY " + c.sql + " LIMIT ?, 7",
                    pageValues);
                ASSERT_EQ(listed.rows.size(), expected.size());
                for (size_t i = 0; i < expected.size(); ++i)
                    EXPECT_EQ(static_cast<int64_t>(listed.rows[i].infoId), *expected[i].getI64("info_id"));
            }
    }
}

TEST_F(LogCountsTest, AListPastItsTimeLimitAnswersItsFailure) {
    exec(
        "INSERT INTO sys_login_log (login_name, login_time) SELECT CONCAT('user', seq), NOW() FROM "
        "seq_1_to_200000");
    auto settings = testDb().settings();
    settings.listTimeoutMs = 1;
    auto limited = std::make_shared<store::Db>(settings);
    const auto previous = store::Db::getDefault();
    store::Db::setDefault(limited);
    std::string message;
    try {
        LoginLogs::list(listReq<LoginLogs>({{"userName", "no such user"}}));
    } catch (const frame::ApiError& e) {
        message = e.what();
    }
    store::Db::setDefault(previous);
    EXPECT_EQ(message, "获取总行数失败");
    // The limit is taken off the connection again.
    auto conn = limited->acquire();
    EXPECT_EQ(conn->query("SELECT SUM(seq) AS n FROM seq_1_to_3000000").at(0).getI64("n"), 4500001500000);
}

}  // namespace
}  // namespace velmo::audit
