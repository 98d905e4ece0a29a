// Configuration reader, worker pool and the start-up helpers.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "boot/application.hpp"
#include "frame/config.hpp"
#include "frame/http_server.hpp"
#include "frame/worker_pool.hpp"
#include "store/db_settings.hpp"

namespace velmo::frame {
namespace {

// Checks the configuration reader, the report of unknown keys, the start-up banner and the worker
// pool. Config is read from TOML text and asked by dotted key, with numbers in a string list
// converted to text. The pool tests post jobs from the test thread and call waitIdle before
// reading what the jobs wrote.
TEST(Config, DottedKeysAndEmptyValues) {
    auto c = Config::fromString(R"(
[token.system]
Timeout = 1000
MultiLogin = true
EncryptKey = "k"
[system]
notCheckAuthAdminIds = [1, "2"]
)");
    EXPECT_EQ(c.getInt("token.system.Timeout"), 1000);
    EXPECT_TRUE(c.getBool("token.system.MultiLogin"));
    EXPECT_EQ(c.getString("token.system.EncryptKey"), "k");
    EXPECT_EQ(c.getStrings("system.notCheckAuthAdminIds"), (std::vector<std::string>{"1", "2"}));
    // Absent keys give the empty value of their type.
    EXPECT_EQ(c.getString("token.system.CacheKey"), "");
    EXPECT_EQ(c.getInt("token.system.CacheMode"), 0);
    EXPECT_FALSE(c.getBool("redis.open"));
    EXPECT_TRUE(c.getStrings("nothing.here").empty());
    EXPECT_THROW(Config::fromString("[broken"), std::runtime_error);
}

TEST(Config, UnknownKeysAreNamed) {
    auto c = Config::fromString(R"(
[server]
Adress = "typo"
[database.default]
host = "h"
hots = "typo"
)");
    // The readers of the two sections ask for their keys; what remains unasked is named.
    frame::ServerSettings::fromConfig(c);
    store::fromConfig(c);
    // Config keeps track of the keys that were asked for, so both readers must run before this
    // call. host was asked for and is not listed.
    EXPECT_EQ(boot::unknownConfigKeys(c),
              (std::vector<std::string>{"database.default.hots", "server.Adress"}));
}

TEST(Boot, BannerEndsWithVersionLine) {
    std::string banner = boot::bannerText();
    // The line break on either side requires the version to stand on a line of its own.
    EXPECT_NE(banner.find("\n当前版本： 2.0.3\n"), std::string::npos);
}

TEST(WorkerPool, RunsJobsFirstInFirstOutWithinItsLimit) {
    // With a single worker, jobs run one after another, so the order in which they finish is the
    // queue's order.
    WorkerPool pool(1);
    std::vector<int> order;
    std::mutex m;
    for (int i = 0; i < 50; ++i) {
        pool.post([&, i] {
            std::lock_guard lock(m);
            order.push_back(i);
        });
    }
    pool.waitIdle();
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
    EXPECT_EQ(pool.workers(), 1u);
}

TEST(WorkerPool, NeverStartsMoreThanTheLimit) {
    WorkerPool pool(4);
    std::atomic<int> done{0};
    // Posted first, so that the 200 counted jobs have to get through after the exception.
    pool.post([] { throw std::runtime_error("a failing job does not stop its worker"); });
    for (int i = 0; i < 200; ++i) pool.post([&] { ++done; });
    pool.waitIdle();
    EXPECT_EQ(done.load(), 200);
    EXPECT_LE(pool.workers(), 4u);
}

TEST(WorkerPool, BoundedQueueMakesAPostWaitForRoomAndLosesNoJob) {
    WorkerPool pool(1, 2);
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> done{0};
    pool.post([gate] { gate.wait(); });  // holds the one worker
    // The running job left the queue, so two more fit; the third post waits.
    while (pool.pending() != 0) std::this_thread::yield();
    // Had the loop above not waited, the blocking job could still fill one of the two places. The
    // second post would then block this thread, the only one that opens the gate.
    pool.post([&] { ++done; });
    pool.post([&] { ++done; });
    std::atomic<bool> thirdPosted{false};
    std::thread poster([&] {
        pool.post([&] { ++done; });
        thirdPosted = true;
    });
    // Gives the poster time to reach the full queue. Its job is not counted as pending while it
    // waits for room.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(thirdPosted.load()) << "a full queue makes the post wait";
    EXPECT_EQ(pool.pending(), 2u);
    release.set_value();
    // Joining first ensures that the third job is queued before waitIdle; otherwise the pool could
    // be idle with only two done.
    poster.join();
    pool.waitIdle();
    EXPECT_TRUE(thirdPosted.load());
    EXPECT_EQ(done.load(), 3);
}

}  // namespace
}  // namespace velmo::frame
