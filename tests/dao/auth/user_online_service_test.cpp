// The online rows of sign-ins against a real database: a token keeps one row, whose columns follow its
// latest sign-in, even when the rows of several sign-ins of one token are written at the same time.

#include "auth/user_online_service.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "auth/token_service.hpp"
#include "frame/worker_pool.hpp"
#include "support/test_db.hpp"

namespace velmo::auth {
namespace {

/// Makes the default logger write into a ring buffer for the test's lifetime, so the test can see what
/// was logged.
class CapturedLog {
  public:
    CapturedLog()
        : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)),
          previous_(spdlog::default_logger()) {
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("captured", sink_));
    }
    ~CapturedLog() { spdlog::set_default_logger(previous_); }
    std::vector<std::string> lines() const { return sink_->last_formatted(); }

  private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    std::shared_ptr<spdlog::logger> previous_;
};

class UserOnlineServiceTest : public test::DbTest {
  protected:
    static TokenSettings tokenSettings() {
        TokenSettings s;
        s.encryptKey = "0123456789abcdef";
        return s;
    }
    static SysUserOnline record(const std::string& token, const std::string& ip) {
        SysUserOnline r;
        r.uuid = std::string(32, 'a');
        r.token = token;
        r.createTime = "2026-01-02 03:04:05";
        r.userName = "admin";
        r.ip = ip;
        r.explorer = "Firefox 121.0";
        r.os = "Linux";
        return r;
    }
    std::vector<store::Row> rowsOf(const std::string& token) {
        return db().acquire()->query("SELECT ip FROM sys_user_online WHERE token = ?", {token});
    }

    frame::WorkerPool pool_{4};
    TokenService tokens_{tokenSettings(), nullptr};
    UserOnlineService online_{pool_, tokens_};
};

TEST_F(UserOnlineServiceTest, RepeatedSignInOfOneTokenUpdatesItsRow) {
    online_.saveOnline(record("token-1", "10.0.0.1"));
    online_.saveOnline(record("token-1", "10.0.0.2"));
    online_.saveOnline(record("token-2", "10.0.0.3"));
    auto first = rowsOf("token-1");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].getText("ip"), "10.0.0.2");
    EXPECT_EQ(rowsOf("token-2").size(), 1u);
}

TEST_F(UserOnlineServiceTest, SimultaneousWritesOfOneTokenNeitherFailNorDuplicate) {
    CapturedLog log;
    constexpr int kWriters = 8;
    for (int round = 0; round < 10; ++round) {
        const std::string token = "token-" + std::to_string(round);
        std::vector<std::thread> writers;
        for (int w = 0; w < kWriters; ++w) {
            writers.emplace_back(
                [&, w] { online_.saveOnline(record(token, "10.0.0." + std::to_string(w))); });
        }
        for (auto& t : writers) t.join();
        EXPECT_EQ(rowsOf(token).size(), 1u) << token;
    }
    const std::vector<std::string> lines = log.lines();
    EXPECT_TRUE(lines.empty()) << lines.size()
                               << " lines logged, the first: " << (lines.empty() ? "" : lines[0]);
}

}  // namespace
}  // namespace velmo::auth
