/*
 * Checks getLocalIp() against the real host, so either address family is accepted, and the test
 * skips when no address is found, though the error must be empty even then.
 */
#include "monitor/local_address.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace velmo::monitor {
namespace {

TEST(GetLocalIpTest, GivesAGlobalUnicastAddressOrNothing) {
    auto [address, error] = getLocalIp();
    EXPECT_EQ(error, "");
    if (address.empty()) GTEST_SKIP() << "host has no global unicast address";
    in_addr v4{};
    in6_addr v6{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        EXPECT_NE(address.rfind("127.", 0), 0u) << address;
        EXPECT_NE(address.rfind("169.254.", 0), 0u) << address;
        EXPECT_NE(address, "0.0.0.0");
    } else {
        ASSERT_EQ(::inet_pton(AF_INET6, address.c_str(), &v6), 1) << address;
        EXPECT_FALSE(IN6_IS_ADDR_LOOPBACK(&v6) || IN6_IS_ADDR_LINKLOCAL(&v6) || IN6_IS_ADDR_MULTICAST(&v6) ||
                     IN6_IS_ADDR_UNSPECIFIED(&v6))
            << address;
    }
}

}  // namespace
}  // namespace velmo::monitor
