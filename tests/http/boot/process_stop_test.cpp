// The server as a process: rows a killed server left in its spool reach the table at the next start,
// and a stop while the location service hangs ends within server.StopTimeoutMs with the true number of
// rows not written in its last line, each row written, spooled or counted once (and written once after
// the next start).

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "frame/debug_switch.hpp"
#include "store/conn.hpp"
#include "support/app_fixture.hpp"
#include "support/server_process.hpp"
#include "support/stalled_server.hpp"

namespace velmo::boot {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

/// Rows in a spool file not yet drained: the lines after the offset its .pos file holds.
/// Rows of the spool not yet drained (one a line); with `needle`, only those whose text holds it.
int64_t spooledRows(const fs::path& file, std::string_view needle = {}) {
    uint64_t offset = 0;
    std::ifstream(file.string() + ".pos") >> offset;
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    int64_t lines = 0;
    for (std::string line; std::getline(in, line);) lines += line.find(needle) != std::string::npos ? 1 : 0;
    return lines;
}

class ProcessStopTest : public test::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        ::setenv(frame::kDebugSwitch, "1", 1);  // any captcha answer
    }
    void TearDown() override {
        ::unsetenv(frame::kDebugSwitch);
        AppFixture::TearDown();
    }

    std::unique_ptr<test::ServerProcess> run(const test::AppOptions& options, const std::string& name) {
        return std::make_unique<test::ServerProcess>(VELMO_SERVER_BINARY, appSettings(options), spoolDir(),
                                                     name);
    }
    int64_t number(const std::string& sql) { return *rows(sql).at(0).getI64("n"); }
    static std::string signInTarget(std::string_view user, std::string_view password) {
        return "/system/login?username=" + std::string(user) + "&password=" + test::urlEncode(password) +
               "&verifyCode=1";
    }
    fs::path spool(const char* log) { return fs::path(spoolDir()) / (std::string(log) + ".spool"); }
};

