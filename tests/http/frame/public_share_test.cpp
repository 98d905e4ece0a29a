// Public work (sign-ins, captchas) holds at most its share of the workers: past it, a public request
// waits briefly and is then refused with the envelope, while every other route keeps being served.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

#include "frame/http_server.hpp"
#include "frame/response.hpp"
#include "frame/router.hpp"
#include "support/test_server.hpp"

namespace velmo::frame {
namespace {

using test::HttpClient;
using test::TestServer;

/// Holds every public request in its handler until released.
class Gate {
  public:
    void enter() {
        std::unique_lock lock(mutex_);
        ++inside_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        --inside_;
    }
    bool waitInside(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return inside_ == count; });
    }
    int inside() {
        std::lock_guard lock(mutex_);
        return inside_;
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int inside_ = 0;
    bool open_ = false;
};

class PublicShareTest : public ::testing::Test {
  protected:
    void start(ServerSettings settings) {
        auto root = router_.group("/");
        root.publicWork().get("/public", [this](Request& request) {
            gate_.enter();
            susJson(request, "public");
        });
        root.get("/private", [](Request& request) { susJson(request, "private"); });
        server_ = std::make_unique<TestServer>(router_, std::move(settings));
    }
    /// Sends a public request on a connection of its own; the reply's JSON when it comes.
    std::future<Json> publicCall() {
        return std::async(std::launch::async, [port = server_->port()] {
            HttpClient client(port);
            return client.request("GET", "/public").json();
        });
    }
    void TearDown() override { gate_.open(); }

    Gate gate_;
    Router router_;
    std::unique_ptr<TestServer> server_;
};

TEST_F(PublicShareTest, PublicWorkBeyondItsShareIsRefusedWhileOtherRoutesAreServed) {
    ServerSettings settings;
    settings.workers = 4;
    settings.publicWorkerShare = 0.5;
    settings.publicWait = std::chrono::milliseconds(300);
    start(settings);

    std::vector<std::future<Json>> held;
    for (int i = 0; i < 2; ++i) held.push_back(publicCall());
    ASSERT_TRUE(gate_.waitInside(2));

    // Two of the four workers are held: a third public request waits its while, then is refused without
    // ever reaching its handler.
    const auto started = std::chrono::steady_clock::now();
    const Json refused = publicCall().get();
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
    EXPECT_EQ(refused, (Json{{"code", -1}, {"data", nullptr}, {"msg", kServerBusy}}));
    EXPECT_EQ(gate_.inside(), 2);

    // The other workers serve everybody else meanwhile.
    HttpClient client(server_->port());
    for (int i = 0; i < 8; ++i) EXPECT_EQ(client.request("GET", "/private").json()["msg"], "private");

    gate_.open();
    for (auto& reply : held) EXPECT_EQ(reply.get()["msg"], "public");
}

TEST_F(PublicShareTest, APublicRequestWaitingForItsShareIsServedWhenAWorkerFreesInTime) {
    ServerSettings settings;
    settings.workers = 2;  // a share of one half: one public request at a time
    settings.publicWorkerShare = 0.5;
    settings.publicWait = std::chrono::milliseconds(5000);
    start(settings);

    auto first = publicCall();
    ASSERT_TRUE(gate_.waitInside(1));
    auto second = publicCall();
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    EXPECT_EQ(gate_.inside(), 1);
    gate_.open();
    EXPECT_EQ(first.get()["msg"], "public");
    EXPECT_EQ(second.get()["msg"], "public");
}

TEST(PublicShareSettings, ShareComesFromTheSettingsAndKeepsAtLeastOneWorker) {
    const struct {
        int workers;
        double share;
        int expected;
    } cases[] = {{32, 0.5, 16}, {3, 0.5, 1}, {1, 0.1, 1}, {8, 1.0, 8}, {10, 0.25, 2}};
    for (const auto& c : cases) {
        ServerSettings s;
        s.workers = c.workers;
        s.publicWorkerShare = c.share;
        EXPECT_EQ(s.publicWorkers(), c.expected) << c.workers << " x " << c.share;
    }
    for (const char* share : {"0", "-0.5", "1.5"}) {
        SCOPED_TRACE(share);
        const Config config =
            Config::fromString(std::string("[server]\nPublicWorkerShare = ") + share + "\n");
        EXPECT_THROW(ServerSettings::fromConfig(config), std::runtime_error);
    }
    EXPECT_EQ(ServerSettings::fromConfig(Config::fromString("")).publicWorkerShare, 0.5);
}

}  // namespace
}  // namespace velmo::frame
