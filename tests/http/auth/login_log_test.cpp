// The login-log pages: list with filters, order and paging, delete by ids and clear.

#include <gtest/gtest.h>

#include <cstdint>

#include "audit/log_counts.hpp"
#include "store/db_pool.hpp"
#include "support/app_fixture.hpp"

namespace velmo::audit {
namespace {

// The tests call the login-log endpoints over HTTP with a signed-in user's token and compare the
// replies with four known rows, reading the table directly only for ids and for what a clear
// leaves behind. Before each test the fixture starts the application, signs in, swaps the log's
// content for those rows and reconciles the counts, in that order. Each expected list follows from
// the rows' ids, times and column values, so changing one row means reworking the cases.
constexpr const char* kList = "/system/monitor/loginLog/list";

class LoginLogPagesTest : public test::AppFixture {
  protected:
    /// Starts the application, signs in and replaces the log by four rows whose insertion order
    /// (info_id) differs from their login_time order.
    void SetUp() override {
        test::AppFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the application would be started on a half-prepared fixture.
        if (HasFatalFailure()) return;
        startApp();
        token_ = signIn();
        // The sign-in's own log row is written by a worker. Deleting before it is in could leave a
        // fifth row among the four.
        waitForWorkers();
        // DELETE leaves the auto-increment counter where it was, so the rows below don't get ids 1
        // to 4 and tests look ids up by name.
        exec("DELETE FROM sys_login_log");
        // Newest id first gives bob, alina, alice, carol; newest time first gives carol, alina,
        // bob, alice. A list sorted by the wrong column therefore shows.
        addRow("carol", "172.16.0.1", "广东省 广州市", 1, "2024-03-04 10:00:00");
        addRow("alice", "10.0.0.1", "广东省 深圳市", 1, "2024-03-01 10:00:00");
        addRow("alina", "192.168.0.1", "北京市 北京市", 0, "2024-03-03 10:00:00");
        addRow("bob", "10.0.0.2", "内网IP", 0, "2024-03-02 10:00:00");
        // Rows changed by hand reach the totals through the reconciliation of the logs' upkeep.
        audit::loginLogCounts().reconcile(*store::db().acquire());
    }
    void addRow(const std::string& name, const std::string& ip, const std::string& place, int status,
                const std::string& time) {
        exec(
            "INSERT INTO sys_login_log (login_name, ipaddr, login_location, browser, os, status, msg, "
            "login_time, module) VALUES (?, ?, ?, 'Firefox 121.0', 'Linux', ?, 'm', ?, '系统后台')",
            {name, ip, place, status, time});
    }
    // The query is appended as it stands: it is empty or starts with "?", with its values already
    // percent-encoded.
    Json list(const std::string& query) { return call("GET", std::string(kList) + query, token_); }
    // A row without loginName yields "?", so the comparison fails with a readable list.
    static std::vector<std::string> names(const Json& reply) {
        std::vector<std::string> out;
        for (const auto& row : reply["data"]["list"]) out.push_back(row.value("loginName", "?"));
        return out;
    }
    // at(0) throws when no row has the name, so the id must be fetched before the row is deleted.
    int64_t idOf(const std::string& name) {
        return *rows("SELECT info_id FROM sys_login_log WHERE login_name = ?", {name})
                    .at(0)
                    .getI64("info_id");
    }

