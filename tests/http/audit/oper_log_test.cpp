// The operation log end to end: the rows the hook records for reads, JSON posts with secrets, refused
// calls and sign-ins; the detail of one row; and a full queue that makes calls wait without losing a
// row. Its list, delete and clear are tested with the login log's (log_pages_test.cpp).

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audit/oper_log_service.hpp"
#include "store/conn.hpp"
#include "store/db_settings.hpp"
#include "support/app_fixture.hpp"

namespace velmo::audit {
namespace {

constexpr const char* kList = "/system/monitor/operLog/list";

class OperLogTest : public test::AppFixture {
  protected:
    /// Starts the application, signs in and empties the log once the sign-in's own row is in.
    void start(const test::AppOptions& options = {}) {
        startApp(options);
        token_ = signIn();
        waitForRows(1);
        exec("TRUNCATE sys_oper_log");
    }
    void SetUp() override {
        test::AppFixture::SetUp();
        if (HasFatalFailure()) return;
    }

    int64_t count(const std::string& where = "1 = 1") {
        return *rows("SELECT COUNT(*) AS n FROM sys_oper_log WHERE " + where).at(0).getI64("n");
    }
    /// Waits until the log holds at least `n` rows matching `where`. The hook runs after the reply has
    /// gone out, so a row may still be on its way when the client has its answer.
    void waitForRows(int64_t n, const std::string& where = "1 = 1") {
        for (int i = 0; i < 1000 && count(where) < n; ++i) {
            app().get<audit::OperLogService>().waitIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GE(count(where), n) << "rows matching " << where;
    }
    /// The newest row matching `where`, as the detail page shows it.
    Json newest(const std::string& where) {
        auto found =
            rows("SELECT oper_id FROM sys_oper_log WHERE " + where + " ORDER BY oper_id DESC LIMIT 1");
        if (found.empty()) return nullptr;
        Json reply =
            call("GET", "/system/monitor/operLog/detail?id=" + std::to_string(*found[0].getI64("oper_id")),
                 token_);
        return reply["data"]["info"];
    }

    std::string token_;
};

TEST_F(OperLogTest, RecordsAReadWithItsQueryText) {
    start();
    Json reply = call("GET", std::string(kList) + "?pageNum=1&title=x", token_);
    ASSERT_EQ(reply["code"], 0) << reply.dump();
    waitForRows(1, "method = '/system/monitor/operLog/list'");
    const Json row = newest("method = '/system/monitor/operLog/list'");
    EXPECT_EQ(row["title"], "操作日志列表");
    EXPECT_EQ(row["businessType"], 0);
    EXPECT_EQ(row["method"], "/system/monitor/operLog/list");
    EXPECT_EQ(row["requestMethod"], "GET");
    EXPECT_EQ(row["operatorType"], 1);
    EXPECT_EQ(row["operName"], "admin");
    EXPECT_EQ(row["deptName"], "Velmo科技");
    EXPECT_EQ(row["operUrl"], "/system/monitor/operLog/list?pageNum=1&title=x");
    EXPECT_EQ(row["operIp"], "127.0.0.1");
    EXPECT_EQ(row["operLocation"], "内网IP");
    EXPECT_EQ(row["operParam"], R"({"pageNum":"1","title":"x"})");
    EXPECT_EQ(row["jsonResult"], R"({"code":0,"msg":"success"})");  // the data of the reply is not kept
    EXPECT_EQ(row["status"], 1);
    EXPECT_EQ(row["errorMsg"], "");
    EXPECT_FALSE(row["operTime"].get<std::string>().empty());
}

TEST_F(OperLogTest, JsonPostIsRecordedWithoutItsSecrets) {
    start();
    const Json body = {{"jobName", "j"},      {"invokeTarget", "test1"}, {"cronExpression", "@hourly"},
                       {"status", 1},         {"password", "p1"},        {"oldPassword", "p2"},
                       {"newPassword", "p3"}, {"token", "p4"},           {"pass_word", "p5"}};
    Json reply = call("POST", "/system/monitor/job/add?token=" + token_, token_, body);
    ASSERT_EQ(reply["code"], 0) << reply.dump();
    waitForRows(1, "method = '/system/monitor/job/add'");
    const Json row = newest("method = '/system/monitor/job/add'");
    EXPECT_EQ(row["title"], "添加任务");
    EXPECT_EQ(row["requestMethod"], "POST");
    EXPECT_EQ(row["operParam"],
              R"({"cronExpression":"@hourly","invokeTarget":"test1","jobName":"j","status":1})");
    EXPECT_EQ(row["operUrl"], "/system/monitor/job/add");  // the token of the query text is dropped
    EXPECT_EQ(row["jsonResult"], R"({"code":0,"msg":"success"})");
    const std::string stored = row.dump();
    for (const char* secret : {"p1", "p2", "p3", "p4", "p5"})
        EXPECT_EQ(stored.find(secret), std::string::npos);
    EXPECT_EQ(stored.find(token_), std::string::npos);
}

TEST_F(OperLogTest, RefusedCallIsRecordedAsAFailure) {
    start();
    addUser("clerk", "Clerk-Pass-1", 1, 1);
    const std::string clerk = signIn("clerk", "Clerk-Pass-1");
    Json reply = call("GET", kList, clerk);
    ASSERT_EQ(reply["msg"], "没有访问权限");
    // Without a valid token the context is never built: no row.
    call("GET", kList, "not-a-token");
    EXPECT_EQ(
        client().request("GET", "/system/no/such/route", "", {{"Authorization", "Bearer " + token_}}).status,
        404u);
    waitForRows(1, "oper_name = 'clerk' AND method = '/system/monitor/operLog/list'");
    const Json row = newest("oper_name = 'clerk' AND method = '/system/monitor/operLog/list'");
    EXPECT_EQ(row["status"], 0);
    EXPECT_EQ(row["jsonResult"], R"({"code":-1,"msg":"没有访问权限"})");
    EXPECT_EQ(row["deptName"], "研发部门");
    // A call that passes: so that every call before it has been recorded when its row is there.
    call("GET", "/system/monitor/job/list", token_);
    waitForRows(1, "method = '/system/monitor/job/list'");
    EXPECT_EQ(count("oper_name = ''"), 1);  // the clerk's sign-in only
    EXPECT_EQ(count("method = '/system/no/such/route'"), 0);
}

TEST_F(OperLogTest, SignInIsRecordedWithoutUserPasswordOrToken) {
    start();
    client().request("GET", "/system/login?username=admin&password=wrong-one&verifyCode=1");
    token_ = signIn();  // the new sign-in replaces the session of the first one
    waitForRows(2, "method = '/system/login'");
    // The writers insert side by side, so the ids need not follow the calls: the failed sign-in is the
    // row of status 0.
    auto ids = rows("SELECT oper_id FROM sys_oper_log WHERE method = '/system/login' ORDER BY status");
    ASSERT_EQ(ids.size(), 2u);
    Json failed =
        call("GET", "/system/monitor/operLog/detail?id=" + std::to_string(*ids[0].getI64("oper_id")), token_);
    Json passed =
        call("GET", "/system/monitor/operLog/detail?id=" + std::to_string(*ids[1].getI64("oper_id")), token_);
    const Json& f = failed["data"]["info"];
    const Json& p = passed["data"]["info"];
    EXPECT_EQ(f["status"], 0);
    EXPECT_EQ(f["jsonResult"], R"({"code":-1,"msg":"账号密码错误"})");
    EXPECT_EQ(f["operUrl"], "/system/login?username=admin&verifyCode=1");
    EXPECT_EQ(p["status"], 1);
    EXPECT_EQ(p["operName"], "");
    EXPECT_EQ(p["deptName"], "");
    EXPECT_EQ(p["jsonResult"], R"({"code":0,"msg":"success"})");
    const Json params = Json::parse(p["operParam"].get<std::string>());
    EXPECT_FALSE(params.contains("password"));
    EXPECT_EQ(params["username"], "admin");
    ASSERT_TRUE(params.contains("userInfo")) << params.dump();
    EXPECT_EQ(params["userInfo"]["userName"], "admin");
    EXPECT_FALSE(params["userInfo"].contains("userPassword"));
    EXPECT_FALSE(params["userInfo"].contains("userSalt"));
    for (const Json* row : {&f, &p}) {
        const std::string stored = row->dump();
        EXPECT_EQ(stored.find(test::kAdminPassword), std::string::npos);
        EXPECT_EQ(stored.find("wrong-one"), std::string::npos);
        EXPECT_EQ(stored.find(test::kAdminSalt), std::string::npos);
    }
}

TEST_F(OperLogTest, DetailShowsEveryColumnOfOneRow) {
    start();
    exec(
        "INSERT INTO sys_oper_log (title, method, request_method, operator_type, oper_name, status, "
        "oper_time) "
        "VALUES ('删除用户', '/x', 'DELETE', 1, 'zz-bob', 0, '2024-03-02 10:00:00')");
    const Json noId = {{"code", -1}, {"data", nullptr}, {"msg", "参数错误"}};
    EXPECT_EQ(call("GET", "/system/monitor/operLog/detail", token_), noId);
    EXPECT_EQ(call("GET", "/system/monitor/operLog/detail?id=0", token_), noId);
    EXPECT_EQ(call("GET", "/system/monitor/operLog/detail?id=999999", token_),
              Json({{"code", -1}, {"data", nullptr}, {"msg", "获取操作日志失败"}}));
    const int64_t bob =
        *rows("SELECT oper_id FROM sys_oper_log WHERE oper_name = 'zz-bob'").at(0).getI64("oper_id");
    Json detail = call("GET", "/system/monitor/operLog/detail?id=" + std::to_string(bob), token_);
    // The row as the list shows it (whose every member log_pages_test.cpp checks), under "info".
    Json listed = call("GET", std::string(kList) + "?operName=zz-bob", token_);
    ASSERT_EQ(listed["data"]["list"].size(), 1u) << listed.dump();
    EXPECT_EQ(listed["data"]["list"][0]["operId"], bob);
    EXPECT_EQ(detail,
              Json({{"code", 0}, {"data", {{"info", listed["data"]["list"][0]}}}, {"msg", "success"}}));
}

TEST_F(OperLogTest, AFullQueueOverflowsToTheSpoolAndLosesNothing) {
    test::AppOptions options;
    options.operLogQueue = 2;
    start(options);
    // Another session holds the table, so the writers stall on their inserts and the queue fills up.
    store::Conn locker(store::fromConfig(app().config()));
    locker.exec("LOCK TABLES sys_oper_log WRITE");
    constexpr int kCalls = 20;
    for (int i = 0; i < kCalls; ++i) {
        Json reply = call("GET", "/system/monitor/job/list", token_);
        ASSERT_EQ(reply["code"], 0) << "call " << i;  // the reply never waits for the row
    }
    EXPECT_GT(app().get<audit::OperLogService>().queueOverflows(), 0u);
    EXPECT_LE(app().get<audit::OperLogService>().queueLength(), 2u);
    EXPECT_GT(app().get<audit::OperLogService>().spoolPending(), 0u);
    locker.exec("UNLOCK TABLES");
    waitForRows(kCalls, "method = '/system/monitor/job/list'");
    app().get<audit::OperLogService>().waitIdle();
    EXPECT_EQ(count("method = '/system/monitor/job/list'"), kCalls);
    EXPECT_EQ(app().get<audit::OperLogService>().spoolPending(), 0u);
}

}  // namespace
}  // namespace velmo::audit
