// Size limits, malformed requests, keep-alive and timeouts of the server, byte by byte.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "frame/response.hpp"
#include "support/test_server.hpp"

namespace velmo::frame {
namespace {

using test::HttpClient;
using test::RawConnection;
using test::rawExchange;
using test::TestServer;

// Starts a small server in each test and checks how it answers requests at and beyond its limits.
// Cases go out through HttpClient, which builds proper requests, or through rawExchange and
// RawConnection, which send bytes exactly as written. A table of inputs with expected statuses
// drives most tests, and expectServing() then proves on a new connection that a bad one did no
// lasting harm. kMaxBody has to equal MaxBodyBytes in the fixture's settings, because the body
// sizes and expected replies are derived from it.
constexpr size_t kMaxBody = 1024;

/// An application with small limits and short timeouts, and two routes to probe it with.
class ServerLimitsHttpTest : public ::testing::Test {
  protected:
    // The timeouts of 300 ms let the tests of stalled connections end quickly. MaxBodyBytes and
    // MaxHeaderBytes have the same value but are told apart by status: 413 for the body, 431 for
    // the request line and headers.
    ServerLimitsHttpTest()
        : server_(R"(
[server]
MaxBodyBytes = 1024
MaxHeaderBytes = 1024
ReadTimeoutMs = 300
IdleTimeoutMs = 300
IoThreads = 2
Workers = 4
)",
                  [](boot::Application& app) {
                      auto root = app.router().group("/");
                      root.get("/ping", [](Request& request) { susJson(request, "pong"); });
                      // The body comes back as "data", so a test can check that the bytes arrived
                      // whole and not merely that the status was 200.
                      root.post("/echo", [](Request& request) { susJson(request, "echo", request.body); });
                  }) {}

    /// A normal request on a new connection still works.
    void expectServing() {
        // The temporary HttpClient gives this request a connection of its own, so the result does
        // not depend on what happened to the connection a test has just broken.
        auto reply = HttpClient(server_.port()).request("GET", "/ping");
        EXPECT_EQ(reply.status, 200u);
        EXPECT_EQ(reply.body, R"({"code":0,"data":null,"msg":"pong"})");
    }

    // Builds a complete chunked POST. The size line is hexadecimal, as HTTP requires: a chunkSize
    // of 256 is announced as "100", one of 400 as "190". The zero chunk and the blank line end the
    // body.
    static std::string chunked(size_t chunks, size_t chunkSize) {
        std::string out = "POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n";
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", chunkSize);
        for (size_t i = 0; i < chunks; ++i) out += size + std::string(chunkSize, 'c') + "\r\n";
        return out + "0\r\n\r\n";
    }

