// The server's command line, the log level check, the access-log line and the generated API description.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "boot/application.hpp"
#include "frame/log.hpp"
#include "frame/request_log.hpp"
#include "frame/router.hpp"
#include "frame/swagger.hpp"

namespace velmo::frame {
namespace {

// Checks the command line, the log level setting, the line logged for a request, the paths that
// need no token and the API description generated from the routes. The tests share no state. parse
// puts a program name in front of the given arguments and passes parseArgs pointers into its own
// strings, which live until the call returns. For the description, AddThingReq and ThingHandler
// are registered with a Router, whose routes describeRoutes merges with a base document of texts.
boot::Options parse(std::vector<std::string> args) {
    std::vector<char*> argv;
    static char name[] = "velmo";
    argv.push_back(name);
    for (auto& a : args) argv.push_back(a.data());
    return boot::parseArgs(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, HelpVersionConfigAndUnknownOptions) {
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"-h"}).help);
    EXPECT_TRUE(parse({"--version"}).version);
    EXPECT_FALSE(parse({}).help);
    // The file name may be the next argument or follow an equals sign. value_or turns an absent
    // option into an empty path, so a miss shows up as a failed comparison.
    EXPECT_EQ(parse({"--config", "a.toml"}).configFile.value_or("").string(), "a.toml");
    EXPECT_EQ(parse({"--config=b.toml"}).configFile.value_or("").string(), "b.toml");
    EXPECT_FALSE(parse({"--VELMO_DEBUG=0"}).help);  // the debug switch is an accepted option
    // A missing value, an unknown option and a bare word are all refused with an exception rather
    // than ignored.
    EXPECT_THROW(parse({"--config"}), std::invalid_argument);
    EXPECT_THROW(parse({"--port=80"}), std::invalid_argument);
    EXPECT_THROW(parse({"config.toml"}), std::invalid_argument);

    std::string usage = boot::usageText();
    for (const char* part : {"--config FILE", "--help", "--version", "--VELMO_DEBUG=1", "VELMO_TOKEN_KEY"}) {
        EXPECT_NE(usage.find(part), std::string::npos) << part;
    }
}

