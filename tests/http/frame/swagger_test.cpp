// The API description pages of a whole application.

#include <gtest/gtest.h>

#include <cctype>

#include "frame/router.hpp"
#include "support/test_server.hpp"

namespace velmo::frame {
namespace {

using test::HttpClient;
using test::TestServer;

// Starts a whole application per test, with settings passed as configuration text, and reads the
// API description it serves under /swagger/. The early tests check how the request and the
// settings shape the host, title, base path, page and sign-in prompt. The later ones walk the JSON
// itself, comparing its operations with the router's table and with how the server really answers,
// then checking both description formats. Each test needs its own server because the settings are
// fixed when it is constructed.
TEST(SwaggerHttpTest, DescriptionTakesHostFromTheRequest) {
    TestServer server("");
    HttpClient client(server.port());
    // The Host header is set by hand to a name and port the server does not listen on, so the
    // value in the document can only have come from the request.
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

// The description is not set here, so its default must survive beside the three overridden values.
// The configured host also replaces the one taken from the request.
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
    // The type is read only for status 200, so the null pointers in the other rows are never
    // compared.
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
        // Without the trailing slash, a browser would resolve relative links against / and not
        // /swagger/, which is why the folder name redirects.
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
    // The scheme name is matched without regard to case, but it must be Basic: the right
    // credentials under Bearer are refused. Text that is not valid base64 gives 401 like a wrong
    // password, not a server error.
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
            // A refusal must not carry any of the description along with it.
            EXPECT_EQ(reply.body.find("paths"), std::string::npos);
        }
    }
}

// The description served is the route table: every bound route once with its method, nothing else,
// and the token requirement it documents is the one the server applies.
TEST(SwaggerHttpTest, DescriptionAndRouteTableAgree) {
    TestServer server("");
    HttpClient client(server.port());
    Json doc = client.request("GET", "/swagger/swagger.json").json();
    const Json& paths = doc["paths"];
    const auto routes = server.application()->router().routes();
    ASSERT_FALSE(routes.empty());

    // Each path maps methods to operations, so the sizes are summed. Equal totals, together with
    // the lookup of each route below, rule out a documented operation without a route, as long as
    // no two routes share both path and method.
    size_t operations = 0;
    for (const auto& [path, ops] : paths.items()) operations += ops.size();
    EXPECT_EQ(operations, routes.size());

    for (const auto& route : routes) {
        SCOPED_TRACE(std::string(methodName(route.method)) + " " + route.path);
        // A route open to any method is documented once, as post, and is requested as POST below.
        // Method keys in the description are lowercase.
        std::string method(route.method == Method::Any ? "post" : methodName(route.method));
        // The cast to unsigned char matters because tolower is undefined for negative values.
        for (auto& c : method) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // These must be fatal checks: paths is const, and looking up a missing key in a const JSON
        // object is undefined.
        ASSERT_TRUE(paths.contains(route.path));
        ASSERT_TRUE(paths[route.path].contains(method));
        const Json& op = paths[route.path][method];

        // Without a token, a route documented as token-free is answered, every other one refused.
        const bool tokenFree = op.contains("security") && op["security"].empty();
        // An empty security list on an operation lifts the token requirement, while an absent one
        // inherits the document's general rule. The request sends no token and no parameters, so a
        // token-free route may still answer with some other failure.
        auto reply = client.request(
            route.method == Method::Any ? "POST" : std::string(methodName(route.method)), route.path);
        ASSERT_EQ(reply.status, 200u);
        Json envelope = reply.json();
        // Message and code must both match, so a validation failure on a token-free route is not
        // mistaken for a token refusal.
        const bool refusedByTokenCheck =
            envelope["msg"] == "用户信息验证失败" && (envelope["code"] == -401 || envelope["code"] == -99);
        // This fails both ways: for a route documented as free that demands a token, and for one
        // documented as protected that answers without.
        EXPECT_EQ(refusedByTokenCheck, !tokenFree) << envelope.dump();
    }
    // A route missing from both the table and the description would pass the loop above unnoticed,
    // so these are named outright.
    for (const char* free : {"/captcha/get", "/system/login", "/system/logout"}) {
        EXPECT_TRUE(paths.contains(free)) << free;
    }
    EXPECT_EQ(doc["securityDefinitions"]["Bearer"]["name"], "Authorization");
    // The sign-in binds its record itself and names it for the description.
    const Json& signIn = paths["/system/login"]["post"];
    EXPECT_FALSE(signIn.contains("x-parametersUndescribed"));
    EXPECT_EQ(signIn["parameters"][0]["schema"]["required"],
              Json::array({"username", "password", "verifyCode"}));

    // A typed route shows its record: source, type, required flag and validation message.
    const Json& add = paths["/system/config/dict/type/add"]["post"]["parameters"][0];
    EXPECT_EQ(add["in"], "body");
    EXPECT_EQ(add["schema"]["required"], Json::array({"dictName", "dictType", "status"}));
    EXPECT_EQ(add["schema"]["properties"]["dictName"]["description"], "字典名称不能为空");
    EXPECT_EQ(add["schema"]["properties"]["status"]["type"], "integer");
    // On a GET route the record's fields become separate query parameters, where the POST route
    // above has a single body object.
    const Json& list = paths["/system/config/dict/type/list"]["get"]["parameters"];
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0]["name"], "dictName");
    EXPECT_EQ(list[0]["in"], "query");
}

