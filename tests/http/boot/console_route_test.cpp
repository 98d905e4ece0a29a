// The application serves the browser console from web/ at /console/ without a token, with a policy
// that lets its pages run scripts of this origin only; an empty server.ConsoleRoot turns it off.

#include <gtest/gtest.h>

#include "support/test_server.hpp"

namespace velmo::boot {
namespace {

using test::HttpClient;
using test::TestServer;

TEST(ConsoleRouteTest, TheConsoleIsServedWithItsPolicy) {
    TestServer server("");
    HttpClient client(server.port());
    auto page = client.request("GET", "/console/");
    ASSERT_EQ(page.status, 200u);
    EXPECT_NE(page.body.find("<script type=\"module\" src=\"js/main.js\">"), std::string::npos);
    const std::string policy = page.header("Content-Security-Policy").value_or("");
    EXPECT_NE(policy.find("script-src 'self';"), std::string::npos) << policy;
    EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << policy;
    EXPECT_EQ(client.request("GET", "/console/js/main.js").status, 200u);

    TestServer without("[server]\nConsoleRoot = \"\"\n");
    EXPECT_EQ(HttpClient(without.port()).request("GET", "/console/").status, 404u);
}

}  // namespace
}  // namespace velmo::boot