TEST(LogLevel, KnownLevelsAndARefusalThatNamesThem) {
    using spdlog::level::level_enum;
    // The empty text, as an unset configuration key gives, means info; warn and warning are the
    // same level.
    const struct {
        const char* text;
        level_enum level;
    } known[] = {
        {"", level_enum::info},     {"trace", level_enum::trace},       {"debug", level_enum::debug},
        {"info", level_enum::info}, {"warn", level_enum::warn},         {"warning", level_enum::warn},
        {"error", level_enum::err}, {"critical", level_enum::critical}, {"off", level_enum::off}};
    for (const auto& c : known) EXPECT_EQ(parseLogLevel(c.text), c.level) << c.text;

    // Matching is exact: capitals and a leading space are refused, and so is err, although it is
    // the enumerator's name.
    for (const char* bad : {"verbose", "INFO", "err", " info"}) {
        SCOPED_TRACE(bad);
        try {
            parseLogLevel(bad);
            // Unlike FAIL, this does not leave the test, so the remaining texts are still tried.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(kLogLevels), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
    }
}

TEST(RequestLogLine, HasItsFieldsAndNoSecret) {
    Request request;
    request.method = "POST";
    // Secrets are planted in each part that could leak into the line: target, query, headers and
    // body.
    request.target = "/system/login?username=admin&password=Secret-Pw-1&token=tok-123";
    request.path = "/system/login";
    request.query = "username=admin&password=Secret-Pw-1&token=tok-123";
    request.headers = {{"Authorization", "Bearer tok-456"}, {"Cookie", "sid=cookie-789"}};
    request.body = R"({"password":"Secret-Pw-2"})";
    request.remoteAddress = "10.1.2.3";
    request.reply.status = 200;
    // The code in the log line is taken from this parameter, so -1 appears there beside the HTTP
    // status 200.
    request.setParam("apiReturnRes", Json{{"code", -1}, {"data", nullptr}, {"msg", "验证码输入错误"}});

    std::string line = requestLogLine(request, std::chrono::microseconds(2500));
    EXPECT_EQ(line, "POST /system/login 200 code=-1 2.50ms 10.1.2.3");
    // "Secret-Pw" covers both passwords and "tok-" both tokens; "?" shows that the query is left
    // out as a whole.
    for (const char* secret : {"Secret-Pw", "tok-", "cookie-789", "username", "admin", "?"}) {
        EXPECT_EQ(line.find(secret), std::string::npos) << secret;
    }

    // A reply that is not an envelope has no code; a path cannot forge a second line.
    Request file;
    file.method = "GET";
    file.path = "/pub_upload/a\nGET /forged 200";
    file.reply.status = 404;
    // The line break in the path is written as ?, while the missing code and the unset remote
    // address are each written as -.
    EXPECT_EQ(requestLogLine(file, std::chrono::milliseconds(1)),
              "GET /pub_upload/a?GET /forged 200 404 code=- 1.00ms -");
}

TEST(TokenFreePaths, AreThoseTheTokenCheckExcuses) {
    // In these cases a token is needed at /system and below it, compared by whole segments, so
    // /systemx/list lies outside. Below /system, a last segment of login or logout is excused,
    // with or without a trailing slash, but loginx is not.
    const struct {
        const char* path;
        bool free;
    } cases[] = {
        {"/captcha/get", true},
        {"/system/login", true},
        {"/system/logout/", true},
        {"/system/demoGenClass/login", true},
        {"/system/auth/menuList", false},
        {"/system/auth/menuList/", false},
        {"/system", false},
        {"/systemx/list", true},
        {"/system/loginx", false},
    };
    for (const auto& c : cases) EXPECT_EQ(boot::tokenFreePath(c.path), c.free) << c.path;
}

// In a rule text the rules stand before the #, separated by |, and their messages follow it in the
// same order.
struct AddThingReq {
    std::string name;
    int64_t weigh = 0;
    std::vector<int64_t> ids;
    PageReq page;
    static constexpr auto kFields = std::make_tuple(
        field("name", &AddThingReq::name, "required|length:1,30#名称不能为空|名称长度为:min到:max位"),
        field("weigh", &AddThingReq::weigh, "integer"), field("ids", &AddThingReq::ids),
        embed(&AddThingReq::page));
};

// The signatures matter here, not the bodies. A record argument supplies the described parameters,
// a const Request& alone means there are none, and a mutable Request& marks the route as
// undescribed.
struct ThingHandler {
    Json add(const AddThingReq&) const { return nullptr; }
    Json list(const AddThingReq&, const Request&) const { return nullptr; }
    Json info(const Request&) const { return nullptr; }
    void raw(Request&) const {}
};

TEST(RouteDescription, TakesParametersFromTheBoundRecords) {
    Router router;
    ThingHandler h;
    auto g = router.group("/system/thing");
    g.post("/add", h, &ThingHandler::add);
    g.get("/list", h, &ThingHandler::list);
    g.get("/info", h, &ThingHandler::info);
    g.any("/login", h, &ThingHandler::raw);
    // A lambda that takes only a Request names no record, so takes<IdsReq>() states which one
    // describes its parameters.
    g.del(
        "/remove", [](Request&) {}, takes<IdsReq>());
    // The group prefix "/" and "/open" must join to "/open", without a doubled slash.
    router.group("/").get("/open", [](Request&) {});

    Json base = {{"swagger", "2.0"},
                 {"paths",
                  {{"/system/thing/add", {{"post", {{"summary", "添加"}, {"tags", {"物品"}}}}}},
                   {"/gone", {{"get", {{"summary", "unbound"}}}}}}}};
    // The path check is passed in as a function; it decides which operations get an empty security
    // list.
    Json doc = describeRoutes(base, router.routes(), boot::tokenFreePath);
    const Json& paths = doc["paths"];

    EXPECT_FALSE(paths.contains("/gone"));  // only bound routes are described
    // Five routes under /system/thing plus /open.
    ASSERT_EQ(paths.size(), 6u);

    // A POST takes one JSON body; the base keeps its texts.
    const Json& add = paths["/system/thing/add"]["post"];
    EXPECT_EQ(add["summary"], "添加");
    EXPECT_EQ(add["tags"], Json::array({"物品"}));
    ASSERT_EQ(add["parameters"].size(), 1u);
    const Json& body = add["parameters"][0];
    EXPECT_EQ(body["in"], "body");
    EXPECT_EQ(body["schema"]["required"], Json::array({"name"}));
    const Json& props = body["schema"]["properties"];
    EXPECT_EQ(props["name"]["type"], "string");
    // Messages are joined with "; " and keep their :min and :max placeholders, while x-rules holds
    // only the part before the #.
    EXPECT_EQ(props["name"]["description"], "名称不能为空; 名称长度为:min到:max位");
    EXPECT_EQ(props["name"]["x-rules"], "required|length:1,30");
    EXPECT_EQ(props["weigh"]["type"], "integer");
    EXPECT_EQ(props["ids"]["type"], "array");
    EXPECT_EQ(props["ids"]["items"]["type"], "integer");
    EXPECT_TRUE(props.contains("pageNum"));  // embedded records in place
    EXPECT_FALSE(add.contains("security"));  // the document's Bearer requirement applies

    // A GET takes query parameters, in the record's order.
    const Json& list = paths["/system/thing/list"]["get"];
    std::vector<std::string> names;
    for (const auto& p : list["parameters"]) {
        EXPECT_EQ(p["in"], "query");
        names.push_back(p["name"].get<std::string>());
    }
    // beginTime to orderBy come from the embedded PageReq, at the place where embed stands in
    // kFields.
    EXPECT_EQ(names, (std::vector<std::string>{"name", "weigh", "ids", "beginTime", "endTime", "pageNum",
                                               "pageSize", "orderBy"}));
    EXPECT_EQ(list["parameters"][0]["required"], true);
    EXPECT_EQ(list["parameters"][1]["required"], false);

    EXPECT_TRUE(paths["/system/thing/info"]["get"]["parameters"].empty());
    EXPECT_FALSE(paths["/system/thing/info"]["get"].contains("x-parametersUndescribed"));
    EXPECT_EQ(paths["/system/thing/remove"]["delete"]["parameters"][0]["name"], "ids");

    // A raw handler reads its parameters itself; an ANY route is written as post; the sign-in needs no token.
    const Json& login = paths["/system/thing/login"]["post"];
    EXPECT_EQ(login["x-anyMethod"], true);
    EXPECT_EQ(login["x-parametersUndescribed"], true);
    // In Swagger an empty list lifts the document-wide requirement, whereas a missing one, as on
    // /add, inherits it. /open gets the same because it lies outside /system.
    EXPECT_EQ(login["security"], Json::array());
    EXPECT_EQ(paths["/open"]["get"]["security"], Json::array());

    EXPECT_EQ(doc["securityDefinitions"]["Bearer"]["in"], "header");
    EXPECT_EQ(doc["securityDefinitions"]["Bearer"]["name"], "Authorization");
    EXPECT_EQ(doc["security"], Json::array({Json{{"Bearer", Json::array()}}}));
}

}  // namespace
}  // namespace velmo::frame
