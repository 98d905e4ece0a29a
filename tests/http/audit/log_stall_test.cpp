// A stalled or absent database holds no caller and loses no log row: with the operation-log table
// locked by another session, or the database stopped and started again, a stream of /system calls,
// sign-ins and captchas is answered throughout, and once the database takes rows again every call and
// every sign-in has its row (exactly once after a lock; after a stop, rows of a batch the stopping server
// cut off mid-statement may be there twice).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "audit/login_log_service.hpp"
#include "audit/oper_log_service.hpp"
#include "store/conn.hpp"
#include "store/db_settings.hpp"
#include "support/app_fixture.hpp"
#include "support/call_stream.hpp"
#include "support/private_mariadb.hpp"

namespace velmo::audit {
namespace {

using namespace std::chrono_literals;
using test::CallStream;

/// Far longer than any call takes when nothing holds it, far shorter than the stall.
constexpr auto kLongestCall = 1000ms;
constexpr auto kStall = 20s;

std::string probe(int i) { return "/system/monitor/job/list?pageNum=1&probe=" + std::to_string(i); }
std::string signInProbe(int i) {
    return "/system/login?username=down" + std::to_string(i) + "&password=x&verifyCode=1";
}

class LogStallTest : public test::AppFixture {
  protected:
    void start() {
        test::AppOptions options;
        options.operLogQueue = 256;  // full within the first second of the stall
        options.systemToml = "loginAddressLimit = 0\nloginMaxFailures = 0\n";
        startApp(options);
        token_ = signIn();
    }
    test::HeaderList bearer() const { return {{"Authorization", "Bearer " + token_}}; }

    int64_t number(const std::string& sql) { return *rows(sql).at(0).getI64("n"); }
    /// Waits (up to a minute) until the query's count reaches `n`; then returns the count.
    int64_t waitFor(const std::string& sql, int64_t n) {
        for (int i = 0; i < 600 && number(sql) < n; ++i) std::this_thread::sleep_for(100ms);
        return number(sql);
    }
    /// Every call of `calls` has its operation-log row, told apart by its URL; `cutShort` rows more may
    /// be there twice (see the test of a stopped database).
    void expectOneRowPerCall(const std::string& urlPattern, int calls, int cutShort = 0) {
        const std::string where = " FROM sys_oper_log WHERE oper_url LIKE '" + urlPattern + "'";
        EXPECT_EQ(waitFor("SELECT COUNT(DISTINCT oper_url) AS n" + where, calls), calls) << urlPattern;
        app().get<audit::OperLogService>().waitIdle();
        EXPECT_EQ(number("SELECT COUNT(DISTINCT oper_url) AS n" + where), calls) << urlPattern;
        EXPECT_GE(number("SELECT COUNT(*) AS n" + where), calls) << urlPattern;
        EXPECT_LE(number("SELECT COUNT(*) AS n" + where), calls + cutShort) << urlPattern;
    }

    std::string token_;
};

TEST_F(LogStallTest, ALockedOperationLogHoldsNoCallAndLosesNoRow) {
    start();
    store::Conn locker(store::fromConfig(app().config()));
    locker.exec("LOCK TABLES sys_oper_log WRITE");
    CallStream calls(app().port(), probe, bearer());
    CallStream captchas(app().port(), [](int) { return std::string("/captcha/get"); });
    std::this_thread::sleep_for(kStall);
    calls.stop();
    captchas.stop();
    EXPECT_GT(calls.calls(), 0);
    EXPECT_GT(captchas.calls(), 0);
    EXPECT_EQ(calls.failures() + captchas.failures(), 0);
    EXPECT_LE(calls.slowest(), kLongestCall);
    EXPECT_LE(captchas.slowest(), kLongestCall);
    EXPECT_GT(app().get<audit::OperLogService>().rowsSpooled(), 0u) << "the queue overflowed into the spool";

    locker.exec("UNLOCK TABLES");
    expectOneRowPerCall("%probe=%", calls.calls());
    EXPECT_EQ(app().get<audit::OperLogService>().spoolPending(), 0u);
}

/// The application on a database server of the test's own, which the test stops and starts.
class StoppedDatabaseTest : public LogStallTest {
  protected:
    void SetUp() override {
        server_ = std::make_unique<test::PrivateMariaDb>();
        ::setenv("VELMO_TEST_MYSQL_SOCKET", server_->socket().c_str(), 1);
        ::setenv("VELMO_TEST_MYSQL_USER", "root", 1);
        ::setenv("VELMO_TEST_MYSQL_PASS", "", 1);
        LogStallTest::SetUp();
    }
    void TearDown() override {
        LogStallTest::TearDown();
        server_.reset();
    }

    std::unique_ptr<test::PrivateMariaDb> server_;
};

TEST_F(StoppedDatabaseTest, AStoppedDatabaseHoldsNoCallAndLosesNoRow) {
    start();
    CallStream calls(app().port(), probe, bearer());
    CallStream signIns(app().port(), signInProbe);
    CallStream captchas(app().port(), [](int) { return std::string("/captcha/get"); });
    std::this_thread::sleep_for(1s);
    server_->stop();
    const int callsBefore = calls.calls();
    std::this_thread::sleep_for(kStall);
    EXPECT_GT(calls.calls(), callsBefore) << "calls are answered (with their failure) while it is down";
    server_->start();
    std::this_thread::sleep_for(1s);
    calls.stop();
    signIns.stop();
    captchas.stop();
    EXPECT_EQ(calls.failures() + signIns.failures() + captchas.failures(), 0);
    EXPECT_LE(calls.slowest(), kLongestCall);
    EXPECT_LE(signIns.slowest(), kLongestCall);
    EXPECT_LE(captchas.slowest(), kLongestCall);
    EXPECT_GT(app().get<audit::OperLogService>().rowsSpooled(), 0u);

    // A batch whose connection the stopping server cut while it ran may have been committed without its
    // writer learning so; it is written again from the spool. Only those few rows (at most the batches
    // under way then, a handful of rows at this rate) may be there twice.
    constexpr int kCutShort = 64;
    expectOneRowPerCall("%probe=%", calls.calls(), kCutShort);
    expectOneRowPerCall("/system/login?username=down%", signIns.calls(), kCutShort);
    const std::string where = " FROM sys_login_log WHERE login_name LIKE 'down%'";
    EXPECT_EQ(waitFor("SELECT COUNT(DISTINCT login_name) AS n" + where, signIns.calls()), signIns.calls());
    app().get<audit::LoginLogService>().waitIdle();
    EXPECT_EQ(number("SELECT COUNT(DISTINCT login_name) AS n" + where), signIns.calls());
    EXPECT_LE(number("SELECT COUNT(*) AS n" + where), signIns.calls() + kCutShort);
}

}  // namespace
}  // namespace velmo::audit