TEST_F(ProcessStopTest, ASpoolLeftByAKilledServerIsDrainedByTheNextStart) {
    test::AppOptions options;
    options.operLogQueue = 16;
    options.logLevel = "info";
    constexpr int kCalls = 100;
    store::Conn locker(dbSettings());
    {
        auto server = run(options, "first");
        test::HttpClient client(server->port());
        const Json signedIn = client.request("GET", signInTarget("admin", test::kAdminPassword)).json();
        const std::string token = signedIn["data"].value("token", "");
        ASSERT_FALSE(token.empty()) << signedIn.dump();
        locker.exec("LOCK TABLES sys_oper_log WRITE");
        for (int i = 0; i < kCalls; ++i) {
            auto reply = client.request("GET", "/system/monitor/job/list?probe=" + std::to_string(i), "",
                                        {{"Authorization", "Bearer " + token}});
            ASSERT_EQ(reply.status, 200u);
        }
        // The writers give their batches up after the lock wait and spool them; the queue overflows. The
        // sign-in's row may be spooled too, so the calls' own rows are counted: a kill before the last
        // of them reached the disk would lose it, as a kill does.
        for (int i = 0; i < 300 && spooledRows(spool("oper_log"), "probe=") < kCalls; ++i)
            std::this_thread::sleep_for(100ms);
        ASSERT_EQ(spooledRows(spool("oper_log"), "probe="), kCalls);
        server->signal(SIGKILL);
        ASSERT_TRUE(server->waitExit(10s));
    }
    // Statements the killed server had sent still wait for the lock on its connections until their lock
    // wait (2 s) ends; an insert let through now would be written a second time from the spool (the
    // spool cannot learn that a drain of the killed process went through after its death).
    std::this_thread::sleep_for(3s);
    locker.exec("UNLOCK TABLES");
    const std::string where = " FROM sys_oper_log WHERE oper_url LIKE '%probe=%'";
    EXPECT_EQ(number("SELECT COUNT(*) AS n" + where), 0);

    auto again = run(options, "second");
    again->port();
    for (int i = 0; i < 300 && number("SELECT COUNT(*) AS n" + where) < kCalls; ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(number("SELECT COUNT(*) AS n" + where), kCalls);
    EXPECT_EQ(number("SELECT COUNT(DISTINCT oper_url) AS n" + where), kCalls);
    EXPECT_EQ(spooledRows(spool("oper_log")), 0);
    again->signal(SIGTERM);
    ASSERT_TRUE(again->waitExit(15s));
    EXPECT_NE(again->lastLineWith("stopped").find("stopped: 0 queued rows not written"), std::string::npos)
        << again->output();
}

TEST_F(ProcessStopTest, AStopWhileTheLocationServiceHangsEndsInTimeAndCountsTrue) {
    test::StalledServer location;  // takes every request and never answers
    test::AppOptions options;
    options.ipLocation = "http://" + location.address();
    options.serverToml = "StopTimeoutMs = 4000\n";
    options.systemToml = "loginAddressLimit = 0\nloginMaxFailures = 0\n";
    options.logLevel = "info";
    constexpr int kSignIns = 40;
    auto server = run(options, "server");
    test::HttpClient client(server->port());
    // Sign-ins from as many addresses, each needing a lookup for its login-log and operation-log row.
    for (int i = 0; i < kSignIns; ++i) {
        auto reply = client.request("GET", signInTarget("slow" + std::to_string(i), "x"), "",
                                    {{"X-Forwarded-For", "203.0.113." + std::to_string(i)}});
        ASSERT_EQ(reply.status, 200u);
    }
    const auto stopped = std::chrono::steady_clock::now();
    server->signal(SIGTERM);
    ASSERT_TRUE(server->waitExit(10s)) << "still running 10 s after SIGTERM";
    const auto took = std::chrono::steady_clock::now() - stopped;
    // The bound, and a second for the process's own start of the stop and its exit under the sanitizers.
    EXPECT_LT(took, 5s);

    const std::string last = server->lastLineWith("stopped");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(last, m, std::regex(R"(stopped: (\d+) queued rows not written)")))
        << server->output();
    const int64_t notWritten = std::stoll(m[1].str());
    const int64_t logins = number("SELECT COUNT(*) AS n FROM sys_login_log WHERE login_name LIKE 'slow%'");
    const int64_t calls =
        number("SELECT COUNT(*) AS n FROM sys_oper_log WHERE oper_url LIKE '%username=slow%'");
    EXPECT_EQ(logins + spooledRows(spool("login_log")) + calls + spooledRows(spool("oper_log")) + notWritten,
              2 * kSignIns)
        << "rows written " << logins << " + " << calls << ", not written " << notWritten;

    // The next start (the location service gone) drains the spools: no row reaches the table twice.
    test::AppOptions next;
    next.logLevel = "info";
    auto again = run(next, "again");
    again->port();
    for (int i = 0; i < 300 && spooledRows(spool("login_log")) + spooledRows(spool("oper_log")) > 0; ++i)
        std::this_thread::sleep_for(100ms);
    again->signal(SIGTERM);
    ASSERT_TRUE(again->waitExit(15s));
    const std::string loginWhere = " FROM sys_login_log WHERE login_name LIKE 'slow%'";
    const std::string callWhere = " FROM sys_oper_log WHERE oper_url LIKE '%username=slow%'";
    EXPECT_EQ(number("SELECT COUNT(*) AS n" + loginWhere),
              number("SELECT COUNT(DISTINCT login_name) AS n" + loginWhere));
    EXPECT_EQ(number("SELECT COUNT(*) AS n" + callWhere),
              number("SELECT COUNT(DISTINCT oper_url) AS n" + callWhere));
    EXPECT_EQ(
        number("SELECT COUNT(*) AS n" + loginWhere) + number("SELECT COUNT(*) AS n" + callWhere) + notWritten,
        2 * kSignIns);
}

}  // namespace
}  // namespace velmo::boot
