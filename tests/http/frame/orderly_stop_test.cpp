// An orderly stop: requests in flight are answered and the queued record writes are all done before the
// application ends.

#include <gtest/gtest.h>

#include "audit/login_log_service.hpp"
#include "support/app_fixture.hpp"

namespace velmo::boot {
namespace {

class OrderlyStopTest : public test::AppFixture {};

TEST_F(OrderlyStopTest, QueuedRowsAreWrittenBeforeTheStopReturns) {
    startApp();
    exec("DELETE FROM sys_login_log");
    constexpr int kRows = 1500;  // within the queue's bound: none overflows to the spool
    for (int i = 0; i < kRows; ++i) {
        app().get<audit::LoginLogService>().invoke(
            {1, "burst" + std::to_string(i), "127.0.0.1", "", "登录成功", "系统后台", ""});
    }
    app().stop();
    EXPECT_EQ(app().get<audit::LoginLogService>().spoolPending(), 0u);
    EXPECT_EQ(*rows("SELECT COUNT(*) AS n FROM sys_login_log").at(0).getI64("n"), kRows);
}

}  // namespace
}  // namespace velmo::boot
