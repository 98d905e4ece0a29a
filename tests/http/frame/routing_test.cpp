// Routing, middleware order, hooks and the error envelope, seen from a real client.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "frame/api_error.hpp"
#include "frame/response.hpp"
#include "frame/router.hpp"
#include "support/test_server.hpp"

namespace velmo::frame {
namespace {

using test::HttpClient;
using test::TestServer;

// Each test builds a Router, registers routes, middleware or hooks on it, starts a TestServer over
// it and checks status, headers and body of real replies through an HttpClient. Chain steps append
// their names to an array in request.locals, and answerTrace sends that array back, so the order
// of execution is visible to the client. State touched by handlers and hooks is atomic or guarded
// by a mutex, since the test thread reads it while the server runs. What the callbacks capture by
// reference is declared before the server, so it is destroyed after it.
constexpr auto kWait = std::chrono::seconds(5);

/// Lines written by after-output hooks on worker threads, waited for by the test thread.
class HookLog {
  public:
    // The line is stored under the mutex that waitFor holds while testing its count, so an arrival
    // cannot slip in between that test and the start of the wait.
    void add(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
        changed_.notify_all();
    }
    /// The lines once there are at least `count` of them; fewer (and a test failure) after kWait.
    std::vector<std::string> waitFor(size_t count) {
        std::unique_lock lock(mutex_);
        // The predicate is tested before sleeping, so lines that have already arrived return at
        // once. A timeout records a failure but does not throw; callers therefore use at() or
        // assert the size before indexing.
        if (!changed_.wait_for(lock, kWait, [&] { return lines_.size() >= count; })) {
            ADD_FAILURE() << "only " << lines_.size() << " of " << count << " hook lines arrived";
        }
        // Copied while the lock is still held, so the caller can read the result while hooks go on
        // adding lines.
        return lines_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

/// Appends `name` to the request's trace, the order in which chain steps ran.
void trace(Request& request, std::string_view name) {
    // Whichever step runs first creates the array, so a handler with no middleware before it works
    // too: GET /item yields just ["get item"].
    if (!request.locals.contains("trace")) request.locals["trace"] = Json::array();
    request.locals["trace"].push_back(name);
}

// The name is recorded before the chain continues, so the trace shows the order in which steps are
// entered. It is captured by value because the closure outlives this call.
Middleware tracing(std::string name) {
    return [name](Request& request, Chain& chain) {
        trace(request, name);
        chain.next();
    };
}

// Adds its own name last, then replies with the request's method as msg and the whole trace as
// data. One reply thus tells which handler ran, after which steps and for which method.
Handler answerTrace(std::string name) {
    return [name](Request& request) {
        trace(request, name);
        susJson(request, request.method, request.locals["trace"]);
    };
}

TEST(RouterHttpTest, MatchesPathAndMethodExactly) {
    Router router;
    auto root = router.group("/");
    root.get("/item", answerTrace("get item"));
    root.post("/item", answerTrace("post item"));
    root.any("/any", answerTrace("any"));
    root.get("/", answerTrace("root"));
    TestServer server(router);
    HttpClient client(server.port());

    const struct {
        const char* method;
        const char* target;
        const char* handler;  // nullptr: the plain not-found reply
    } cases[] = {
        {"GET", "/item", "get item"},
        {"POST", "/item", "post item"},
        {"GET", "/item/", "get item"},  // one trailing slash reaches the same route
        {"GET", "/item?x=1&y=/z", "get item"},
        {"GET", "/", "root"},
        {"GET", "/any", "any"},
        {"POST", "/any", "any"},
        {"PUT", "/any/", "any"},
        {"DELETE", "/any", "any"},
        {"PATCH", "/any", "any"},
        {"OPTIONS", "/any", "any"},
        {"DELETE", "/item", nullptr},
        {"PUT", "/item", nullptr},
        {"PATCH", "/item", nullptr},
        {"GET", "/item//", nullptr},  // only one trailing slash is ignored
        {"GET", "/items", nullptr},
        {"GET", "/ite", nullptr},
        {"GET", "/ITEM", nullptr},
        {"GET", "/item/x", nullptr},
        {"GET", "/nothing", nullptr},
    };
    // All cases share one client, which is what makes the connection count after the loop
    // meaningful.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        auto reply = client.request(c.method, c.target);
        // The not-found reply is plain text, so the envelope checks below must be skipped for it.
        if (c.handler == nullptr) {
            EXPECT_EQ(reply.status, 404u);
            EXPECT_EQ(reply.body, "Not Found");
            EXPECT_EQ(reply.header("Content-Type").value_or(""), "text/plain; charset=utf-8");
            continue;
        }
        // A fatal check, because the body is parsed as JSON next; a failure here ends the test and
        // leaves the remaining cases unrun.
        ASSERT_EQ(reply.status, 200u);
        EXPECT_EQ(reply.header("Content-Type").value_or(""), "application/json");
        Json body = reply.json();
        EXPECT_EQ(body["code"], 0);
        EXPECT_EQ(body["msg"], c.method);
        // Comparing with a one-element array shows that the expected handler ran and that no other
        // tracing step did.
        EXPECT_EQ(body["data"], Json::array({c.handler}));
    }
    EXPECT_EQ(client.connectionsOpened(), 1);  // not-found replies keep the connection too
}

TEST(RouterHttpTest, GroupsRunGlobalThenGroupThenSubGroupMiddleware) {
    Router router;
    router.use(tracing("global 1"));
    router.use(tracing("global 2"));
    auto api = router.group("/api", {tracing("api 1"), tracing("api 2")});
    // This prefix has no leading slash but a trailing one; the cases below expect it to join its
    // parent as /api/v1 all the same.
    auto v1 = api.group("v1/", {tracing("v1")});
    auto admin = v1.group("/admin", {tracing("admin")});
    api.get("/ping", answerTrace("ping"));
    v1.get("/users", answerTrace("users"));
    admin.post("/reset", answerTrace("reset"));
    // Inside a group "/" stands for the group's own prefix, so this route is reached as
    // /api/v1/admin.
    admin.get("/", answerTrace("admin root"));
    // This group brings no middleware of its own, so /plain must show the two global steps and
    // nothing from /api.
    router.group("/").get("/plain", answerTrace("plain"));
    TestServer server(router);
    HttpClient client(server.port());

    const struct {
        const char* method;
        const char* target;
        Json trace;  // the steps that ran, in order; null: not found
    } cases[] = {
        {"GET", "/api/ping", {"global 1", "global 2", "api 1", "api 2", "ping"}},
        {"GET", "/api/v1/users", {"global 1", "global 2", "api 1", "api 2", "v1", "users"}},
        {"POST", "/api/v1/admin/reset", {"global 1", "global 2", "api 1", "api 2", "v1", "admin", "reset"}},
        {"GET", "/api/v1/admin", {"global 1", "global 2", "api 1", "api 2", "v1", "admin", "admin root"}},
        {"GET", "/plain", {"global 1", "global 2", "plain"}},
        {"GET", "/users", nullptr},  // a group route is only reachable below its prefix
        {"GET", "/v1/users", nullptr},
        {"GET", "/api/reset", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        auto reply = client.request(c.method, c.target);
        if (c.trace.is_null()) {
            EXPECT_EQ(reply.status, 404u);
            EXPECT_EQ(reply.body, "Not Found");
        } else {
            ASSERT_EQ(reply.status, 200u);
            // Array comparison depends on order, so a swapped, repeated or missing step fails
            // here.
            EXPECT_EQ(reply.json()["data"], c.trace);
        }
    }
}

TEST(RouterHttpTest, MiddlewareThatAnswersStopsTheChain) {
    std::atomic<int> laterSteps{0};
    Router router;
    router.use(tracing("global"));
    auto guarded = router.group("/guarded", {
                                                [](Request& request, Chain&) {
                                                    trace(request, "guard");
                                                    // Answers without calling chain.next(), which is
                                                    // what ends the chain. The trace goes out as data,
                                                    // so the reply itself shows which steps ran.
                                                    failJson(request, "请先登录", request.locals["trace"]);
                                                },
                                                [&](Request& request, Chain& chain) {
                                                    ++laterSteps;
                                                    chain.next();
                                                },
                                            });
    guarded.get("/data", [&](Request& request) {
        ++laterSteps;
        susJson(request, "secret data");
    });
    // A global middleware that answers also stops requests that match no route.
    Router gate;
    // This answers before the lack of a route matters, so /missing gets 503 here where an ungated
    // router would give 404.
    gate.use([](Request& request, Chain&) { writeText(request.reply, 503, "maintenance"); });
    gate.group("/").get("/x", [&](Request&) { ++laterSteps; });

    TestServer server(router);
    TestServer gated(gate);
    HttpClient client(server.port());
    HttpClient gatedClient(gated.port());

    auto reply = client.request("GET", "/guarded/data");
    // The refusal is told by code -1 in the envelope; the HTTP status stays 200.
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.body, R"({"code":-1,"data":["global","guard"],"msg":"请先登录"})");
    for (const char* target : {"/x", "/missing"}) {
        auto stopped = gatedClient.request("GET", target);
        EXPECT_EQ(stopped.status, 503u) << target;
        EXPECT_EQ(stopped.body, "maintenance") << target;
    }
    // One counter serves both routers: the second guard step, the /guarded/data handler and the /x
    // handler would each have raised it.
    EXPECT_EQ(laterSteps.load(), 0);
}

TEST(RouterHttpTest, BeforeServeHooksMatchTheirPrefixAndMayAnswer) {
    std::atomic<int> handlerRuns{0};
    Router router;
    // The pattern covers /blocked itself and what lies below it. A hook gets no Chain; writing a
    // reply is how it stops the request.
    router.hookBeforeServe("/blocked/*", [](Request& request) { writeText(request.reply, 403, "blocked"); });
    // Setting a header is not an answer, so the request goes on, and the header survives even into
    // the 404 for /tagged/missing.
    router.hookBeforeServe("/tagged/*", [](Request& request) { request.reply.setHeader("X-Tag", "tagged"); });
    // Hooks run before any middleware: an answering hook is not overridden by them.
    router.use([](Request& request, Chain& chain) {
        request.reply.setHeader("X-Middleware", "ran");
        chain.next();
    });
    auto root = router.group("/");
    // The blocked paths have routes as well, so their 403 can only come from the hook and not from
    // a missing handler.
    for (const char* path : {"/blocked", "/blocked/x", "/blockedx", "/tagged/x", "/taggedx", "/other"}) {
        root.get(path, [&](Request& request) {
            ++handlerRuns;
            susJson(request, "handled");
        });
    }
    TestServer server(router);
    HttpClient client(server.port());

    const struct {
        const char* target;
        unsigned status;
        const char* tag;  // expected X-Tag header, nullptr: none
    } cases[] = {
        {"/blocked", 403, nullptr},    {"/blocked/x", 403, nullptr},
        {"/blocked/x/", 403, nullptr}, {"/blockedx", 200, nullptr},  // a prefix matches whole segments only
        {"/tagged/x", 200, "tagged"},  {"/tagged/missing", 404, "tagged"},
        {"/taggedx", 200, nullptr},    {"/other", 200, nullptr},
    };
    int expectedRuns = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        auto reply = client.request("GET", c.target);
        EXPECT_EQ(reply.status, c.status);
        if (c.status == 403) {
            EXPECT_EQ(reply.body, "blocked");
            EXPECT_FALSE(reply.header("X-Middleware"));
        } else {
            // This branch includes the 404 case: global middleware runs even when no route
            // matches.
            EXPECT_EQ(reply.header("X-Middleware").value_or(""), "ran");
        }
        if (c.status == 200) ++expectedRuns;
        // Comparing optionals checks absence as strictly as the value: a case without a tag fails
        // if the header is present at all.
        EXPECT_EQ(reply.header("X-Tag"), c.tag ? std::optional<std::string>(c.tag) : std::nullopt);
    }
    // Four cases expect 200, so four runs; a handler that ran behind a 403 would raise the count.
    EXPECT_EQ(handlerRuns.load(), expectedRuns);
}

TEST(RouterHttpTest, AfterOutputHooksRunOnceTheReplyIsSent) {
    HookLog log;
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool gateOpen = false;

    Router router;
    auto api = router.group("/api", {[](Request& request, Chain& chain) {
                                // Returning without chain.next() keeps the handler from running;
                                // /api/ok?deny arrives with the query "deny".
                                if (request.query == "deny") return failJson(request, "无权限");
                                chain.next();
                            }});
    api.get("/ok", [](Request& request) { susJson(request, "done", Json{{"id", 7}}); });
    api.get("/slow", [](Request& request) { susJson(request, "slow"); });
    router.group("/").get("/elsewhere", [](Request& request) { susJson(request, "elsewhere"); });
    router.hookAfterOutput("/api/*", [&](Request& request) {
        // Both susJson and failJson leave their envelope under this key, without the data: /api/ok
        // replies with an id of 7, yet the stored value holds only code and msg.
        const Json* stored = request.serverParam("apiReturnRes");
        log.add(request.path + " " + (stored ? stored->dump() : "no apiReturnRes"));
    });
    // This hook waits for the test to confirm it has the reply: were the hooks run before the reply was
    // written, the client would still be waiting and the gate would time out instead.
    router.hookAfterOutput("/api/slow", [&](Request&) {
        std::unique_lock lock(gateMutex);
        // The predicate also covers a gate opened before this hook gets here; a bare wait would
        // miss that notification and run into the timeout.
        bool opened = gateChanged.wait_for(lock, kWait, [&] { return gateOpen; });
        log.add(opened ? "slow hook saw the reply delivered" : "slow hook timed out");
    });
    TestServer server(router);
    HttpClient client(server.port());

    EXPECT_EQ(client.request("GET", "/api/ok").status, 200u);
    // Waiting for the line before sending the next request fixes the log order, since hooks may
    // still be running when the client already has its reply.
    EXPECT_EQ(log.waitFor(1).at(0), R"(/api/ok {"code":0,"msg":"done"})");

    // A request stopped by the group middleware still reaches the hooks, with the middleware's reply.
    EXPECT_EQ(client.request("GET", "/api/ok?deny").json()["msg"], "无权限");
    EXPECT_EQ(log.waitFor(2).at(1), R"(/api/ok {"code":-1,"msg":"无权限"})");

    EXPECT_EQ(client.request("GET", "/elsewhere").status, 200u);
    EXPECT_EQ(client.request("GET", "/api/slow").json()["msg"], "slow");
    {
        // The flag changes under the mutex the hook waits with, so the hook cannot miss it between
        // testing the flag and going to sleep.
        std::lock_guard lock(gateMutex);
        gateOpen = true;
    }
    gateChanged.notify_all();
    auto lines = log.waitFor(4);
    ASSERT_EQ(lines.size(), 4u);  // nothing for /elsewhere
    EXPECT_EQ(lines[2], R"(/api/slow {"code":0,"msg":"slow"})");
    EXPECT_EQ(lines[3], "slow hook saw the reply delivered");
}

TEST(RouterHttpTest, ErrorsBecomeFailureEnvelopesAndMarkupIsEscaped) {
    Router router;
    auto root = router.group("/", {[](Request& request, Chain& chain) {
                                 if (request.query == "mw")
                                     throw ApiError("中间件拒绝", "detail for the log");
                                 chain.next();
                             }});
    // The first argument becomes the msg the client sees; the second appears nowhere in the
    // expected reply.
    root.get("/api-error", [](Request&) { throw ApiError("名称已存在 <b>", "duplicate key in sys_post"); });
    // The third argument replaces the default code of -1 inside the envelope, while the HTTP
    // status remains 200.
    root.get("/api-error-code", [](Request&) { throw ApiError("登录已过期", {}, 401); });
    root.get("/std-error", [](Request&) { throw std::runtime_error("password=hunter2 at db:3306"); });
    // An int is not a std::exception, so this covers throws that a handler for std::exception
    // alone would let through.
    root.get("/odd-throw", [](Request&) { throw 42; });
    root.get("/exit", [](Request& request) {
        // Control does not come back from this call: the client gets this envelope with code 0,
        // not the one below.
        jsonExit(request, 0, "stopped early");
        susJson(request, "not reached");
    });
    root.get("/escapes", [](Request& request) {
        susJson(request, "<script>&</script>", Json{{"html", "<a href=\"x\">&amp;</a>"}});
    });
    root.get("/echo", [](Request& request) { throw ApiError(paramText(*request.params().find("text"))); });
    root.get("/silent", [](Request&) {});
    TestServer server(router);
    HttpClient client(server.port());

    const struct {
        const char* target;
        const char* body;
    } cases[] = {
        {"/api-error", R"({"code":-1,"data":null,"msg":"名称已存在 \u003cb\u003e"})"},
        {"/api-error-code", R"({"code":401,"data":null,"msg":"登录已过期"})"},
        {"/std-error", R"({"code":-1,"data":null,"msg":"服务器内部错误"})"},
        {"/odd-throw", R"({"code":-1,"data":null,"msg":"服务器内部错误"})"},
        {"/api-error?mw", R"({"code":-1,"data":null,"msg":"中间件拒绝"})"},
        {"/exit", R"({"code":0,"data":null,"msg":"stopped early"})"},
        {"/escapes", R"({"code":0,"data":{"html":"\u003ca href=\"x\"\u003e\u0026amp;\u003c/a\u003e"},)"
                     R"("msg":"\u003cscript\u003e\u0026\u003c/script\u003e"})"},
        // Bytes that are not UTF-8 are replaced, so the reply stays valid JSON.
        {"/echo?text=%FF%3Ca%C3", "{\"code\":-1,\"data\":null,\"msg\":\"\xEF\xBF\xBD\\u003ca\xEF\xBF\xBD\"}"},
        // A handler that writes nothing is a fault of the code, reported like any other.
        {"/silent", R"({"code":-1,"data":null,"msg":"服务器内部错误"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        auto reply = client.request("GET", c.target);
        EXPECT_EQ(reply.status, 200u);
        EXPECT_EQ(reply.body, c.body);
        EXPECT_EQ(reply.body.find_first_of("<>&"), std::string::npos);
    }
    // Exceptions of whatever type end only their request; the same connection carries all the
    // cases.
    EXPECT_EQ(client.connectionsOpened(), 1);
}

}  // namespace
}  // namespace velmo::frame
