// The pages of both logs, one table of cases run over each: the list with its filters, the client's
// order, the time range and paging; an order outside the log's columns; delete by ids and clear, which
// restarts the numbering.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "audit/log_counts.hpp"
#include "store/db_pool.hpp"
#include "support/app_fixture.hpp"

namespace velmo::audit {
namespace {

/// One list call: its query text (with {time}, {id} and {name} standing for the log's columns) and
/// the callers of the rows it lists, in order.
struct ListCase {
    std::string query;
    std::vector<std::string> names;
};

/// What the cases need to know of one log.
struct LogUnderTest {
    std::string label;       ///< the test's name suffix
    std::string path;        ///< the pages' prefix
    std::string table;       ///< its table and columns
    std::string idColumn;    ///< {id}
    std::string nameColumn;  ///< {name}
    std::string timeColumn;  ///< {time}
    std::string nameParam;   ///< the list's caller filter
    std::string idKey;       ///< the id's key in a row
    std::string nameKey;     ///< the caller's key in a row
    /// Added to every list whose case does not filter by caller itself: the operation log records the
    /// test's own calls, so its lists keep to the rows the test wrote.
    std::string scope;
    /// Inserts a row of (caller, status, time, extra1, extra2).
    std::string insert;
    /// The two extra values of the four rows, in the order of kRows.
    std::vector<std::pair<std::string, std::string>> extras;
    std::vector<ListCase> ownCases;  ///< the filters only this log has
    Json emptyList;                  ///< the list member of an empty page
    /// Every member of the row of "zz-bob" as the list shows it, its id left out.
    Json bob;
    const LogCounts& (*counts)();
    /// After a clear: the call that writes the log's next row (empty: the clear call's own row is it),
    /// and the WHERE text that finds that row.
    std::string nextCall;
    std::string nextRow;
};

void PrintTo(const LogUnderTest& log, std::ostream* out) { *out << log.label; }

/// The rows every case starts from; their insertion order (the ids) differs from their time order.
struct StartRow {
    std::string name;
    int status;
    std::string time;
};
const StartRow kRows[] = {{"zz-carol", 1, "2024-03-04 10:00:00"},
                          {"zz-alice", 1, "2024-03-01 10:00:00"},
                          {"zz-alina", 0, "2024-03-03 10:00:00"},
                          {"zz-bob", 0, "2024-03-02 10:00:00"}};

/// The cases both logs answer alike.
const ListCase kSharedCases[] = {
    {"", {"zz-bob", "zz-alina", "zz-alice", "zz-carol"}},  // newest row first
    {"status=0", {"zz-bob", "zz-alina"}},
    {"status=1", {"zz-alice", "zz-carol"}},
    {"status=x", {"zz-bob", "zz-alina"}},  // text that is no number reads as 0
    // Both bounds are inclusive.
    {"beginTime=2024-03-02%2010:00:00&endTime=2024-03-03%2010:00:00", {"zz-bob", "zz-alina"}},
    {"beginTime=2024-03-03%2000:00:00", {"zz-alina", "zz-carol"}},
    {"endTime=2024-03-01%2010:00:00", {"zz-alice"}},
    {"orderByColumn={time}&isAsc=asc", {"zz-alice", "zz-bob", "zz-alina", "zz-carol"}},
    {"orderByColumn={time}&isAsc=ASC", {"zz-alice", "zz-bob", "zz-alina", "zz-carol"}},
    {"orderByColumn={time}&isAsc=Desc", {"zz-carol", "zz-alina", "zz-bob", "zz-alice"}},
    {"orderByColumn={time}", {"zz-carol", "zz-alina", "zz-bob", "zz-alice"}},
    {"orderByColumn={name}&isAsc=asc&status=1", {"zz-alice", "zz-carol"}},
    {"orderByColumn={id}&isAsc=asc", {"zz-carol", "zz-alice", "zz-alina", "zz-bob"}},
};

const LogUnderTest kLoginLog{
    .label = "LoginLog",
    .path = "/system/monitor/loginLog",
    .table = "sys_login_log",
    .idColumn = "info_id",
    .nameColumn = "login_name",
    .timeColumn = "login_time",
    .nameParam = "userName",
    .idKey = "infoId",
    .nameKey = "loginName",
    .scope = "",  // the table is emptied, and the cases make no sign-ins
    .insert =
        "INSERT INTO sys_login_log (login_name, status, login_time, ipaddr, login_location, browser, os, "
        "msg, module) VALUES (?, ?, ?, ?, ?, 'Firefox 121.0', 'Linux', 'm', '系统后台')",
    .extras = {{"172.16.0.1", "广东省 广州市"},
               {"10.0.0.1", "广东省 深圳市"},
               {"192.168.0.1", "北京市 北京市"},
               {"10.0.0.2", "内网IP"}},
    .ownCases = {{"userName=ali", {"zz-alina", "zz-alice"}},
                 {"ipaddr=10.0.0", {"zz-bob", "zz-alice"}},
                 {"loginLocation=" + test::urlEncode("广东省"), {"zz-alice", "zz-carol"}},
                 {"userName=ali&status=0", {"zz-alina"}}},
    .emptyList = Json::array(),
    .bob = {{"loginName", "zz-bob"},
            {"ipaddr", "10.0.0.2"},
            {"loginLocation", "内网IP"},
            {"browser", "Firefox 121.0"},
            {"os", "Linux"},
            {"status", 0},
            {"msg", "m"},
            {"loginTime", "2024-03-02 10:00:00"},
            {"module", "系统后台"}},
    .counts = &loginLogCounts,
    .nextCall = "/system/login?username=admin&password=wrong&verifyCode=1",
    .nextRow = "msg = '账号密码错误'",
};

const LogUnderTest kOperLog{
    .label = "OperLog",
    .path = "/system/monitor/operLog",
    .table = "sys_oper_log",
    .idColumn = "oper_id",
    .nameColumn = "oper_name",
    .timeColumn = "oper_time",
    .nameParam = "operName",
    .idKey = "operId",
    .nameKey = "operName",
    .scope = "operName=zz-",
    .insert =
        "INSERT INTO sys_oper_log (oper_name, status, oper_time, title, request_method, method, "
        "operator_type) VALUES (?, ?, ?, ?, ?, '/x', 1)",
    .extras = {{"角色列表", "GET"}, {"添加用户", "POST"}, {"用户列表", "GET"}, {"删除用户", "DELETE"}},
    .ownCases = {{"operName=zz-ali", {"zz-alina", "zz-alice"}},
                 {"title=" + test::urlEncode("用户"), {"zz-bob", "zz-alina", "zz-alice"}},
                 {"requestMethod=GET", {"zz-alina", "zz-carol"}}},
    .emptyList = nullptr,
    .bob = {{"title", "删除用户"},
            {"businessType", 0},
            {"method", "/x"},
            {"requestMethod", "DELETE"},
            {"operatorType", 1},
            {"operName", "zz-bob"},
            {"deptName", ""},
            {"operUrl", ""},
            {"operIp", ""},
            {"operLocation", ""},
            {"operParam", ""},
            {"jsonResult", ""},
            {"status", 0},
            {"errorMsg", ""},
            {"operTime", "2024-03-02 10:00:00"}},
    .counts = &operLogCounts,
    .nextCall = "",
    .nextRow = "method = '/system/monitor/operLog/clear'",
};

class LogPagesTest : public test::AppFixture, public ::testing::WithParamInterface<LogUnderTest> {
  protected:
    /// Starts the application, signs in and, once the sign-in's own row is in, replaces the log by the
    /// four rows of kRows; rows written by hand reach the totals through the reconciliation.
    void SetUp() override {
        test::AppFixture::SetUp();
        if (HasFatalFailure()) return;
        startApp();
        token_ = signIn();
        waitForRows(1);
        exec("DELETE FROM " + log().table);
        for (size_t i = 0; i < std::size(kRows); ++i) {
            const auto& [a, b] = log().extras.at(i);
            exec(log().insert, {kRows[i].name, kRows[i].status, kRows[i].time, a, b});
        }
        log().counts().reconcile(*store::db().acquire());
    }

