// The access log of a running application: one line per request, in the log file while the server
// runs, without any secret the request carried; and the log level check at start.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "frame/log.hpp"
#include "support/test_server.hpp"

namespace velmo::frame {
namespace {

namespace fs = std::filesystem;
using test::HttpClient;
using test::TestServer;

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class RequestLogHttpTest : public ::testing::Test {
  protected:
    RequestLogHttpTest() {
        std::string pattern = (fs::temp_directory_path() / "velmo_log_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
    }
    ~RequestLogHttpTest() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    /// The log file's text once it holds `wanted`, waiting up to 10 s (the periodic flush writes it
    /// within about a second; nothing here forces a flush).
    std::string waitForLine(const std::string& file, std::string_view wanted) {
        std::string text;
        for (int i = 0; i < 100; ++i) {
            text = readFile(file);
            if (text.find(wanted) != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return text;
    }

    fs::path dir_;
};

TEST_F(RequestLogHttpTest, OneLinePerRequestReachesTheFileWithoutSecrets) {
    TestServer server("[logger]\npath = \"" + dir_.string() + "\"\nstdout = false\n");
    const std::string file = currentLogFile();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(fs::path(file).parent_path().string(), dir_.string());

    HttpClient client(server.port());
    // A sign-in with its secrets in the query, a header and the body; refused for the missing captcha.
    auto reply =
        client.request("POST", "/system/login?username=admin&password=Query-Secret-1&token=tok-query-2",
                       R"({"password":"Body-Secret-3"})",
                       {{"Content-Type", "application/json"}, {"Authorization", "Bearer tok-header-4"}});
    ASSERT_EQ(reply.status, 200u);
    const int code = reply.json()["code"].get<int>();
    const int refused = client
                            .request("GET", "/system/auth/menuList?x=Query-Secret-5", "",
                                     {{"Authorization", "Bearer tok-header-6"}})
                            .json()["code"]
                            .get<int>();
    client.request("GET", "/no/such/path");

    const std::string wanted = "GET /no/such/path 404 code=- ";
    std::string text = waitForLine(file, wanted);
    EXPECT_NE(text.find("POST /system/login 200 code=" + std::to_string(code) + " "), std::string::npos)
        << text;
    EXPECT_NE(text.find("GET /system/auth/menuList 200 code=" + std::to_string(refused) + " "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(wanted), std::string::npos) << text;
    EXPECT_NE(text.find("ms 127.0.0.1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[info]"), std::string::npos);
    for (const char* secret : {"Secret-", "tok-", "username="}) {
        const auto at = text.find(secret);
        EXPECT_EQ(at, std::string::npos)
            << secret << " in: " << text.substr(at == std::string::npos ? 0 : (at > 300 ? at - 300 : 0), 400);
    }
}

TEST(LogLevelAtStart, UnknownLevelStopsStartUpNamingTheLevels) {
    try {
        TestServer server("[logger]\nlevel = \"verbose\"\n");
        ADD_FAILURE() << "started with an unknown log level";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("verbose"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(kLogLevels), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace velmo::frame
