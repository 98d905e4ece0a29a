// Online sessions: the row each sign-in leaves, the list with its filters and pages, forced logout,
// sign-out and the task that prunes rows of ended sessions.

#include <gtest/gtest.h>

#include <algorithm>

#include "auth/token_service.hpp"
#include "auth/user_online_service.hpp"
#include "support/app_fixture.hpp"

namespace velmo::auth {
namespace {

using test::SessionStore;

constexpr const char* kList = "/system/monitor/online/list";
constexpr const char* kForceLogout = "/system/monitor/online/forceLogout";

class OnlineTest : public test::AppFixture {
  protected:
    /// Signs in and waits for the online row, then removes every row so tests see only their own.
    std::string signInWithoutRows() {
        std::string token = signIn();
        waitForWorkers();
        exec("DELETE FROM sys_user_online");
        return token;
    }
    void addRow(const std::string& userName, const std::string& ip, const std::string& createTime) {
        exec(
            "INSERT INTO sys_user_online (uuid, token, create_time, user_name, ip, explorer, os) "
            "VALUES (?, ?, ?, ?, ?, 'Chrome 120.0.0.0', 'Windows 10')",
            {"u-" + userName, "t-" + userName, createTime, userName, ip});
    }
    /// The user names of a list reply, in list order.
    static std::vector<std::string> names(const Json& reply) {
        std::vector<std::string> out;
        for (const auto& row : reply["data"]["list"]) out.push_back(row.value("userName", "?"));
        return out;
    }
    /// The tokens of the stored rows, sorted: the pool writes the rows of sign-ins in no fixed order.
    std::vector<std::string> storedTokens() {
        std::vector<std::string> out;
        for (const auto& row : rows("SELECT token FROM sys_user_online")) {
            out.push_back(row.getText("token").value_or(""));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(OnlineTest, SignInLeavesARowListedWithoutItsToken) {
    startApp();
    const std::string token = signIn();
    waitForWorkers();
    Json reply = call("GET", kList, token);
    ASSERT_EQ(reply["code"], 0) << reply.dump();
    EXPECT_EQ(reply["data"]["total"], 1);
    EXPECT_EQ(reply["data"]["currentPage"], 1);
    ASSERT_EQ(reply["data"]["list"].size(), 1u);
    const Json& row = reply["data"]["list"][0];
    EXPECT_EQ(row["userName"], "admin");
    EXPECT_EQ(row["ip"], "127.0.0.1");
    EXPECT_EQ(row["explorer"], "Firefox 121.0");
    EXPECT_EQ(row["os"], "Linux");
    EXPECT_EQ(row["token"], "");
    EXPECT_EQ(row["uuid"], app().get<auth::TokenService>().decryptToken(token).uuid);
    EXPECT_FALSE(row["createTime"].is_null());
    // The token is stored, only the list leaves it out.
    EXPECT_EQ(storedTokens(), std::vector<std::string>{token});
}

TEST_F(OnlineTest, ListFiltersByNameAndAddress) {
    startApp();
    const std::string token = signInWithoutRows();
    addRow("alice", "10.0.0.1", "2024-01-01 10:00:01");
    addRow("bob", "10.0.0.2", "2024-01-01 10:00:02");
    addRow("alina", "192.168.0.1", "2024-01-01 10:00:03");
    const struct {
        const char* query;
        std::vector<std::string> names;
    } cases[] = {
        {"", {"alina", "bob", "alice"}},
        {"?userName=ali", {"alina", "alice"}},
        {"?ipaddr=10.0.0", {"bob", "alice"}},
        {"?userName=ali&ipaddr=10.0", {"alice"}},
        {"?userName=%25", {}},  // "%" is matched literally, not as a wildcard
        {"?ipaddr=172.", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        Json reply = call("GET", std::string(kList) + c.query, token);
        EXPECT_EQ(names(reply), c.names) << reply.dump();
        EXPECT_EQ(reply["data"]["total"], c.names.size());
    }
}

TEST_F(OnlineTest, SecondPageListsRowsElevenToTwentyNewestFirst) {
    startApp();
    const std::string token = signInWithoutRows();
    for (int i = 1; i <= 25; ++i) {
        char name[8], time[32];
        std::snprintf(name, sizeof name, "u%02d", i);
        std::snprintf(time, sizeof time, "2024-01-01 10:00:%02d", i);
        addRow(name, "10.0.0.1", time);
    }
    Json reply = call("GET", std::string(kList) + "?pageNum=2", token);
    EXPECT_EQ(reply["data"]["currentPage"], 2);
    EXPECT_EQ(reply["data"]["total"], 25);
    EXPECT_EQ(names(reply), (std::vector<std::string>{"u15", "u14", "u13", "u12", "u11", "u10", "u09", "u08",
                                                      "u07", "u06"}));
    reply = call("GET", std::string(kList) + "?pageNum=3&pageSize=10", token);
    EXPECT_EQ(names(reply), (std::vector<std::string>{"u05", "u04", "u03", "u02", "u01"}));
}

TEST_F(OnlineTest, ForcedLogoutEndsTheChosenSessions) {
    startApp();
    addUser("ops", "ops-pass", 1, 1);
    const std::string admin = signIn();
    const std::string ops = signIn("ops", "ops-pass");
    waitForWorkers();
    ASSERT_EQ(storedTokens().size(), 2u);

    for (const Json& body : {Json(nullptr), Json::object(), Json{{"ids", Json::array()}}}) {
        SCOPED_TRACE(body.dump());
        EXPECT_EQ(call("PUT", kForceLogout, admin, body),
                  Json({{"code", -1}, {"data", nullptr}, {"msg", "参数错误"}}));
    }
    const Json done = {{"code", 0}, {"data", "用户已退出"}, {"msg", "success"}};
    EXPECT_EQ(call("PUT", kForceLogout, admin, {{"ids", {999999}}}), done);
    EXPECT_EQ(storedTokens().size(), 2u);

    auto opsRow = rows("SELECT id FROM sys_user_online WHERE token = ?", {ops});
    ASSERT_EQ(opsRow.size(), 1u);
    EXPECT_EQ(call("PUT", kForceLogout, admin, {{"ids", {*opsRow[0].getI64("id")}}}), done);
    EXPECT_EQ(call("GET", kList, ops)["code"], -401);
    EXPECT_EQ(storedTokens(), std::vector<std::string>{admin});
    EXPECT_EQ(call("GET", kList, admin)["code"], 0);
}

TEST_F(OnlineTest, SignOutRemovesTheRowOfItsToken) {
    startApp();
    addUser("ops", "ops-pass", 1, 1);
    const std::string ops = signIn("ops", "ops-pass");
    const std::string admin = signIn();
    waitForWorkers();
    EXPECT_EQ(call("GET", "/system/logout", admin)["code"], 0);
    EXPECT_EQ(storedTokens(), std::vector<std::string>{ops});
}

class OnlineTaskTest : public OnlineTest, public ::testing::WithParamInterface<SessionStore> {
  protected:
    void SetUp() override {
        OnlineTest::SetUp();
        if (HasFatalFailure()) return;
        if (GetParam() == SessionStore::Redis && !test::testRedisConfigured()) {
            FAIL() << "no test Redis server: set VELMO_TEST_REDIS_HOST and VELMO_TEST_REDIS_PORT "
                      "(scripts/test does)";
        }
    }
    test::AppOptions options() const {
        test::AppOptions o;
        o.sessions = GetParam();
        return o;
    }
};

TEST_P(OnlineTaskTest, TaskRemovesRowsOfEndedSessions) {
    startApp(options());
    const std::string first = signIn();
    const std::string second = signIn();  // replaces the session of the first under the same user key
    waitForWorkers();
    addRow("ghost", "10.0.0.9", "2024-01-01 10:00:00");  // a token that decrypts to nothing

    app().get<auth::UserOnlineService>().checkUserOnline();
    if (GetParam() == SessionStore::Memory) {
        // In memory a session under the user key counts for every token of that key.
        std::vector<std::string> both = {first, second};
        std::sort(both.begin(), both.end());
        EXPECT_EQ(storedTokens(), both);
    } else {
        // Redis compares the session id, which the second sign-in replaced.
        EXPECT_EQ(storedTokens(), std::vector<std::string>{second});
    }

    // Signing out removes the session of the key: no row is left once the task ran.
    EXPECT_EQ(call("GET", "/system/logout", second)["code"], 0);
    app().get<auth::UserOnlineService>().checkUserOnline();
    EXPECT_TRUE(storedTokens().empty());
}

TEST_P(OnlineTaskTest, TaskWalksEveryPage) {
    startApp(options());
    const std::string token = signIn();
    waitForWorkers();
    // More rows of ended sessions than one page of the task holds.
    for (int i = 0; i < 120; ++i) {
        char name[8], time[32];
        std::snprintf(name, sizeof name, "g%03d", i);
        std::snprintf(time, sizeof time, "2024-01-01 10:%02d:%02d", i / 60, i % 60);
        addRow(name, "10.0.0.9", time);
    }
    // One run goes past the first page of 50 rows. Removed rows move later ones forward, so it passes
    // some over; the next runs see them.
    app().get<auth::UserOnlineService>().checkUserOnline();
    EXPECT_LT(storedTokens().size(), 121u - 50u);
    for (int run = 0; run < 3 && storedTokens().size() > 1; ++run)
        app().get<auth::UserOnlineService>().checkUserOnline();
    EXPECT_EQ(storedTokens(), std::vector<std::string>{token});
}

INSTANTIATE_TEST_SUITE_P(Stores, OnlineTaskTest, ::testing::Values(SessionStore::Memory, SessionStore::Redis),
                         [](const auto& info) {
                             return info.param == SessionStore::Redis ? "Redis" : "Memory";
                         });

}  // namespace
}  // namespace velmo::auth
