// Where requests run: on the network thread when nothing on their way waits, on a worker otherwise, and
// anew on a worker when a route tried on the network thread would wait after all.

#include "frame/network_thread.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "frame/handler.hpp"
#include "frame/record.hpp"
#include "frame/response.hpp"
#include "frame/router.hpp"
#include "support/test_server.hpp"

namespace velmo::frame {
namespace {

using test::HttpClient;
using test::TestServer;

/// For each run of a step, whether it ran on a network thread; shared with the server's threads.
class Runs {
  public:
    void add(const std::string& step) {
        std::lock_guard lock(mutex_);
        runs_.push_back(step + (onNetworkThread() ? "@network" : "@worker"));
        changed_.notify_all();
    }
    std::vector<std::string> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(runs_, {});
    }
    /// Waits (at most 5 s) until a run of `step` is recorded.
    bool waitFor(const std::string& step) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5),
                                 [&] { return std::find(runs_.begin(), runs_.end(), step) != runs_.end(); });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> runs_;
};

/// The routes tried on the network thread first: const methods that see their record alone.
class Reads {
  public:
    struct NoParams {
        static constexpr auto kFields = std::make_tuple();
    };
    struct NameReq {
        std::string name;
        static constexpr auto kFields = std::make_tuple(field("name", &NameReq::name));
    };

    explicit Reads(Runs& runs) : runs_(runs) {}

    Json memory(const NoParams&) const {
        runs_.add("memory");
        return "served from memory";
    }
    // Waits (as a cache miss that reads the database does) only when asked to.
    Json miss(const NameReq& req) const {
        runs_.add("miss");
        mayBlock();
        return "read for " + (req.name.empty() ? std::string("nobody") : req.name);
    }
    Json hooked(const NoParams&) const {
        runs_.add("hooked");
        return "hooked";
    }

  private:
    Runs& runs_;
};

class NetworkThreadTest : public ::testing::Test {
  protected:
    NetworkThreadTest() {
        // Global middleware runs for routes and for the not-found reply alike.
        router_.use([this](Request& request, Chain& chain) {
            runs_.add("global " + request.path);
            request.reply.setHeader("X-Seen", "once");
            chain.next();
        });
        auto root = router_.group("/");
        root.get("/plain", [this](Request& request) {
            runs_.add("plain");
            susJson(request, "from wherever");
        });
        root.networkFirst(Method::Get, "/memory", reads_, &Reads::memory);
        root.networkFirst(Method::Post, "/miss", reads_, &Reads::miss);
        router_.hookAfterOutput("/hooked/*", [this](Request& request) {
            // A full queue: the hook waits before it changes anything.
            mayBlock();
            runs_.add("hook " + request.path);
        });
        root.networkFirst(Method::Get, "/hooked/read", reads_, &Reads::hooked);
        server_ = std::make_unique<TestServer>(router_);
    }

    Runs runs_;
    Reads reads_{runs_};
    Router router_;
    std::unique_ptr<TestServer> server_;
};

TEST_F(NetworkThreadTest, RequestsThatNeverWaitStayOnTheNetworkThread) {
    HttpClient client(server_->port());
    EXPECT_EQ(client.request("GET", "/memory").json()["data"], "served from memory");
    EXPECT_EQ(runs_.take(), (std::vector<std::string>{"global /memory@network", "memory@network"}));
    // Without a route: the not-found reply, and the preflight of a path that has no OPTIONS route.
    EXPECT_EQ(client.request("GET", "/nowhere").status, 404u);
    EXPECT_EQ(client.request("OPTIONS", "/memory").status, 404u);
    EXPECT_EQ(runs_.take(), (std::vector<std::string>{"global /nowhere@network", "global /memory@network"}));
    // A route that is not marked runs on a worker, where waiting is allowed.
    EXPECT_EQ(client.request("GET", "/plain").json()["msg"], "from wherever");
    EXPECT_EQ(runs_.take(), (std::vector<std::string>{"global /plain@worker", "plain@worker"}));
    EXPECT_EQ(client.connectionsOpened(), 1);
}

TEST_F(NetworkThreadTest, ARouteThatWouldWaitStartsAnewOnAWorker) {
    HttpClient client(server_->port());
    auto reply = client.request("POST", "/miss", R"({"name":"ann"})", {{"Content-Type", "application/json"}});
    ASSERT_EQ(reply.status, 200u);
    // The reply is the worker's run, from the request as it was read: nothing the first run left on it
    // (parameters parsed, headers) is doubled or lost.
    EXPECT_EQ(reply.body, R"({"code":0,"data":"read for ann","msg":"success"})");
    EXPECT_EQ(reply.header("X-Seen").value_or(""), "once");
    EXPECT_EQ(runs_.take(), (std::vector<std::string>{"global /miss@network", "miss@network",
                                                      "global /miss@worker", "miss@worker"}));
    // The connection goes on as usual.
    EXPECT_EQ(client.request("GET", "/memory").json()["data"], "served from memory");
    EXPECT_EQ(client.connectionsOpened(), 1);
}

TEST_F(NetworkThreadTest, AnAfterOutputHookThatWouldWaitRunsOnceOnAWorker) {
    HttpClient client(server_->port());
    EXPECT_EQ(client.request("GET", "/hooked/read").json()["data"], "hooked");
    // The reply does not wait for the hook: the connection goes on meanwhile.
    EXPECT_EQ(client.request("GET", "/memory").status, 200u);
    ASSERT_TRUE(runs_.waitFor("hook /hooked/read@worker"));
    auto runs = runs_.take();
    std::sort(runs.begin(), runs.end());
    EXPECT_EQ(runs,
              (std::vector<std::string>{"global /hooked/read@network", "global /memory@network",
                                        "hook /hooked/read@worker", "hooked@network", "memory@network"}));
    EXPECT_EQ(client.connectionsOpened(), 1);
}

TEST(NetworkThreadScopeTest, MayBlockThrowsOnlyInsideTheScope) {
    EXPECT_NO_THROW(mayBlock());
    {
        NetworkThreadScope scope;
        EXPECT_TRUE(onNetworkThread());
        EXPECT_THROW(mayBlock(), WouldBlock);
    }
    EXPECT_FALSE(onNetworkThread());
    EXPECT_NO_THROW(mayBlock());
}

}  // namespace
}  // namespace velmo::frame