    static const LogUnderTest& log() { return GetParam(); }

    /// `text` with {time}, {id} and {name} replaced by the log's columns.
    static std::string columns(std::string text) {
        for (const auto& [mark, column] : {std::pair{std::string("{time}"), log().timeColumn},
                                           std::pair{std::string("{id}"), log().idColumn},
                                           std::pair{std::string("{name}"), log().nameColumn}}) {
            for (size_t at; (at = text.find(mark)) != std::string::npos;)
                text.replace(at, mark.size(), column);
        }
        return text;
    }
    /// The list with this query text, kept to the log's scope unless it filters by caller itself.
    Json list(const std::string& query) {
        std::string q = columns(query);
        if (!log().scope.empty() && q.rfind(log().nameParam + "=", 0) != 0)
            q = q.empty() ? log().scope : log().scope + "&" + q;
        return call("GET", log().path + "/list?" + q, token_);
    }
    static std::vector<std::string> names(const Json& reply) {
        std::vector<std::string> out;
        if (!reply["data"]["list"].is_array()) return out;
        for (const auto& row : reply["data"]["list"]) out.push_back(row.value(log().nameKey, "?"));
        return out;
    }
    int64_t idOf(const std::string& name) {
        return *rows("SELECT " + log().idColumn + " AS id FROM " + log().table + " WHERE " +
                         log().nameColumn + " = ?",
                     {name})
                    .at(0)
                    .getI64("id");
    }
    int64_t count(const std::string& where) {
        return *rows("SELECT COUNT(*) AS n FROM " + log().table + " WHERE " + where).at(0).getI64("n");
    }
    /// Waits until the log holds at least `n` rows matching `where`: a call's operation-log row is
    /// queued after its reply has gone out.
    void waitForRows(int64_t n, const std::string& where = "1 = 1") {
        for (int i = 0; i < 1000 && count(where) < n; ++i) {
            waitForWorkers();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GE(count(where), n) << "rows matching " << where;
    }

    std::string token_;
};

TEST_P(LogPagesTest, ListFiltersOrdersAndPages) {
    std::vector<ListCase> cases(std::begin(kSharedCases), std::end(kSharedCases));
    cases.insert(cases.end(), log().ownCases.begin(), log().ownCases.end());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        Json reply = list(c.query);
        ASSERT_EQ(reply["code"], 0) << reply.dump();
        EXPECT_EQ(names(reply), c.names);
        EXPECT_EQ(reply["data"]["total"], c.names.size());
        EXPECT_EQ(reply["data"]["currentPage"], 1);
    }