    std::string token_;
};

TEST_F(LoginLogPagesTest, ListFiltersAndOrders) {
    const struct {
        std::string query;
        std::vector<std::string> names;
    } cases[] = {
        {"", {"bob", "alina", "alice", "carol"}},  // newest row first
        {"?userName=ali", {"alina", "alice"}},
        {"?status=0", {"bob", "alina"}},
        {"?status=1", {"alice", "carol"}},
        {"?status=x", {"bob", "alina"}},  // text that is no number reads as 0
        {"?ipaddr=10.0.0", {"bob", "alice"}},
        {"?loginLocation=" + test::urlEncode("广东省"), {"alice", "carol"}},
        {"?userName=ali&status=0", {"alina"}},
        // Both bounds are inclusive.
        {"?beginTime=2024-03-02%2010:00:00&endTime=2024-03-03%2010:00:00", {"bob", "alina"}},
        {"?beginTime=2024-03-03%2000:00:00", {"alina", "carol"}},
        {"?endTime=2024-03-01%2010:00:00", {"alice"}},
        {"?orderByColumn=login_time&isAsc=asc", {"alice", "bob", "alina", "carol"}},
        {"?orderByColumn=login_time&isAsc=ASC", {"alice", "bob", "alina", "carol"}},
        {"?orderByColumn=login_time&isAsc=desc", {"carol", "alina", "bob", "alice"}},
        {"?orderByColumn=login_time", {"carol", "alina", "bob", "alice"}},
        {"?orderByColumn=login_name&isAsc=asc&status=1", {"alice", "carol"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        Json reply = list(c.query);
        ASSERT_EQ(reply["code"], 0) << reply.dump();
        EXPECT_EQ(names(reply), c.names);
        // The total counts all matches, not the page's rows; the two agree here because four rows
        // fit on one default page.
        EXPECT_EQ(reply["data"]["total"], c.names.size());
        EXPECT_EQ(reply["data"]["currentPage"], 1);
    }

    // Page 1 of size 3 takes bob, alina and alice, which leaves carol for page 2 while the total
    // stays 4.
    Json page = list("?pageNum=2&pageSize=3");
    EXPECT_EQ(names(page), std::vector<std::string>{"carol"});
    EXPECT_EQ(page["data"]["total"], 4);
    EXPECT_EQ(page["data"]["currentPage"], 2);

    const Json bob = list("?userName=bob");
    const Json& row = bob["data"]["list"][0];
    EXPECT_EQ(row["infoId"], idOf("bob"));
    EXPECT_EQ(row["ipaddr"], "10.0.0.2");
    EXPECT_EQ(row["loginLocation"], "内网IP");
    EXPECT_EQ(row["browser"], "Firefox 121.0");
    EXPECT_EQ(row["os"], "Linux");
    EXPECT_EQ(row["status"], 0);
    EXPECT_EQ(row["msg"], "m");
    EXPECT_EQ(row["loginTime"], "2024-03-02 10:00:00");
    EXPECT_EQ(row["module"], "系统后台");
}

// The page number of the reply is the page read: below 1 reads and reports page 1, and a page far past
// the data is an empty page, however large its number.
TEST_F(LoginLogPagesTest, PageNumbersBelowOneAndFarPastTheData) {
    // With two rows a page, page 2 skips bob and alina. For the largest page number, (pageNum - 1)
    // * 2 exceeds int64, and a wrapped offset must not bring rows back.
    const struct {
        std::string pageNum;
        int64_t currentPage;
        std::vector<std::string> names;
    } cases[] = {
        {"-1", 1, {"bob", "alina"}},
        {"-9223372036854775807", 1, {"bob", "alina"}},
        {"0", 1, {"bob", "alina"}},
        {"2", 2, {"alice", "carol"}},
        {"3", 3, {}},
        {"9223372036854775807", INT64_MAX, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pageNum);
        Json reply = list("?pageSize=2&pageNum=" + c.pageNum);
        ASSERT_EQ(reply["code"], 0) << reply.dump();
        EXPECT_EQ(reply["data"]["currentPage"], c.currentPage);
        EXPECT_EQ(reply["data"]["total"], 4);
        EXPECT_EQ(names(reply), c.names);
    }
    // Here the page size makes the offset overflow: 2 * INT64_MAX would wrap to -2.
    Json huge = list("?pageSize=9223372036854775807&pageNum=3");
    ASSERT_EQ(huge["code"], 0) << huge.dump();
    EXPECT_EQ(names(huge), std::vector<std::string>{});
}

TEST_F(LoginLogPagesTest, OrderOutsideTheColumnsFails) {
    // The parameter takes one column name, not the reply's key: login_time is accepted above,
    // loginTime is refused here. An unknown direction fails too instead of falling back to
    // descending.
    for (const char* query : {"?orderByColumn=nope", "?orderByColumn=login_time&isAsc=sideways",
                              "?orderByColumn=login_time%20DESC,%20info_id", "?orderByColumn=loginTime"}) {
        SCOPED_TRACE(query);
        EXPECT_EQ(list(query), Json({{"code", -1}, {"data", nullptr}, {"msg", "获取数据失败"}}));
    }
}

TEST_F(LoginLogPagesTest, DeleteRemovesTheChosenRows) {
    // A missing body and an empty id list get the same refusal.
    const Json noIds = {{"code", -1}, {"data", nullptr}, {"msg", "参数错误"}};
    EXPECT_EQ(call("DELETE", "/system/monitor/loginLog/delete", token_), noIds);
    EXPECT_EQ(call("DELETE", "/system/monitor/loginLog/delete", token_, {{"ids", Json::array()}}), noIds);

    // Both ids are looked up while the arguments are built, so before the request removes their
    // rows.
    Json reply =
        call("DELETE", "/system/monitor/loginLog/delete", token_, {{"ids", {idOf("alice"), idOf("bob")}}});
    EXPECT_EQ(reply, Json({{"code", 0}, {"data", "删除成功"}, {"msg", "success"}}));
    EXPECT_EQ(names(list("")), (std::vector<std::string>{"alina", "carol"}));
}

TEST_F(LoginLogPagesTest, ClearEmptiesTheLogAndRestartsNumbering) {
    Json reply = call("DELETE", "/system/monitor/loginLog/clear", token_);
    EXPECT_EQ(reply, Json({{"code", 0}, {"data", "清除成功"}, {"msg", "success"}}));
    EXPECT_TRUE(rows("SELECT info_id FROM sys_login_log").empty());

    // The next attempt, here a refused one, is row 1 again.
    client().request("GET", "/system/login?username=admin&password=wrong&verifyCode=1");
    // The attempt's row is written by a worker, so reading at once could find the table still
    // empty.
    waitForWorkers();
    auto log = rows("SELECT info_id, msg FROM sys_login_log");
    ASSERT_EQ(log.size(), 1u);
    // The fixture's rows had already used up ids, so a 1 here shows that the clear reset the
    // counter as well as removing the rows.
    EXPECT_EQ(log[0].getI64("info_id"), 1);
    EXPECT_EQ(log[0].getText("msg"), "账号密码错误");
}

}  // namespace
}  // namespace velmo::audit
