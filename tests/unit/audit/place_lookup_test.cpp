// The place lookup shared by the logs: one service request per address while its place lives, local
// addresses never asked, the cache bounded, misses asked side by side, a dead service skipped after a
// few failures, and nothing asked once the stop has begun.

#include "audit/place_lookup.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_http_server.hpp"
#include "support/stalled_server.hpp"

namespace velmo::audit {
namespace {

using test::CannedReply;
using test::FakeHttpServer;

std::vector<std::string> addresses(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i < to; ++i) out.push_back("203.0.113." + std::to_string(i));
    return out;
}

TEST(PlaceLookupTest, AnAddressIsAskedOncePerLifetimeAndLocalOnesNever) {
    FakeHttpServer service(R"({"code":0,"pro":"p","city":"c"})");
    PlaceLookup places({service.baseUrl(), 5000});
    auto first = places.lookup({"203.0.113.1", "203.0.113.1", "127.0.0.1", "203.0.113.2"});
    EXPECT_EQ(first.at("203.0.113.1"), "p c");
    EXPECT_EQ(first.at("127.0.0.1"), "内网IP");
    auto second = places.lookup({"203.0.113.2", "203.0.113.1"});
    EXPECT_EQ(second.at("203.0.113.2"), "p c");
    EXPECT_EQ(service.requestCount(), 2u);
    EXPECT_EQ(places.serviceLookups(), 2u);
}

TEST(PlaceLookupTest, TheCacheStaysWithinItsCapacity) {
    FakeHttpServer service(R"({"code":0,"pro":"p","city":"c"})");
    PlaceLookup places({service.baseUrl(), 5000}, 8);
    for (int round = 0; round < 5; ++round) places.lookup(addresses(round * 6, round * 6 + 6));
    EXPECT_LE(places.cached(), 8u);
}

TEST(PlaceLookupTest, MissesOfOneCallAreAskedSideBySide) {
    test::StalledServer stalled;  // every request runs into the timeout
    PlaceLookup places({"http://" + stalled.address(), 2000});
    const auto started = std::chrono::steady_clock::now();
    auto found = places.lookup(addresses(0, 3));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(found.at("203.0.113.0"), "");
    // One after another they would take three timeouts (6 s).
    EXPECT_LT(took, std::chrono::milliseconds(4500));
}

TEST(PlaceLookupTest, ADeadServiceIsSkippedAfterAFewFailures) {
    PlaceLookup places({"http://127.0.0.1:" + std::to_string(FakeHttpServer::closedPort()), 1000});
    for (int i = 0; i < PlaceLookup::kFailuresToSkip; ++i) places.lookup(addresses(i, i + 1));
    const size_t asked = places.serviceLookups();
    EXPECT_EQ(asked, static_cast<size_t>(PlaceLookup::kFailuresToSkip));
    auto found = places.lookup(addresses(10, 20));
    EXPECT_EQ(found.at("203.0.113.15"), "");
    EXPECT_EQ(places.serviceLookups(), asked) << "skipped while the pause lasts";
}

TEST(PlaceLookupTest, AfterCacheOnlyNothingIsAskedAndRequestsUnderWayEnd) {
    test::StalledServer stalled;
    PlaceLookup places({"http://" + stalled.address(), 60000});
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        places.cacheOnly();
    });
    const auto started = std::chrono::steady_clock::now();
    auto found = places.lookup(addresses(0, 2));
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(found.at("203.0.113.1"), "");
    const int accepted = stalled.accepted();
    EXPECT_EQ(places.lookup(addresses(5, 6)).at("203.0.113.5"), "");
    EXPECT_EQ(stalled.accepted(), accepted);
}

}  // namespace
}  // namespace velmo::audit
