// Cross-origin header rules.

#include "frame/cors.hpp"

#include <gtest/gtest.h>

namespace velmo::frame {
namespace {

// Runs the header rules on a request that has only the given headers. The result is dereferenced
// directly, which relies on Allow-Origin being set for every request, including one without Origin
// or Referer, where it is "*".
std::string originFor(std::vector<std::pair<std::string, std::string>> headers) {
    Request r;
    r.headers = std::move(headers);
    Reply reply;
    applyCorsHeaders(r, reply);
    return *reply.header("Access-Control-Allow-Origin");
}

TEST(Cors, AllowOriginFromOriginThenReferer) {
    EXPECT_EQ(originFor({{"Origin", "http://a.example:8080"}, {"Referer", "http://b.example/x"}}),
              "http://a.example:8080");
    EXPECT_EQ(originFor({{"Referer", "http://host/page"}}), "http://host");
    EXPECT_EQ(originFor({{"Referer", "https://host/a/b/c"}}), "https://host/a/b");
    EXPECT_EQ(originFor({{"Referer", "http://host"}}), "http://host");
    EXPECT_EQ(originFor({}), "*");
}

TEST(Cors, FixedHeadersAndRequestedHeadersAppendedOnce) {
    Request r;
    // The requested names are split at commas and trimmed, and blank entries are skipped.
    // "authorization" matches the fixed Authorization regardless of case and the second X-Custom
    // is a repeat, so only X-Custom and X-Other are appended.
    r.headers = {{"Access-Control-Request-Headers", "X-Custom, authorization ,X-Custom,, X-Other"}};
    Reply reply;
    applyCorsHeaders(r, reply);
    EXPECT_EQ(*reply.header("Access-Control-Allow-Headers"),
              "Origin,Content-Type,Accept,User-Agent,Cookie,Authorization,X-Auth-Token,X-Requested-With,"
              "X-Custom,X-Other");
    EXPECT_EQ(*reply.header("Access-Control-Allow-Credentials"), "true");
    EXPECT_EQ(*reply.header("Access-Control-Max-Age"), "3628800");
    EXPECT_EQ(*reply.header("Access-Control-Allow-Methods"),
              "GET,PUT,POST,DELETE,PATCH,HEAD,CONNECT,OPTIONS,TRACE");
}

TEST(Cors, PreflightInAnyCaseStops) {
    MiddlewareList none;
    bool reached = false;
    Handler handler = [&](Request&) { reached = true; };
    for (const char* method : {"OPTIONS", "options", "Options"}) {
        Request r;
        r.method = method;
        Chain chain(r, none, none, handler);
        corsMiddleware(r, chain);
        EXPECT_TRUE(r.reply.written);
        EXPECT_EQ(r.reply.status, 200u);
        EXPECT_TRUE(r.reply.body.empty());
    }
    // One flag covers all three spellings. The GET below uses the same handler and does set it,
    // which shows that the chain can reach the handler and that the preflights really stopped
    // before it.
    EXPECT_FALSE(reached);
    Request get;
    get.method = "GET";
    Chain chain(get, none, none, handler);
    corsMiddleware(get, chain);
    EXPECT_TRUE(reached);
    EXPECT_NE(get.reply.header("Access-Control-Allow-Origin"), nullptr);
}

}  // namespace
}  // namespace velmo::frame
