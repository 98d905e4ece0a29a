/*
 * Checks how an IP address becomes a "province city" text, from the GBK decoding up to the whole
 * HTTP lookup. Each lookup test points getCityByIp at a local fake server, which gives a canned
 * reply and records the requests. The results are thus checked from both sides: the text returned,
 * and how many requests were sent and in what form. Failures of the service are expected to end in
 * an empty text and not in an exception.
 */
#include "audit/ip_location.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/fake_http_server.hpp"

namespace velmo::audit {
namespace {

using test::CannedReply;
using test::FakeHttpServer;

// "广东省", "深圳市" and "内网IP" as GBK bytes, the way the location service sends them.
constexpr const char* kGuangdongGbk = "\xb9\xe3\xb6\xab\xca\xa1";
// Two bytes per character; the first of them, 0xc9, is what the conversion test appends as a
// truncated character.
constexpr const char* kShenzhenGbk = "\xc9\xee\xdb\xda\xca\xd0";

// Takes the address from a running server, so the server has to be constructed first.
IpLocationSettings settingsFor(const FakeHttpServer& server) { return {server.baseUrl(), 5000}; }

TEST(GbkToUtf8Test, ConvertsAndDropsInvalidBytes) {
    // The text after a hex escape is joined with + where it starts with a hex digit: "\xffb" would
    // be read as one oversized escape. In the 0x81 case just the lead byte is dropped and the
    // quote after it survives, which matters because a swallowed quote would break the JSON around
    // it.
    const std::pair<std::string, std::string> cases[] = {
        {"plain ascii", "plain ascii"},
        {kGuangdongGbk, "广东省"},
        {std::string("\xc4\xda\xcd\xf8") + "IP", "内网IP"},
        {std::string("a\xff") + "b", "ab"},              // 0xff never starts a GBK character
        {std::string("a\x81\"b"), "a\"b"},               // lead byte followed by a byte that cannot trail it
        {std::string(kShenzhenGbk) + "\xc9", "深圳市"},  // truncated character at the end
        {"", ""},
    };
    for (const auto& [gbk, utf8] : cases) EXPECT_EQ(gbkToUtf8(gbk), utf8) << utf8;
}

TEST(GetCityByIpTest, ReadsProvinceAndCityFromTheReply) {
    // Raw string literals do not interpret escapes, so the GBK bytes are spliced in from these
    // strings.
    const std::string gd = kGuangdongGbk, sz = kShenzhenGbk;
    // The two parts are joined by one space even when they are missing, so "{}" gives " " and a
    // reply without a city keeps the trailing space. An absent code counts as success, a non-zero
    // one as failure, and an HTTP error gives an empty text although its body would parse.
    const struct {
        const char* name;
        CannedReply reply;
        std::string expected;
    } cases[] = {
        {"code 0", CannedReply::make(200, R"({"code":0,"pro":")" + gd + R"(","city":")" + sz + R"("})"),
         "广东省 深圳市"},
        {"code absent", CannedReply::make(200, R"({"pro":")" + gd + R"(","city":")" + sz + R"(","x":1})"),
         "广东省 深圳市"},
        {"city absent", CannedReply::make(200, R"({"code":0,"pro":")" + gd + R"("})"), "广东省 "},
        {"both absent", CannedReply::make(200, "{}"), " "},
        {"invalid GBK byte", CannedReply::make(200, R"({"pro":")" + gd + "\xff" + R"(","city":"x"})"),
         "广东省 x"},
        {"code non-zero",
         CannedReply::make(200, R"({"code":1,"pro":")" + gd + R"(","city":")" + sz + R"("})"), ""},
        {"unparsable", CannedReply::make(200, "<html>busy</html>"), ""},
        {"empty body", CannedReply::make(200, ""), ""},
        {"not an object", CannedReply::make(200, "[1,2]"), ""},
        {"HTTP error", CannedReply::make(500, R"({"code":0,"pro":"a","city":"b"})"), ""},
        {"not found", CannedReply::make(404, R"({"pro":"a","city":"b"})"), ""},
        {"connection dropped", CannedReply::dropped(), ""},
    };
    for (const auto& c : cases) {
        // A new server for each case starts the request count at zero.
        FakeHttpServer server({c.reply});
        EXPECT_EQ(getCityByIp(settingsFor(server), "192.168.1.2"), c.expected) << c.name;
        // Exactly one request even after an error status or a dropped connection: a failed lookup
        // is not retried.
        EXPECT_EQ(server.requestCount(), 1u) << c.name;
    }
}

TEST(GetCityByIpTest, SendsOneGetWithTheAddressInTheQuery) {
    FakeHttpServer server(R"({"code":0,"pro":"p","city":"c"})");
    ASSERT_EQ(getCityByIp(settingsFor(server), "192.168.1.2"), "p c");
    // A trailing slash on the configured address does not double the path separator.
    ASSERT_EQ(getCityByIp({server.baseUrl() + "/", 5000}, "[2001:db8::1]"), "p c");

    auto requests = server.requests();
    // Stops the test here on a wrong count, since the lines below index both requests.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].requestLine, "GET /ipJson.jsp?json=true&ip=192.168.1.2 HTTP/1.1");
    // Brackets and colons are percent-encoded: "[" becomes %5B, ":" %3A and "]" %5D.
    EXPECT_EQ(requests[1].target, "/ipJson.jsp?json=true&ip=%5B2001%3Adb8%3A%3A1%5D");
    for (const auto& r : requests) {
        EXPECT_EQ(r.headers.count("user-agent"), 0u) << "the client's default User-Agent is kept";
        auto connection = r.headers.find("connection");
        ASSERT_NE(connection, r.headers.end()) << "no keep-alive is asked for explicitly";
        EXPECT_EQ(connection->second, "close");
        EXPECT_EQ(r.body, "");
    }
}

TEST(GetCityByIpTest, AnswersWithoutTheServiceWhenNoLookupIsNeeded) {
    // This server would answer "p c", so an unwanted lookup shows in the returned text as well as
    // in the count.
    FakeHttpServer server(R"({"pro":"p","city":"c"})");
    EXPECT_EQ(getCityByIp(settingsFor(server), "127.0.0.1"), "内网IP");
    EXPECT_EQ(getCityByIp(settingsFor(server), "[::1]"), "内网IP");
    EXPECT_EQ(getCityByIp(settingsFor(server), ""), "");
    EXPECT_EQ(getCityByIp({"", 5000}, "192.168.1.2"), "");
    // Checked before the loop, so the 3 at the end belongs to the loop's addresses alone.
    EXPECT_EQ(server.requestCount(), 0u);

    // Only those two spellings are internal; every other address is looked up.
    for (const char* ip : {"::1", "127.0.0.2", "10.0.0.1"}) {
        EXPECT_EQ(getCityByIp(settingsFor(server), ip), "p c") << ip;
    }
    EXPECT_EQ(server.requestCount(), 3u);
}

TEST(GetCityByIpTest, UnreachableServiceGivesEmptyText) {
    // Nothing listens on this port, so the connection itself fails; the next case fails earlier,
    // on the address.
    const std::string url = "http://127.0.0.1:" + std::to_string(FakeHttpServer::closedPort());
    EXPECT_EQ(getCityByIp({url, 5000}, "192.168.1.2"), "");
    EXPECT_EQ(getCityByIp({"not a url", 5000}, "192.168.1.2"), "");
}

TEST(GetCityByIpTest, ReadsOnlyFromHttpOrHttps) {
    // The file exists, so an empty result means the address was refused, not that nothing was found.
    auto dir = std::filesystem::path(::testing::TempDir()) / ("velmo_ipjson_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the lookup could read it.
    std::ofstream(dir / "ipJson.jsp") << R"({"code":0,"pro":"p","city":"c"})";
    // Had the file been read, the result would be "p c".
    EXPECT_EQ(getCityByIp({"file://" + dir.string(), 5000}, "192.168.1.2"), "");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velmo::audit
