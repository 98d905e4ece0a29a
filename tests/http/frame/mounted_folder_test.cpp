// A folder mounted below a URL prefix (the browser console): its files with the mount's own headers,
// the prefix sent on to its index, and nothing outside the folder or beside the prefix.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "frame/response.hpp"
#include "frame/router.hpp"
#include "support/test_server.hpp"

namespace velmo::frame {
namespace {

namespace fs = std::filesystem;
using test::HttpClient;
using test::TestServer;
using test::writeFile;

// Builds a temporary folder tree, mounts part of it under /console with a policy header and
// requests files through a real server. The tree holds both files to serve and files that must
// stay hidden, and a static root and a route compete with the mount for similar paths. The tests
// compare status, body and headers to tell which of the three answered. kPolicy serves as the mark
// of the mount: its presence or absence shows whose reply it is.
constexpr const char* kPolicy = "default-src 'self'; script-src 'self'";

class MountedFolderTest : public ::testing::Test {
  protected:
    // The files and the router are complete before the server starts, so no request can meet a
    // half-built setup.
    MountedFolderTest() {
        base_ = test::makeTempDir("velmo_mount");
        writeFile(base_ / "web" / "index.html", "<main>console</main>");
        writeFile(base_ / "web" / "js" / "main.js", "export {};");
        writeFile(base_ / "web" / ".env", "secret");
        writeFile(base_ / "outside.txt", "outside the folder");
        writeFile(base_ / "root" / "console.txt", "a static file beside the mount");
        // The link lies inside the mounted folder but its target does not, so a check of the
        // requested path alone would let it through.
        fs::create_symlink(base_ / "outside.txt", base_ / "web" / "leak.txt");

        router_.setStaticRoot(base_ / "root");
        router_.mountFolder("/console", base_ / "web", {{"Content-Security-Policy", kPolicy}});
        // This route lies below the mount's prefix on purpose, to show which of the two wins.
        router_.group("/").post("/console/save", [](Request& request) { susJson(request, "routed"); });
        server_ = std::make_unique<TestServer>(router_);
    }
    ~MountedFolderTest() override {
        // The server stops before its files are removed. The error_code overload then keeps a
        // failed removal from throwing out of the destructor.
        server_.reset();
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    fs::path base_;
    Router router_;
    std::unique_ptr<TestServer> server_;
};

TEST_F(MountedFolderTest, FilesCarryTheMountsHeaders) {
    HttpClient client(server_->port());
    struct Case {
        const char* target;
        unsigned status;
        const char* body;
        const char* type;
    };
    // Hidden file, outward link and encoded "../" get the same 404 as a missing file, so the reply
    // does not reveal that they exist.
    for (const Case& c :
         {Case{"/console/", 200, "<main>console</main>", "text/html; charset=utf-8"},
          Case{"/console/index.html", 200, "<main>console</main>", "text/html; charset=utf-8"},
          Case{"/console/js/main.js", 200, "export {};", "application/javascript; charset=utf-8"},
          Case{"/console/missing.js", 404, "Not Found", "text/plain; charset=utf-8"},
          Case{"/console/.env", 404, "Not Found", "text/plain; charset=utf-8"},
          Case{"/console/leak.txt", 404, "Not Found", "text/plain; charset=utf-8"},
          Case{"/console/%2e%2e/outside.txt", 404, "Not Found", "text/plain; charset=utf-8"}}) {
        SCOPED_TRACE(c.target);
        auto reply = client.request("GET", c.target);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.body);
        EXPECT_EQ(reply.header("Content-Type").value_or(""), c.type);
        // The policy is expected on the mount's 404 replies too. For the encoded "../" target the
        // test leaves open whether the header is sent.
        if (std::string_view(c.target).find("%2e") == std::string_view::npos) {
            EXPECT_EQ(reply.header("Content-Security-Policy").value_or(""), kPolicy);
        }
    }
}

TEST_F(MountedFolderTest, ThePrefixIsSentOnAndOtherPathsAreNotTheMounts) {
    HttpClient client(server_->port());
    auto moved = client.request("GET", "/console");
    // The slash matters to a browser: from /console a relative js/main.js would resolve to
    // /js/main.js, from /console/ to /console/js/main.js.
    EXPECT_EQ(moved.status, 301u);
    EXPECT_EQ(moved.header("Location").value_or(""), "/console/");

    // A path that only starts with the prefix's letters is the static root's.
    auto beside = client.request("GET", "/console.txt");
    EXPECT_EQ(beside.status, 200u);
    EXPECT_EQ(beside.body, "a static file beside the mount");
    // Without the policy header, the reply is shown to come from the static root and not from the
    // mount.
    EXPECT_FALSE(beside.header("Content-Security-Policy").has_value());

    // Routes come first; other methods find no file.
    EXPECT_EQ(client.request("POST", "/console/save").status, 200u);
    // The file exists, yet a POST to it gives 404, not 405.
    EXPECT_EQ(client.request("POST", "/console/index.html").status, 404u);
}

}  // namespace
}  // namespace velmo::frame