    TestServer server_;
};

TEST_F(ServerLimitsHttpTest, BodiesUpToTheLimitPassAndLargerOnesAreRefused) {
    // The limit is inclusive: 1024 bytes pass and 1025 are refused. The empty body covers the
    // other end of the range.
    const struct {
        size_t size;
        unsigned status;
    } cases[] = {{0, 200}, {kMaxBody, 200}, {kMaxBody + 1, 413}, {kMaxBody * 8, 413}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        auto reply = HttpClient(server_.port()).request("POST", "/echo", std::string(c.size, 'b'));
        EXPECT_EQ(reply.status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(reply.json()["data"].get<std::string>().size(), c.size);
        }
        // The connection has to close after a refusal: body bytes still on their way would
        // otherwise be taken for the start of the next request. The "1K" in the message is the
        // limit of 1024 bytes, not the size that was sent.
        if (c.status == 413) {
            EXPECT_EQ(reply.header("Connection").value_or(""), "close");
            EXPECT_EQ(reply.header("Content-Type").value_or(""), "application/json");
            EXPECT_EQ(reply.body, R"({"code":-1,"data":null,"msg":"请求内容超过最大尺寸：1K"})");
        }
    }
    // A chunked body is measured as it arrives.
    auto chunkedReply = rawExchange(server_.port(), chunked(4, 256));
    // Four chunks of 256 bytes carry exactly 1024 bytes of data, while with size lines and line
    // ends the body takes 1057 bytes on the wire. A 200 therefore shows that the limit counts the
    // decoded data and not the framing.
    EXPECT_EQ(chunkedReply.status(), 200u) << chunkedReply.bytes;
    EXPECT_NE(chunkedReply.bytes.find("\"data\":\"" + std::string(kMaxBody, 'c') + "\""), std::string::npos);
    expectServing();
}

TEST_F(ServerLimitsHttpTest, MalformedOrOversizedRequestsAreAnsweredAndClosed) {
    // At 2000 bytes this exceeds the 1024 allowed for headers by itself, whether it is put into
    // one header or into the request line.
    const std::string fill(2000, 'h');
    const struct {
        const char* what;
        std::string bytes;
        unsigned status;
    } cases[] = {
        {"length over the limit, body not sent",
         "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 5000\r\n\r\n", 413},
        {"chunked body growing over the limit", chunked(4, 400), 413},
        {"header block over the limit", "GET /ping HTTP/1.1\r\nHost: t\r\nX-Fill: " + fill + "\r\n\r\n", 431},
        {"length over the limit, body sent",
         "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 65536\r\n\r\n" + std::string(65536, 'b'), 413},
        {"request line over the limit", "GET /ping?" + fill + " HTTP/1.1\r\nHost: t\r\n\r\n", 431},
        {"many small headers over the limit",
         [] {
             std::string s = "GET /ping HTTP/1.1\r\nHost: t\r\n";
             // No line is long, but together they are: 10 lines of 13 bytes and 90 of 14 make 1390
             // bytes, over the limit of 1024.
             for (int i = 0; i < 100; ++i) s += "X-H" + std::to_string(i) + ": value\r\n";
             return s + "\r\n";
         }(),
         431},
        {"garbage", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15), 400},
        {"request line without target", "GET\r\n\r\n", 400},
        {"request line with a bad version", "GET /ping HTTP/x.1\r\nHost: t\r\n\r\n", 400},
        {"space in the target", "GET /pi ng HTTP/1.1\r\nHost: t\r\n\r\n", 400},
        {"target without a slash", "GET ping HTTP/1.1\r\nHost: t\r\n\r\n", 400},
        {"header without a colon", "GET /ping HTTP/1.1\r\nHost t\r\n\r\n", 400},
        {"space in a header name", "GET /ping HTTP/1.1\r\nHost: t\r\nBad Name: v\r\n\r\n", 400},
        {"unreadable content length", "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 12x\r\n\r\n", 400},
        {"two content lengths",
         "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
        {"bad chunk size",
         "POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n", 400},
        {"length and chunked together",
         "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n"
         "0\r\n\r\n",
         400},
        // A coding the server does not implement is said to be so.
        {"coding other than chunked", "POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: gzip\r\n\r\nabc",
         501},
        {"coding other than chunked last",
         "POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked, gzip\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         501},
        {"NUL in a header value", std::string("GET /ping HTTP/1.1\r\nHost: t\r\nX-A: a\0b\r\n\r\n", 41), 400},
        {"bare CR in a header", "GET /ping HTTP/1.1\r\nHost: t\rX-A: b\r\n\r\n", 400},
    };
    // Each case gets its own connection, must see it closed after the reply, and is followed by a
    // normal request, so a case that damages the server is reported under its own name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto reply = rawExchange(server_.port(), c.bytes);
        EXPECT_EQ(reply.status(), c.status) << reply.bytes;
        EXPECT_TRUE(reply.closed);
        expectServing();
    }

    // Header lines that arrive one by one count together against the limit.
    RawConnection conn(server_.port());
    conn.send("GET /ping HTTP/1.1\r\nHost: t\r\n");
    // Each round waits up to 1 ms for a reply header and stops sending once one is there. The
    // total passes 1024 bytes at X-H71: 29 bytes for the first two lines, 130 for X-H0 to X-H9 and
    // 62 times 14 make 1027. A server that measured each read on its own would miss this.
    for (int i = 0; i < 100 && !conn.readUntil("\r\n\r\n", std::chrono::milliseconds(1)); ++i) {
        conn.send("X-H" + std::to_string(i) + ": value\r\n");
    }
    conn.send("\r\n");
    auto reply = conn.readToEnd();
    EXPECT_EQ(reply.status(), 431u) << reply.bytes;
    expectServing();
}

TEST_F(ServerLimitsHttpTest, KeepsConnectionsAliveUntilTheClientCloses) {
    HttpClient client(server_.port());
    EXPECT_EQ(client.request("GET", "/ping").status, 200u);
    EXPECT_EQ(client.request("POST", "/echo", "second").json()["data"], "second");
    EXPECT_EQ(client.request("GET", "/missing").status, 404u);
    // Still the first connection: a 404 is an ordinary reply and must not end it, unlike the 400
    // and 413 cases above.
    EXPECT_EQ(client.connectionsOpened(), 1);

    auto closing = client.request("GET", "/ping", "", {{"Connection", "close"}});
    EXPECT_EQ(closing.header("Connection").value_or(""), "close");
    EXPECT_EQ(client.request("GET", "/ping").status, 200u);
    // The close was honoured, so the request after it needed a second connection.
    EXPECT_EQ(client.connectionsOpened(), 2);

    // A client that sends its next request before the first reply still gets both replies, in order.
    auto pipelined =
        rawExchange(server_.port(),
                    "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 3\r\n\r\none"
                    "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 3\r\nConnection: close\r\n\r\ntwo");
    // The first body, "one", is followed directly by the next POST, so the server must stop after
    // the 3 announced bytes and keep the rest as a new request. Searching for "two" from this
    // position onwards is what proves the order.
    size_t first = pipelined.bytes.find(R"("data":"one")");
    ASSERT_NE(first, std::string::npos) << pipelined.bytes;
    EXPECT_NE(pipelined.bytes.find(R"("data":"two")", first), std::string::npos) << pipelined.bytes;

    // A reply to HEAD has no body: the next reply on the connection must start right after its header.
    auto head = client.request("HEAD", "/missing");
    EXPECT_EQ(head.status, 404u);
    EXPECT_EQ(client.request("GET", "/ping").json()["msg"], "pong");
    // A stray body after the HEAD reply would have spoiled the parsing of the next one or forced a
    // reconnect; the count of 2 rules out the reconnect.
    EXPECT_EQ(client.connectionsOpened(), 2);

    // HTTP/1.0 closes after one reply unless asked otherwise.
    auto old = rawExchange(server_.port(), "GET /ping HTTP/1.0\r\n\r\n");
    EXPECT_EQ(old.status(), 200u);
    EXPECT_TRUE(old.closed);
    EXPECT_NE(old.bytes.find(R"({"code":0,"data":null,"msg":"pong"})"), std::string::npos);
}

// Eight clients share four workers and two I/O threads, so requests of different connections
// overlap.
TEST_F(ServerLimitsHttpTest, ServesManyKeptAliveConnectionsAtOnce) {
    constexpr int kClients = 8, kRequests = 25;
    // Counts failures from all client threads, hence atomic; it is read after the joins.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kClients; ++t) {
        // t is captured by value because the loop changes it while the threads run. The other
        // captures may be references, since the threads are joined before the locals end.
        threads.emplace_back([&, t] {
            HttpClient client(server_.port());
            for (int i = 0; i < kRequests; ++i) {
                // The text is unique to client and request, such as "3-17", so a reply delivered
                // to the wrong connection or out of turn shows up as a mismatch.
                std::string text = std::to_string(t) + "-" + std::to_string(i);
                auto reply = client.request("POST", "/echo", text);
                if (reply.status != 200 || reply.json()["data"] != text) ++wrong;
            }
            if (client.connectionsOpened() != 1) ++wrong;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(ServerLimitsHttpTest, ExpectContinueGetsTheGoAheadAndThenTheReply) {
    RawConnection conn(server_.port());
    conn.send(
        "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 5\r\nExpect: 100-continue\r\nConnection: "
        "close\r\n\r\n");
    // The body is held back until the interim reply has arrived, as a client using Expect does. A
    // server that waited for the body first would fail here.
    ASSERT_TRUE(conn.readUntil("\r\n\r\n"));
    EXPECT_EQ(conn.received().rfind("HTTP/1.1 100 Continue\r\n", 0), 0u) << conn.received();
    conn.send("hello");
    auto reply = conn.readToEnd();
    EXPECT_TRUE(reply.closed);
    // The final reply is found by its status line, because the 100 reply came before it on the
    // same connection; its body is then searched for from there on.
    size_t second = reply.bytes.find("HTTP/1.1 200 OK\r\n");
    ASSERT_NE(second, std::string::npos) << reply.bytes;
    EXPECT_NE(reply.bytes.find(R"({"code":0,"data":"hello","msg":"echo"})", second), std::string::npos);

    // Over the limit, the body is refused before the client sends it.
    auto refused =
        rawExchange(server_.port(),
                    "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 4096\r\nExpect: 100-continue\r\n\r\n");
    EXPECT_EQ(refused.status(), 413u);
    // A go-ahead would invite the client to send 4096 bytes that are refused anyway, so the 413
    // must come in its place.
    EXPECT_EQ(refused.bytes.find("100 Continue"), std::string::npos);
}

TEST_F(ServerLimitsHttpTest, SilentOrStalledConnectionsAreClosed) {
    // Each case stops at a different stage of a request. An unfinished request is dropped without
    // a reply, whereas the last case is complete, gets its 200 and is closed for being idle
    // afterwards.
    const struct {
        const char* what;
        const char* bytes;
        unsigned status;  // of a reply sent before the close; 0: none
    } cases[] = {
        {"nothing sent", "", 0},
        {"half a request line", "GET /pi", 0},
        {"headers without their end", "POST /echo HTTP/1.1\r\nHost: t\r\n", 0},
        {"body shorter than announced", "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 10\r\n\r\nabc", 0},
        {"idle after a kept-alive reply", "GET /ping HTTP/1.1\r\nHost: t\r\n\r\n", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection conn(server_.port());
        // With empty bytes the connection is opened and nothing is sent, which tests the timeout
        // before the first byte.
        if (*c.bytes) conn.send(c.bytes);
        // Far longer than the server's timeouts: only the server can end the connection in time.
        auto reply = conn.readToEnd(std::chrono::seconds(20));
        EXPECT_TRUE(reply.closed);
        EXPECT_EQ(reply.status(), c.status) << reply.bytes;
    }
    expectServing();
}

}  // namespace
}  // namespace velmo::frame
