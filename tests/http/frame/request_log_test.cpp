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
#include "frame/response.hpp"
#include "support/test_server.hpp"

namespace velmo::frame {
namespace {

namespace fs = std::filesystem;
using test::HttpClient;
using test::TestServer;

// Runs servers that log into a temporary folder, sends them requests and reads the log file back
// to compare it with the replies the client saw. The tests poll the file through waitForLine() for
// the line of their last request, then search the text for the other lines. Plain text and JSON
// output are both covered, along with the request id that ties a reply to its log lines. The last
// two tests need no folder: they check that a bad logger setting makes the start throw.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    // A file that is missing or still empty inserts nothing here, so the result is an empty string
    // and waitForLine() simply tries again.
    text << in.rdbuf();
    return text.str();
}

class RequestLogHttpTest : public ::testing::Test {
  protected:
    RequestLogHttpTest() { dir_ = test::makeTempDir("velmo_log"); }
    ~RequestLogHttpTest() override {
        // Each test's TestServer is a local of the test body, so it is gone before the folder is
        // removed. The error_code keeps a failed removal from throwing.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    /// The log file's text once it holds `wanted`, waiting up to 10 s (the periodic flush writes it
    /// within about a second; nothing here forces a flush).
    std::string waitForLine(const std::string& file, std::string_view wanted) {
        std::string text;
        // 100 rounds of 100 ms make the 10 s. The last text read is returned even when `wanted`
        // never came, so that the caller's failed expectation can print it.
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
    // The code is taken from the reply instead of being fixed here: what matters is that the log
    // shows the same code the client got. The HTTP status is 200 even for a refusal.
    const int code = reply.json()["code"].get<int>();
    const int refused = client
                            .request("GET", "/system/auth/menuList?x=Query-Secret-5", "",
                                     {{"Authorization", "Bearer tok-header-6"}})
                            .json()["code"]
                            .get<int>();
    client.request("GET", "/no/such/path");

    // "code=-" stands for a reply without a code of its own. This is the last request sent, so
    // waiting for its line gives the earlier ones time to arrive as well.
    const std::string wanted = "GET /no/such/path 404 code=- ";
    std::string text = waitForLine(file, wanted);
    EXPECT_NE(text.find("POST /system/login 200 code=" + std::to_string(code) + " "), std::string::npos)
        << text;
    EXPECT_NE(text.find("GET /system/auth/menuList 200 code=" + std::to_string(refused) + " "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(wanted), std::string::npos) << text;
    EXPECT_NE(text.find("ms 127.0.0.1 req="), std::string::npos) << text;
    EXPECT_NE(text.find("[info]"), std::string::npos);
    // "Secret-" covers the marked values of both queries and the body, and "tok-" the tokens of
    // the query and the headers. "username=" is no secret, but finding it would mean that the
    // query string is logged.
    for (const char* secret : {"Secret-", "tok-", "username="}) {
        const auto at = text.find(secret);
        // On a failure this prints up to 400 bytes around the hit, starting 300 before it or at
        // the start of the text: a hit at 1000 prints from 700, one at 120 from 0.
        EXPECT_EQ(at, std::string::npos)
            << secret << " in: " << text.substr(at == std::string::npos ? 0 : (at > 300 ? at - 300 : 0), 400);
    }
}

/// The lines of `text` that contain `part`.
std::vector<std::string> linesWith(const std::string& text, std::string_view part) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find(part) != std::string::npos) out.push_back(line);
    }
    return out;
}

/// Binds GET /probe/log, which writes one line of its own on the worker that runs it.
void bindLoggingRoute(boot::Application& app) {
    app.router().group("/probe").get("/log", [](Request& request) {
        VLOG_INFO("probe handler ran for {}", request.path);
        // Plain text carries no code, which is why the tests below expect "code=-" in the text log
        // and null in the JSON log for this route.
        writeText(request.reply, 200, "logged");
    });
}

TEST_F(RequestLogHttpTest, TheRequestIdIsInTheReplyAndOnEveryLineOfTheRequest) {
    TestServer server("[logger]\npath = \"" + dir_.string() + "\"\nstdout = false\n", bindLoggingRoute);
    HttpClient client(server.port());
    auto given = client.request("GET", "/probe/log", "", {{"X-Request-Id", "trace-42.a:b"}});
    ASSERT_EQ(given.status, 200u);
    EXPECT_EQ(given.header("X-Request-Id").value_or(""), "trace-42.a:b");
    // An id that could forge log text is not taken over: the reply names the one the server made up.
    auto replaced = client.request("GET", "/probe/log", "", {{"X-Request-Id", "x req=forged"}});
    // A made-up id is 16 characters long, so the length alone shows that the 12 characters sent
    // were not used.
    const std::string made = replaced.header("X-Request-Id").value_or("");
    ASSERT_EQ(made.size(), 16u) << made;
    // Requests served on the network thread carry one too.
    const std::string notFound = client.request("GET", "/no/such/page").header("X-Request-Id").value_or("");
    ASSERT_FALSE(notFound.empty());

    const std::string text = waitForLine(currentLogFile(), "GET /no/such/page 404");
    for (const std::string& id : {std::string("trace-42.a:b"), made}) {
        const auto lines = linesWith(text, " req=" + id);
        // Exactly two lines per id: the handler's own, then the access line, written once the
        // reply's status is known. A third would mean that the id had leaked into another
        // request's lines.
        ASSERT_EQ(lines.size(), 2u) << id << "\n" << text;
        EXPECT_NE(lines[0].find("probe handler ran for /probe/log req=" + id), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find("GET /probe/log 200 code=- "), std::string::npos) << lines[1];
    }
    const auto notFoundLines = linesWith(text, "GET /no/such/page 404");
    ASSERT_EQ(notFoundLines.size(), 1u) << text;
    EXPECT_NE(notFoundLines[0].find(" req=" + notFound), std::string::npos) << notFoundLines[0];
    // Had the id been taken over, its " req=forged" would have looked like a field of the log
    // line.
    EXPECT_TRUE(linesWith(text, "forged").empty()) << text;
}

TEST_F(RequestLogHttpTest, JsonLinesParseAndCarryTheRequestFields) {
    TestServer server("[logger]\npath = \"" + dir_.string() + "\"\nstdout = false\nformat = \"json\"\n",
                      bindLoggingRoute);
    HttpClient client(server.port());
    ASSERT_EQ(client.request("GET", "/probe/log", "", {{"X-Request-Id", "json-7"}}).status, 200u);
    const int code = client.request("GET", "/system/auth/menuList").json()["code"].get<int>();

    const std::string text = waitForLine(currentLogFile(), "/system/auth/menuList");
    std::istringstream in(text);
    std::vector<Json> lines;
    for (std::string line; std::getline(in, line);) {
        // With exceptions turned off, a line that does not parse gives a discarded value, which is
        // not an object, so the assertion below can report the line itself.
        Json doc = Json::parse(line, nullptr, false);
        ASSERT_TRUE(doc.is_object()) << "not a JSON object: " << line;
        // These keys are required on every line, including those that belong to no request.
        for (const char* key : {"time", "level", "source", "request_id", "msg"}) {
            EXPECT_TRUE(doc.contains(key)) << key << " missing in " << line;
        }
        lines.push_back(std::move(doc));
    }
    auto find = [&](std::string_view path) -> Json {
        for (const auto& doc : lines) {
            // Lines that are not access lines may have no "path"; the empty default makes them
            // fail the comparison instead of throwing.
            if (doc.value("path", "") == path) return doc;
        }
        // ADD_FAILURE is used because the ASSERT macros return without a value, which a lambda
        // returning Json does not allow.
        ADD_FAILURE() << "no access line for " << path << " in\n" << text;
        return Json::object();
    };
    const Json probe = find("/probe/log");
    EXPECT_EQ(probe["request_id"], "json-7");
    EXPECT_EQ(probe["method"], "GET");
    // The route field holds the path of the group, not the full request path, which has its own
    // field.
    EXPECT_EQ(probe["route"], "/probe");
    EXPECT_EQ(probe["status"], 200);
    EXPECT_TRUE(probe["code"].is_null());
    EXPECT_TRUE(probe["duration_ms"].is_number());
    EXPECT_EQ(probe["client"], "127.0.0.1");
    EXPECT_EQ(probe["level"], "info");
    const Json menu = find("/system/auth/menuList");
    EXPECT_EQ(menu["route"], "/system/auth");
    EXPECT_EQ(menu["code"], code);
    // No id was sent with this request, so the server made one up, 16 characters as in the text
    // log.
    EXPECT_EQ(menu["request_id"].get<std::string>().size(), 16u);
    // The handler's line has no access fields to look it up by, so it is found by its message. The
    // flag makes the test fail if that line is absent, since the loop would then check nothing.
    bool handlerLine = false;
    for (const auto& doc : lines) {
        if (doc["msg"] == "probe handler ran for /probe/log") {
            handlerLine = true;
            EXPECT_EQ(doc["request_id"], "json-7");
        }
    }
    EXPECT_TRUE(handlerLine) << text;
}

TEST(LogFormatAtStart, UnknownFormatStopsStartUp) {
    try {
        // The constructor is expected to throw, so reaching the next line is the failure. An
        // exception of another type is not caught here and fails the test too.
        TestServer server("[logger]\nformat = \"xml\"\n");
        ADD_FAILURE() << "started with an unknown log format";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(kLogFormats), std::string::npos) << e.what();
    }
}

TEST(LogLevelAtStart, UnknownLevelStopsStartUpNamingTheLevels) {
    try {
        TestServer server("[logger]\nlevel = \"verbose\"\n");
        ADD_FAILURE() << "started with an unknown log level";
    } catch (const std::runtime_error& e) {
        // The message must name both the rejected value and the accepted ones, so that the setting
        // can be corrected from the message alone.
        EXPECT_NE(std::string(e.what()).find("verbose"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(kLogLevels), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace velmo::frame
