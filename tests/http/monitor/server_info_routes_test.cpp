// The monitor page through the server: one success envelope with the host's figures.

#include <gtest/gtest.h>

#include "support/app_fixture.hpp"

namespace velmo::monitor {
namespace {

// Asks a started application for the host's figures with a token, then once without.
class ServerInfoRoutesTest : public test::AppFixture {};

TEST_F(ServerInfoRoutesTest, AnswersTheFiguresInTheEnvelope) {
    startApp();
    const std::string token = signIn();
    Json reply = call("GET", "/system/monitor/server/info", token);
    ASSERT_EQ(reply["code"], 0) << reply.dump();
    EXPECT_EQ(reply["msg"], "success");
    const Json& d = reply["data"];
    // Used and free must add up to the total exactly, so the three figures have to belong to one
    // reading.
    EXPECT_EQ(d["memUsed"].get<uint64_t>() + d["memFree"].get<uint64_t>(), d["memTotal"].get<uint64_t>());
    EXPECT_GE(d["cpuUsed"].get<double>(), 0.0);
    EXPECT_LE(d["cpuUsed"].get<double>(), 100.0);
    EXPECT_TRUE(d["diskList"].is_array());
    // Both members stay in the reply with a constant 0.
    EXPECT_EQ(d["goTotal"], 0);
    EXPECT_EQ(d["goFree"], 0);
    EXPECT_EQ(call("GET", "/system/monitor/server/info", "")["code"], -401) << "behind the token check";
}

}  // namespace
}  // namespace velmo::monitor
