// An orderly stop: requests in flight are answered and the queued record writes are all done before the
// application ends.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/app_fixture.hpp"

namespace velmo::boot {
namespace {

class OrderlyStopTest : public test::AppFixture {};

TEST_F(OrderlyStopTest, QueuedRowsAreWrittenBeforeTheStopReturns) {
    startApp();
    exec("DELETE FROM sys_login_log");
    // More jobs than workers, each slower than the stop itself: most are still queued when it begins.
    constexpr int kRows = 300;
    for (int i = 0; i < kRows; ++i) {
        app().loginLogPool().post([this, i] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            exec(
                "INSERT INTO sys_login_log (login_name, ipaddr, login_location, browser, os, status, msg, "
                "login_time, module) VALUES (?, '127.0.0.1', '', '', '', 1, '', NOW(), '')",
                {"burst" + std::to_string(i)});
        });
    }
    ASSERT_GT(app().loginLogPool().pending(), 0u);
    app().stop();
    EXPECT_EQ(app().loginLogPool().pending(), 0u);
    EXPECT_EQ(*rows("SELECT COUNT(*) AS n FROM sys_login_log").at(0).getI64("n"), kRows);
}

}  // namespace
}  // namespace velmo::boot
