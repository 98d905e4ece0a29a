// Static files below a root folder: served with their type, never from outside the root.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <thread>

#include "frame/http_server.hpp"
#include "frame/response.hpp"
#include "frame/router.hpp"
#include "support/test_server.hpp"

namespace velmo::frame {
namespace {

namespace fs = std::filesystem;
using test::HttpClient;
using test::TestServer;
using test::writeFile;

/// A temporary folder holding the root and, beside it, a file that must stay unreachable.
class StaticFilesHttpTest : public ::testing::Test {
  protected:
    StaticFilesHttpTest() {
        base_ = test::makeTempDir("velmo_static");
        root_ = base_ / "root";
        writeFile(root_ / "index.html", "<h1>hi</h1>");
        writeFile(root_ / "css" / "site.css", "body{}");
        writeFile(root_ / "data.bin", std::string("\x00\xff\x10", 3));
        writeFile(root_ / "upload" / "2024" / "a b.txt", "spaced");
        writeFile(root_ / "%2e%2e", "literal percent name");
        writeFile(root_ / ".env", "DB_PASS=secret");
        writeFile(root_ / ".git" / "config", "[core]");
        writeFile(root_ / "css" / ".hidden.css", "hidden{}");
        fs::create_directories(root_ / "empty");
        writeFile(base_ / "secret.txt", "outside the root");
        writeFile(base_ / "rootless" / "x.txt", "sibling folder sharing the prefix");
        fs::create_symlink(base_ / "secret.txt", root_ / "leak.txt");
        fs::create_directory_symlink(base_, root_ / "up");
        fs::create_symlink(root_ / "index.html", root_ / "alias.html");  // stays inside: allowed

        router_.setStaticRoot(root_);
        router_.hookBeforeServe(
            "/upload/*", [](Request& request) { request.reply.setHeader("Cache-Control", "no-store"); });
        router_.group("/").get("/routed.txt", [](Request& request) { susJson(request, "a route wins"); });
        server_ = std::make_unique<TestServer>(router_);
    }