    Json page = list("pageNum=2&pageSize=3");
    EXPECT_EQ(names(page), std::vector<std::string>{"zz-carol"});
    EXPECT_EQ(page["data"]["total"], 4);
    EXPECT_EQ(page["data"]["currentPage"], 2);

    // A row shows every column, in the table's order; an empty page lists the log's empty value, in
    // the key order of the reply.
    Json bob = Json::object();
    bob[log().idKey] = idOf("zz-bob");
    for (const auto& [key, value] : log().bob.items()) bob[key] = value;
    EXPECT_EQ(list(log().nameParam + "=zz-bob")["data"]["list"], Json::array({bob}));
    EXPECT_EQ(list(log().nameParam + "=nobody-at-all"),
              Json({{"code", 0},
                    {"data", {{"currentPage", 1}, {"total", 0}, {"list", log().emptyList}}},
                    {"msg", "success"}}));
}

// The page number of the reply is the page read: below 1 reads and reports page 1, and a page far past
// the data is an empty page, however large its number.
TEST_P(LogPagesTest, PageNumbersBelowOneAndFarPastTheData) {
    const struct {
        std::string pageNum;
        int64_t currentPage;
        std::vector<std::string> names;
    } cases[] = {
        {"-1", 1, {"zz-bob", "zz-alina"}},
        {"-9223372036854775807", 1, {"zz-bob", "zz-alina"}},
        {"0", 1, {"zz-bob", "zz-alina"}},
        {"2", 2, {"zz-alice", "zz-carol"}},
        {"3", 3, {}},
        {"9223372036854775807", INT64_MAX, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pageNum);
        Json reply = list("pageSize=2&pageNum=" + c.pageNum);
        ASSERT_EQ(reply["code"], 0) << reply.dump();
        EXPECT_EQ(reply["data"]["currentPage"], c.currentPage);
        EXPECT_EQ(reply["data"]["total"], 4);
        EXPECT_EQ(names(reply), c.names);
    }
    Json huge = list("pageSize=9223372036854775807&pageNum=3");
    ASSERT_EQ(huge["code"], 0) << huge.dump();
    EXPECT_EQ(names(huge), std::vector<std::string>{});
}

TEST_P(LogPagesTest, OrderOutsideTheColumnsFails) {
    const std::string otherLogsTime = log().timeColumn == "login_time" ? "oper_time" : "login_time";
    for (const std::string& query : std::vector<std::string>{
             "orderByColumn=nope", "orderByColumn={time}&isAsc=sideways",
             "orderByColumn={time}%20DESC,%20{id}", "orderByColumn=" + otherLogsTime,
             "orderByColumn=loginTime", "orderByColumn=operTime", "orderByColumn=(SELECT%201)"}) {
        SCOPED_TRACE(query);
        EXPECT_EQ(list(query), Json({{"code", -1}, {"data", nullptr}, {"msg", "获取数据失败"}}));
    }
}

TEST_P(LogPagesTest, DeleteRemovesTheChosenRowsAndTheirCounts) {
    const std::string del = log().path + "/delete";
    const Json noIds = {{"code", -1}, {"data", nullptr}, {"msg", "参数错误"}};
    EXPECT_EQ(call("DELETE", del, token_), noIds);
    EXPECT_EQ(call("DELETE", del, token_, {{"ids", Json::array()}}), noIds);

    Json reply = call("DELETE", del, token_, {{"ids", {idOf("zz-alice"), idOf("zz-bob"), 987654321}}});
    EXPECT_EQ(reply, Json({{"code", 0}, {"data", "删除成功"}, {"msg", "success"}}));
    const Json left = list("");
    EXPECT_EQ(names(left), (std::vector<std::string>{"zz-alina", "zz-carol"}));
    EXPECT_EQ(left["data"]["total"], 2);
    // The login log's lists here are unscoped, so their totals are read from the hourly counts: the
    // deleted rows are off them too.
    const Json range = list("beginTime=2024-03-01&endTime=2024-03-31");
    EXPECT_EQ(names(range), (std::vector<std::string>{"zz-alina", "zz-carol"}));
    EXPECT_EQ(range["data"]["total"], 2);
}

TEST_P(LogPagesTest, ClearEmptiesTheLogAndRestartsNumbering) {
    EXPECT_EQ(call("DELETE", log().path + "/clear", token_),
              Json({{"code", 0}, {"data", "清除成功"}, {"msg", "success"}}));
    EXPECT_EQ(count(log().nameColumn + " LIKE 'zz-%'"), 0);

    // No call between the clear and the next row: the operation log's next row is the clear's own.
    if (!log().nextCall.empty()) client().request("GET", log().nextCall);
    waitForRows(1, log().nextRow);
    auto first = rows("SELECT " + log().idColumn + " AS id, (" + log().nextRow + ") AS expected FROM " +
                      log().table + " ORDER BY " + log().idColumn + " LIMIT 1");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].getI64("id"), 1);
    EXPECT_EQ(first[0].getI64("expected"), 1) << "the row of the next call is row 1";
    // The total follows; the unscoped login log's is read from its cleared counts.
    EXPECT_EQ(list("")["data"]["total"], log().scope.empty() ? count("1 = 1") : 0);
}

INSTANTIATE_TEST_SUITE_P(Logs, LogPagesTest, ::testing::Values(kLoginLog, kOperLog),
                         [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace velmo::audit
