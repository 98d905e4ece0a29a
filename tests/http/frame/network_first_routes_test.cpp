// Every route of the server that is tried on the network thread first runs a second time when it would
// wait, so it must answer the same when it runs twice: each is called twice, first with a cold cache (the
// run waits for the database and starts again on a worker), then warm, and the replies are compared.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "boot/application.hpp"
#include "frame/router.hpp"
#include "support/app_fixture.hpp"

namespace velmo::frame {
namespace {

/// The query each network-first route is called with; a route marked later needs its line here.
const std::map<std::string, std::string> kQueries = {
    {"/system/config/dict/data/GetDictData", "?dictType=sys_user_sex&defaultValue=1"},
};

class NetworkFirstRoutesTest : public test::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        if (HasFatalFailure()) return;
        startApp();
        admin_ = signIn();
    }
    std::string admin_;
};

TEST_F(NetworkFirstRoutesTest, EveryMarkedRouteAnswersTheSameTwice) {
    int marked = 0;
    for (const RouteInfo& route : app().router().routes()) {
        if (!route.networkFirst) continue;
        SCOPED_TRACE(route.path);
        ++marked;
        ASSERT_EQ(route.method, Method::Get) << "only reads are marked";
        const auto query = kQueries.find(route.path);
        ASSERT_NE(query, kQueries.end()) << "a marked route without a query of this test";
        const Json cold = call("GET", route.path + query->second, admin_);
        const Json warm = call("GET", route.path + query->second, admin_);
        EXPECT_EQ(cold["code"], 0) << cold.dump();
        EXPECT_EQ(warm, cold);
    }
    EXPECT_EQ(marked, static_cast<int>(kQueries.size())) << "a query line of a route no longer marked";
}

}  // namespace
}  // namespace velmo::frame