    ~StaticFilesHttpTest() override {
        server_.reset();
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    fs::path base_, root_;
    Router router_;
    std::unique_ptr<TestServer> server_;
};

TEST_F(StaticFilesHttpTest, ServesFilesWithTheirContentType) {
    writeFile(root_ / "routed.txt", "file under a route");
    const struct {
        const char* target;
        const char* type;
        std::string body;
    } cases[] = {
        {"/index.html", "text/html; charset=utf-8", "<h1>hi</h1>"},
        {"/css/site.css?v=3", "text/css; charset=utf-8", "body{}"},
        {"/css//site.css", "text/css; charset=utf-8", "body{}"},
        {"/data.bin", "application/octet-stream", std::string("\x00\xff\x10", 3)},
        {"/upload/2024/a%20b.txt", "text/plain; charset=utf-8", "spaced"},
        {"/alias.html", "text/html; charset=utf-8", "<h1>hi</h1>"},
        {"/routed.txt", "application/json", R"({"code":0,"data":null,"msg":"a route wins"})"},
    };
    HttpClient client(server_->port());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        auto reply = client.request("GET", c.target);
        EXPECT_EQ(reply.status, 200u);
        EXPECT_EQ(reply.header("Content-Type").value_or(""), c.type);
        EXPECT_EQ(reply.body, c.body);
        EXPECT_EQ(reply.header("Cache-Control").has_value(),
                  std::string_view(c.target).starts_with("/upload/"));
    }
    EXPECT_EQ(client.connectionsOpened(), 1);
}

TEST_F(StaticFilesHttpTest, RefusesEverythingOutsideTheRootAndNonFiles) {
    const char* targets[] = {
        "/../secret.txt",
        "/%2e%2e/secret.txt",
        "/%2E%2E/secret.txt",
        "/.%2e/secret.txt",
        "/css/../../secret.txt",
        "/css/%2e%2e/%2e%2e/secret.txt",
        "/..%2fsecret.txt",
        "/css%2f..%2f..%2fsecret.txt",
        "/%2f..%2fsecret.txt",
        "/..%5csecret.txt",
        "/css%5c..%5c..%5csecret.txt",
        "/..\\secret.txt",
        "/../rootless/x.txt",
        "/../root/index.html",  // back into the root through "..": still refused
        "/leak.txt",            // a link inside the root that points outside
        "/up/secret.txt",       // a folder link that points outside
        "/index.html%00.txt",
        "/",
        "/css",
        "/css/",
        "/empty",
        "/missing.txt",
        "/css/missing.css",
        "/.env",  // names starting with "." are never served
        "/.git/config",
        "/css/.hidden.css",
        "/%2eenv",
        "/%252e%252e",  // would need a second decoding: never guessed, even where such a name exists
    };
    for (const char* target : targets) {
        SCOPED_TRACE(target);
        HttpClient client(server_->port());  // a refused request must not spoil the next connection
        auto reply = client.request("GET", target);
        EXPECT_EQ(reply.status, 404u);
        EXPECT_EQ(reply.body, "Not Found");
    }
    // Files are served to GET and HEAD only.
    HttpClient client(server_->port());
    for (const char* method : {"POST", "PUT", "DELETE"}) {
        EXPECT_EQ(client.request(method, "/index.html").status, 404u) << method;
    }
}

TEST_F(StaticFilesHttpTest, HeadAnswersAsGetWithoutTheBody) {
    HttpClient client(server_->port());
    auto head = client.request("HEAD", "/css/site.css");
    EXPECT_EQ(head.status, 200u);
    EXPECT_EQ(head.header("Content-Type").value_or(""), "text/css; charset=utf-8");
    EXPECT_EQ(head.header("Content-Length").value_or(""), "6");
    EXPECT_EQ(head.body, "");
    // The connection stays usable: no stray body bytes were sent.
    auto get = client.request("GET", "/css/site.css");
    EXPECT_EQ(get.body, "body{}");
    EXPECT_EQ(client.request("HEAD", "/.env").status, 404u);
    EXPECT_EQ(client.connectionsOpened(), 1);
}

/// A root whose files change while the server runs; the cache checks its entries again after
/// `revalidateAfter`, holds at most two entries and reads files of more than 16 bytes from disk.
class ChangingStaticFilesTest : public ::testing::Test {
  protected:
    void start(std::chrono::milliseconds revalidateAfter) {
        base_ = test::makeTempDir("velmo_static");
        root_ = base_ / "root";
        writeFile(root_ / "page.html", "first");
        writeFile(base_ / "secret.txt", "outside the root");
        StaticFileSettings settings;
        settings.revalidateAfter = revalidateAfter;
        settings.maxEntries = 2;
        settings.maxFileBytes = 16;
        router_.setStaticRoot(root_, settings);
        server_ = std::make_unique<TestServer>(router_);
    }

