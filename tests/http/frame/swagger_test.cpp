// The API description pages of a whole application.

#include <gtest/gtest.h>

#include "support/test_server.hpp"

namespace velmo::frame {
namespace {

using test::HttpClient;
using test::TestServer;

TEST(SwaggerHttpTest, DescriptionTakesHostFromTheRequest) {
    TestServer server("");
    HttpClient client(server.port());
    auto reply = client.request("GET", "/swagger/swagger.json", "", {{"Host", "admin.example.com:8200"}});
    ASSERT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.header("Content-Type").value_or(""), "application/json");
    Json doc = reply.json();
    EXPECT_EQ(doc["swagger"], "2.0");
    EXPECT_EQ(doc["info"]["description"], "后台管理框架");
    EXPECT_EQ(doc["info"]["version"], "2.0");
    EXPECT_EQ(doc["host"], "admin.example.com:8200");
    EXPECT_EQ(doc["basePath"], "/");
    EXPECT_TRUE(doc["paths"].is_object());

    // Another client on the same server gets its own host, not the first one's.
    auto other = client.request("GET", "/swagger/swagger.json", "", {{"Host", "10.0.0.5"}});
    EXPECT_EQ(other.json()["host"], "10.0.0.5");
}

TEST(SwaggerHttpTest, SettingsOverrideTitleHostAndBasePath) {
    TestServer server(R"(
[swagger]
Title = "控制台接口"
Host = "api.example.com"
BasePath = "/admin"
)");
    Json doc = HttpClient(server.port()).request("GET", "/swagger/swagger.json").json();
    EXPECT_EQ(doc["info"]["title"], "控制台接口");
    EXPECT_EQ(doc["info"]["description"], "后台管理框架");
    EXPECT_EQ(doc["host"], "api.example.com");
    EXPECT_EQ(doc["basePath"], "/admin");
}

TEST(SwaggerHttpTest, ServesThePageBelowTheFolder) {
    TestServer server("");
    HttpClient client(server.port());
    const struct {
        const char* target;
        unsigned status;
        const char* type;
    } cases[] = {
        {"/swagger/", 200, "text/html; charset=utf-8"},
        {"/swagger/index.html", 200, "text/html; charset=utf-8"},
        {"/swagger", 301, nullptr},
        {"/swagger/other.js", 404, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        auto reply = client.request("GET", c.target);
        EXPECT_EQ(reply.status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(reply.header("Content-Type").value_or(""), c.type);
            EXPECT_NE(reply.body.find("<title>"), std::string::npos);
        }
        if (c.status == 301) {
            EXPECT_EQ(reply.header("Location").value_or(""), "/swagger/");
        }
    }
}

TEST(SwaggerHttpTest, AsksForBasicAuthenticationWhenConfigured) {
    TestServer server(R"(
[swagger]
User = "doc"
Pass = "s3cret"
)");
    HttpClient client(server.port());
    const struct {
        const char* authorization;
        unsigned status;
    } cases[] = {
        {nullptr, 401},
        {"Basic ZG9jOndyb25n", 401},  // doc:wrong
        {"Bearer ZG9jOnMzY3JldA==", 401},
        {"Basic !!!", 401},
        {"Basic ZG9jOnMzY3JldA==", 200},  // doc:s3cret
        {"basic ZG9jOnMzY3JldA==", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.authorization ? c.authorization : "none");
        test::HeaderList headers;
        if (c.authorization) headers.emplace_back("Authorization", c.authorization);
        auto reply = client.request("GET", "/swagger/swagger.json", "", headers);
        EXPECT_EQ(reply.status, c.status);
        if (c.status == 401) {
            EXPECT_EQ(reply.header("WWW-Authenticate").value_or(""), "Basic realm=\"API\"");
            EXPECT_EQ(reply.body.find("paths"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace velmo::frame
