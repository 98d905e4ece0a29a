// The client address a request records: forwarding headers count only from a trusted proxy, and only
// when they hold an IP address.

#include <gtest/gtest.h>

#include "frame/request_util.hpp"

namespace velmo::frame {
namespace {

TEST(ClientIp, ForwardingHeadersNeedATrustedPeerAndAnAddress) {
    const struct {
        const char* name;
        bool trusted;
        std::vector<std::pair<std::string, std::string>> headers;
        const char* ip;
    } cases[] = {
        {"no headers", true, {}, "203.0.113.9"},
        {"forwarded by a trusted proxy", true, {{"X-Forwarded-For", "1.2.3.4"}}, "1.2.3.4"},
        {"forwarded list: the client first", true, {{"X-Forwarded-For", "1.2.3.4, 10.0.0.1"}}, "1.2.3.4"},
        {"forwarded IPv6", true, {{"X-Forwarded-For", "2001:db8::1"}}, "2001:db8::1"},
        {"untrusted peer names anyone", false, {{"X-Forwarded-For", "1.2.3.4"}}, "203.0.113.9"},
        {"markup is no address", true, {{"X-Forwarded-For", "1.2.3.4' <script>"}}, "203.0.113.9"},
        {"bad first header, good later one",
         true,
         {{"X-Forwarded-For", "unknown"}, {"X-Real-IP", "5.6.7.8"}},
         "5.6.7.8"},
        {"later header from an untrusted peer", false, {{"X-Real-IP", "5.6.7.8"}}, "203.0.113.9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Request r;
        r.remoteAddress = "203.0.113.9";
        r.fromTrustedProxy = c.trusted;
        r.headers = c.headers;
        EXPECT_EQ(getClientIp(r), c.ip);
    }
}

TEST(ClientIp, AddressesReadAsSuch) {
    // Square brackets are accepted when they enclose the whole IPv6 address.
    for (const char* yes : {"127.0.0.1", "::1", "[::1]", "fe80::1", "255.255.255.255"})
        EXPECT_TRUE(isIpAddress(yes)) << yes;
    // The whole text has to be the address: a trailing space, an unclosed bracket or an octet of
    // 256 is enough to refuse it.
    for (const char* no : {"", "1.2.3", "1.2.3.256", "localhost", "1.2.3.4 ", "[::1", "::1]x"})
        EXPECT_FALSE(isIpAddress(no)) << no;
}

}  // namespace
}  // namespace velmo::frame