    ~ChangingStaticFilesTest() override {
        server_.reset();
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    /// Asks for `target` until the reply's body is `body` (a 404 counts as "Not Found"), at most 5 s.
    bool eventuallyServes(HttpClient& client, const char* target, std::string_view body) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        do {
            if (client.request("GET", target).body == body) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    fs::path base_, root_;
    Router router_;
    std::unique_ptr<TestServer> server_;
};

TEST_F(ChangingStaticFilesTest, EveryChangeIsServedOnceTheEntryIsCheckedAgain) {
    start(std::chrono::milliseconds(0));  // every request checks its entry
    HttpClient client(server_->port());
    EXPECT_EQ(client.request("GET", "/page.html").body, "first");
    // New content of another length, then of the same length with only the modification time telling.
    writeFile(root_ / "page.html", "second version");
    EXPECT_EQ(client.request("GET", "/page.html").body, "second version");
    const auto stamp = fs::last_write_time(root_ / "page.html");
    writeFile(root_ / "page.html", "SECOND VERSION");
    fs::last_write_time(root_ / "page.html", stamp + std::chrono::seconds(1));
    EXPECT_EQ(client.request("GET", "/page.html").body, "SECOND VERSION");
    // Grown past the size held in memory: read from disk, HEAD with the whole length.
    writeFile(root_ / "page.html", "a page of more than sixteen bytes");
    EXPECT_EQ(client.request("GET", "/page.html").body, "a page of more than sixteen bytes");
    EXPECT_EQ(client.request("HEAD", "/page.html").header("Content-Length").value_or(""), "33");
    // Removed: not found; a link put in its place that leads outside the root: still refused.
    fs::remove(root_ / "page.html");
    EXPECT_EQ(client.request("GET", "/page.html").status, 404u);
    fs::create_symlink(base_ / "secret.txt", root_ / "page.html");
    EXPECT_EQ(client.request("GET", "/page.html").status, 404u);
    // Back again, beside more files than the cache holds: each is served with its own content.
    fs::remove(root_ / "page.html");
    writeFile(root_ / "page.html", "third");
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) writeFile(root_ / name, name);
    for (int round = 0; round < 2; ++round) {
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            EXPECT_EQ(client.request("GET", std::string("/") + name).body, name);
        }
        EXPECT_EQ(client.request("GET", "/page.html").body, "third");
    }
}

TEST_F(ChangingStaticFilesTest, AFileOfManyPartsArrivesWholeAndTheConnectionGoesOn) {
    start(std::chrono::milliseconds(0));
    std::string big(300001, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    writeFile(root_ / "big.bin", big);
    HttpClient client(server_->port());
    auto reply = client.request("GET", "/big.bin");
    EXPECT_EQ(reply.header("Content-Length").value_or(""), "300001");
    EXPECT_TRUE(reply.body == big) << "body of " << reply.body.size() << " bytes differs";
    EXPECT_EQ(client.request("HEAD", "/big.bin").header("Content-Length").value_or(""), "300001");
    EXPECT_EQ(client.request("GET", "/page.html").body, "first");
    EXPECT_EQ(client.connectionsOpened(), 1);
}

TEST_F(ChangingStaticFilesTest, ACachedFileIsServedFreshAfterTheRevalidationInterval) {
    start(std::chrono::milliseconds(50));
    HttpClient client(server_->port());
    EXPECT_EQ(client.request("GET", "/page.html").body, "first");
    writeFile(root_ / "page.html", "changed");
    EXPECT_TRUE(eventuallyServes(client, "/page.html", "changed"));
    fs::remove(root_ / "page.html");
    EXPECT_TRUE(eventuallyServes(client, "/page.html", "Not Found"));
    // A path found missing is remembered as missing, but only until it is checked again.
    EXPECT_EQ(client.request("GET", "/new.html").status, 404u);
    writeFile(root_ / "new.html", "new");
    EXPECT_TRUE(eventuallyServes(client, "/new.html", "new"));
    // A hidden name is refused before any cache lookup.
    writeFile(root_ / ".env", "DB_PASS=secret");
    EXPECT_EQ(client.request("GET", "/.env").status, 404u);
}

// The application serves static files only from a root its settings name: without server.ServerRoot
// not even a file of the working directory is reachable.
TEST(StaticRootSettingTest, AbsentRootServesNoFiles) {
    ASSERT_TRUE(fs::exists("README.md"));  // the tests run in the source root
    EXPECT_TRUE(ServerSettings::fromConfig(Config{}).serverRoot.empty());
    TestServer server("");
    HttpClient client(server.port());
    for (const char* target : {"/README.md", "/public/index.html", "/db/schema.sql"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(client.request("GET", target).status, 404u);
    }

    TestServer rooted("[server]\nServerRoot = \"db\"\n");
    auto reply = HttpClient(rooted.port()).request("GET", "/schema.sql");
    EXPECT_EQ(reply.status, 200u);
    EXPECT_NE(reply.body.find("CREATE TABLE"), std::string::npos);
}

}  // namespace
}  // namespace velmo::frame