// Both descriptions are readable by browser tools on another origin, the OpenAPI form names where to send
// requests, and every route describes its parameters and its reply.
TEST(SwaggerHttpTest, BothFormsAreServedAcrossOrigins) {
    TestServer server("");
    HttpClient client(server.port());
    for (const char* target : {"/swagger/swagger.json", "/swagger/openapi.json"}) {
        SCOPED_TRACE(target);
        auto reply = client.request("GET", target, "", {{"Origin", "http://tools.example.com"}});
        ASSERT_EQ(reply.status, 200u);
        EXPECT_EQ(reply.header("Access-Control-Allow-Origin").value_or(""), "http://tools.example.com");
        Json doc = reply.json();
        for (const auto& [path, item] : doc["paths"].items()) {
            for (const auto& [method, op] : item.items()) {
                SCOPED_TRACE(method + " " + path);
                EXPECT_FALSE(op.contains("x-parametersUndescribed"));
                EXPECT_TRUE(op.contains("operationId"));
                const Json& ok = op["responses"]["200"];
                // Swagger 2.0 puts the schema directly in the response, while OpenAPI 3 nests it
                // under the media type, so the lookup follows whichever form is present.
                const Json& schema =
                    ok.contains("schema") ? ok["schema"] : ok["content"]["application/json"]["schema"];
                EXPECT_FALSE(schema.contains("$ref")) << "the reply's data is not described";
            }
        }
    }
    // A browser checks the allowed origin on the preflight as well as on the reply itself, so both
    // have to carry the header.
    auto preflight =
        client.request("OPTIONS", "/swagger/openapi.json", "", {{"Origin", "http://tools.example.com"}});
    EXPECT_EQ(preflight.status, 200u);
    EXPECT_EQ(preflight.header("Access-Control-Allow-Origin").value_or(""), "http://tools.example.com");

    Json openApi = client.request("GET", "/swagger/openapi.json").json();
    // A relative server address is resolved against the place the document was loaded from, so
    // this form needs no host of its own.
    EXPECT_EQ(openApi["servers"], Json::array({Json{{"url", "/"}}}));
    EXPECT_EQ(openApi["components"]["securitySchemes"]["Bearer"]["scheme"], "bearer");
    EXPECT_EQ(openApi["paths"]["/system/auth/userList"]["get"]["operationId"], "userList");
    const Json& dictData = openApi["paths"]["/system/config/dict/data/GetDictData"]["get"]["parameters"][0];
    EXPECT_EQ(dictData["name"], "dictType");
    EXPECT_EQ(dictData["required"], true);
    EXPECT_TRUE(dictData.contains("example"));
    // The brackets are part of the form field's name, and the binary format marks it as a file,
    // not text.
    const Json& upload = openApi["paths"]["/system/upload/upImgs"]["post"]["requestBody"]["content"];
    EXPECT_EQ(upload["multipart/form-data"]["schema"]["properties"]["file[]"]["format"], "binary");
}

}  // namespace
}  // namespace velmo::frame
