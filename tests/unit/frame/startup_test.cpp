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

// Builds the argument array the way main receives it: the program name first, then the arguments,
// so parse({"--help"}) passes a count of 2. The pointers lead into `args`, taken by value, which
// outlives the call to parseArgs.
boot::Options parse(std::vector<std::string> args) {
    std::vector<char*> argv;
    // An array and not a literal, because argv holds pointers to non-const char.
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
    // Both spellings of the option, with a space and with an equals sign, must give the same
    // result. value_or turns a missing file into an empty path, so a failure shows up as a
    // mismatch and not as an exception.
    EXPECT_EQ(parse({"--config", "a.toml"}).configFile.value_or("").string(), "a.toml");
    EXPECT_EQ(parse({"--config=b.toml"}).configFile.value_or("").string(), "b.toml");
    EXPECT_FALSE(parse({"--VELMO_DEBUG=0"}).help);  // the debug switch is an accepted option
    // Three kinds of refusal: an option without its value, an option that does not exist, and a
    // bare word that belongs to no option.
    EXPECT_THROW(parse({"--config"}), std::invalid_argument);
    EXPECT_THROW(parse({"--port=80"}), std::invalid_argument);
    EXPECT_THROW(parse({"config.toml"}), std::invalid_argument);

    // The usage text has to mention the options accepted above as well as the environment name
    // VELMO_TOKEN_KEY.
    std::string usage = boot::usageText();
    for (const char* part : {"--config FILE", "--help", "--version", "--VELMO_DEBUG=1", "VELMO_TOKEN_KEY"}) {
        EXPECT_NE(usage.find(part), std::string::npos) << part;
    }
}

TEST(LogLevel, KnownLevelsAndARefusalThatNamesThem) {
    using spdlog::level::level_enum;
    // Empty text means info, and warn and warning are the same level.
    const struct {
        const char* text;
        level_enum level;
    } known[] = {
        {"", level_enum::info},     {"trace", level_enum::trace},       {"debug", level_enum::debug},
        {"info", level_enum::info}, {"warn", level_enum::warn},         {"warning", level_enum::warn},
        {"error", level_enum::err}, {"critical", level_enum::critical}, {"off", level_enum::off}};
    for (const auto& c : known) EXPECT_EQ(parseLogLevel(c.text), c.level) << c.text;

    // Matching is exact: upper case and a leading space are refused. So is err, although spdlog's
    // own enumerator has that name; the accepted word is error.
    for (const char* bad : {"verbose", "INFO", "err", " info"}) {
        SCOPED_TRACE(bad);
        try {
            parseLogLevel(bad);
            // Reached only if no exception was thrown; without it a wrongly accepted level would
            // pass unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            // The message must list the valid levels and also repeat the rejected text, so that
            // whoever starts the server sees both.
            EXPECT_NE(std::string(e.what()).find(kLogLevels), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
    }
}

// Puts a different secret in each place a request can carry one: target, query, headers and body.
// A leak then shows which part the line was taken from.
TEST(RequestLogLine, HasItsFieldsAndNoSecret) {
    Request request;
    request.method = "POST";
    request.target = "/system/login?username=admin&password=Secret-Pw-1&token=tok-123";
    request.path = "/system/login";
    request.query = "username=admin&password=Secret-Pw-1&token=tok-123";
    request.headers = {{"Authorization", "Bearer tok-456"}, {"Cookie", "sid=cookie-789"}};
    request.body = R"({"password":"Secret-Pw-2"})";
    request.remoteAddress = "10.1.2.3";
    request.reply.status = 200;
    // The reply's envelope is read back from this request parameter. Its code of -1 appears in the
    // line as code=-1, while its msg stays out.
    request.setParam("apiReturnRes", Json{{"code", -1}, {"data", nullptr}, {"msg", "验证码输入错误"}});

    std::string line = requestLogLine(request, std::chrono::microseconds(2500));
    // 2500 microseconds are written as milliseconds with two decimals, 2.50ms.
    EXPECT_EQ(line, "POST /system/login 200 code=-1 2.50ms 10.1.2.3");
    // The question mark is in the list because it would show that the target, query included, was
    // logged in place of the path.
    for (const char* secret : {"Secret-Pw", "tok-", "cookie-789", "username", "admin", "?"}) {
        EXPECT_EQ(line.find(secret), std::string::npos) << secret;
    }

    // A reply that is not an envelope has no code; a path cannot forge a second line.
    Request file;
    // This request has neither the envelope parameter nor a remote address, so both fields become
    // a dash. The line break in the path becomes a question mark, which keeps the entry on one
    // line.
    file.method = "GET";
    file.path = "/pub_upload/a\nGET /forged 200";
    file.reply.status = 404;
    EXPECT_EQ(requestLogLine(file, std::chrono::milliseconds(1)),
              "GET /pub_upload/a?GET /forged 200 404 code=- 1.00ms -");
}

// Paths outside /system need no token, and /systemx/list counts as outside because the prefix must
// end at a segment. Inside, a final segment of login or logout is excused, even below another
// segment, but loginx is not. A trailing slash changes nothing: /system/logout/ stays free and
// /system/auth/menuList/ stays guarded.
TEST(TokenFreePaths, AreThoseTheTokenCheckExcuses) {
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

// A record with one field of each documented kind: text with rules, an integer, a list and an
// embedded record. The order in kFields is the order in which query parameters are expected below.
struct AddThingReq {
    std::string name;
    int64_t weigh = 0;
    std::vector<int64_t> ids;
    PageReq page;
    // In a rule text the part before the # holds the rules and the part after it their messages,
    // paired by position: the first message belongs to required, the second to length. The markers
    // :min and :max stand for the bounds, here 1 and 30.
    static constexpr auto kFields = std::make_tuple(
        field("name", &AddThingReq::name, "required|length:1,30#名称不能为空|名称长度为:min到:max位"),
        field("weigh", &AddThingReq::weigh, "integer"), field("ids", &AddThingReq::ids),
        embed(&AddThingReq::page));
};

// The signatures matter here, not the bodies. A record argument describes the parameters, a const
// Request alone means there are none to describe, and a mutable Request with no return value marks
// a raw handler whose parameters cannot be known.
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
    // A lambda that takes only a Request names no record, so `takes` supplies the one to describe.
    g.del(
        "/remove", [](Request&) {}, takes<IdsReq>());
    // Bound outside /system, so that a route free of the token by its prefix is described too.
    router.group("/").get("/open", [](Request&) {});

    // The base supplies texts for one bound route and for /gone, which no route binds; the first
    // must be merged and the second dropped.
    Json base = {{"swagger", "2.0"},
                 {"paths",
                  {{"/system/thing/add", {{"post", {{"summary", "添加"}, {"tags", {"物品"}}}}}},
                   {"/gone", {{"get", {{"summary", "unbound"}}}}}}}};
    // The path check goes in as a function, so the description and the server's excused paths
    // follow the same rule.
    Json doc = describeRoutes(base, router.routes(), boot::tokenFreePath);
    const Json& paths = doc["paths"];

    EXPECT_FALSE(paths.contains("/gone"));  // only bound routes are described
    // Five paths from the group and /open. An ASSERT, since the lookups below make no sense if
    // paths are missing.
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
    // Both messages joined by a semicolon, with the bounds filled in: ":min到:max位" has become
    // "1到30位".
    EXPECT_EQ(props["name"]["description"], "名称不能为空; 名称长度为1到30位");
    // Only the rules are published here; the text after the # is left out.
    EXPECT_EQ(props["name"]["x-rules"], "required|length:1,30");
    // The rules as schema keywords, each with the message the server answers when it is broken.
    EXPECT_EQ(props["name"]["minLength"], 1);
    EXPECT_EQ(props["name"]["maxLength"], 30);
    // Both required and length:1,30 ask for a minimum length of 1. The message kept for minLength
    // is the one of required, which a client would see first for an empty name.
    EXPECT_EQ(props["name"]["x-message"],
              (Json{{"minLength", "名称不能为空"}, {"maxLength", "名称长度为1到30位"}}));
    // The example holds just the required members, so weigh, ids and the page fields are missing
    // from it.
    EXPECT_EQ(body["schema"]["example"], (Json{{"name", "name"}}));
    // The last segment of the group, thing, followed by the route's add with a capital.
    EXPECT_EQ(add["operationId"], "thingAdd");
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
    // The record's own fields come first, then those of the embedded PageReq, because `embed`
    // stands last in kFields.
    EXPECT_EQ(names, (std::vector<std::string>{"name", "weigh", "ids", "beginTime", "endTime", "pageNum",
                                               "pageSize", "orderBy"}));
    EXPECT_EQ(list["parameters"][0]["required"], true);
    EXPECT_EQ(list["parameters"][0]["x-example"], "name");
    EXPECT_EQ(list["parameters"][1]["required"], false);

    // An empty list without the undescribed mark says the route takes no parameters, unlike the
    // raw handler checked below.
    EXPECT_TRUE(paths["/system/thing/info"]["get"]["parameters"].empty());
    EXPECT_FALSE(paths["/system/thing/info"]["get"].contains("x-parametersUndescribed"));
    // This name can only come from the record given to `takes`.
    EXPECT_EQ(paths["/system/thing/remove"]["delete"]["parameters"][0]["name"], "ids");

    // A raw handler reads its parameters itself; an ANY route is written as post; the sign-in needs no token.
    const Json& login = paths["/system/thing/login"]["post"];
    EXPECT_EQ(login["x-anyMethod"], true);
    EXPECT_EQ(login["x-parametersUndescribed"], true);
    // An empty list is not the same as a missing one: in Swagger it lifts the document-wide
    // requirement for this operation.
    EXPECT_EQ(login["security"], Json::array());
    EXPECT_EQ(paths["/open"]["get"]["security"], Json::array());

    EXPECT_EQ(doc["securityDefinitions"]["Bearer"]["in"], "header");
    EXPECT_EQ(doc["securityDefinitions"]["Bearer"]["name"], "Authorization");
    // The default for operations that set no security of their own, such as add above.
    EXPECT_EQ(doc["security"], Json::array({Json{{"Bearer", Json::array()}}}));
}

// Each rule becomes the JSON Schema keyword it means, with its message beside it, and the example of a
// required parameter is a value the server's own validation accepts.
TEST(RouteDescription, RulesBecomeSchemaKeywords) {
    // Optional text may be empty, since rules other than required skip an empty value. The schema
    // has to allow that too: in:a,b lists an extra empty string and a pattern starts with "^$|".
    // With required those additions vanish and minLength 1 appears. A required integer gets no
    // keyword, and required-if gets none because it depends on another parameter.
    const struct {
        const char* type;
        const char* rules;
        Json keywords;
    } cases[] = {
        {"string", "required#名称不能为空", {{"minLength", 1}}},
        {"string", "length:2,5", {{"minLength", 2}, {"maxLength", 5}}},
        {"string", "required|length:1,20", {{"minLength", 1}, {"maxLength", 20}}},
        {"integer", "min:1|max:9", {{"minimum", 1}, {"maximum", 9}}},
        {"integer", "required|in:0,1", {{"enum", {0, 1}}}},
        {"string", "required|in:a,b", {{"minLength", 1}, {"enum", {"a", "b"}}}},
        {"string", "in:a,b", {{"enum", {"a", "b", ""}}}},
        {"string", "required|phone", {{"minLength", 1}, {"pattern", std::string(rulePattern("phone"))}}},
        {"string",
         "required|password",
         {{"minLength", 1}, {"pattern", std::string(rulePattern("password"))}}},
        {"string", "email", {{"pattern", "^$|" + std::string(rulePattern("email"))}}},
        {"string", "integer", {{"pattern", "^$|^[+-]?[0-9]+$"}}},
        {"array", "required", {{"minItems", 1}}},
        {"integer", "required", Json::object()},
        {"integer", "required-if:menuType,1", Json::object()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.rules);
        // Only arrays have an item type; for the other types the argument stays empty.
        const ParamDoc doc =
            detail::paramDoc("field", c.type, c.type == std::string("array") ? "integer" : "", c.rules);
        EXPECT_EQ(doc.keywords, c.keywords);
        const auto rules = parseRules(c.rules);
        // An optional parameter must carry no example, so there is nothing to validate for it.
        if (!doc.required) {
            EXPECT_TRUE(doc.example.is_null());
            continue;
        }
        ASSERT_FALSE(doc.example.is_null());
        // Runs the example through the server's real validation; nullopt means that no rule
        // objected. A new rule therefore needs an example generator that satisfies it.
        EXPECT_EQ(validateValue(rules, "field", &doc.example, Params{}), std::nullopt) << doc.example.dump();
    }
    // Messages are filed under the keyword their rule became: required under minLength, phone
    // under pattern.
    const ParamDoc phone =
        detail::paramDoc("mobile", "string", "", "required|phone#手机号不能为空|手机号格式错误");
    EXPECT_EQ(phone.messages, (Json{{"minLength", "手机号不能为空"}, {"pattern", "手机号格式错误"}}));
}

// The OpenAPI 3.0 form of the same routes: bearer scheme, each reply one of its success envelope and
// the failure envelope, records listed once under their names, no schema named like the fetch API's Response.
TEST(RouteDescription, OpenApiFormDescribesRepliesAndToken) {
    Router router;
    ThingHandler h;
    auto g = router.group("/system/thing");
    // Used by two routes below, as a list item and as a nullable value, to show how one named
    // record is referenced in each position.
    const Json row = named("Thing", objectSchema({{"name", textSchema()}, {"weigh", integerSchema()}}));
    g.get("/list", h, &ThingHandler::list, returns(objectSchema({{"list", arrayOf(row)}})));
    g.get("/one", h, &ThingHandler::info, returns(nullable(row)));
    g.post("/add", h, &ThingHandler::add, returns(textSchema()));
    // GET and POST share this path, so a name made from group and path alone would be the same for
    // both. The expected ids start with the method instead.
    g.get("/addRole", h, &ThingHandler::info);
    g.post("/addRole", h, &ThingHandler::add);
    // The base brings its own Response definition, which the OpenAPI form must drop and the
    // Swagger form must keep.
    Json base = {{"swagger", "2.0"},
                 {"info", {{"description", "后台管理框架"}, {"version", "2.0"}}},
                 {"definitions", {{"Response", {{"type", "object"}}}}}};

    Json doc = describeRoutesOpenApi(base, router.routes(), boot::tokenFreePath);
    EXPECT_EQ(doc["openapi"], "3.0.3");
    EXPECT_EQ(doc["components"]["securitySchemes"]["Bearer"]["type"], "http");
    EXPECT_EQ(doc["components"]["securitySchemes"]["Bearer"]["scheme"], "bearer");
    // The base description does not contain these words, so the generator must have added them.
    EXPECT_NE(doc["info"]["description"].get<std::string>().find("HTTP 200"), std::string::npos);
    const Json& schemas = doc["components"]["schemas"];
    EXPECT_FALSE(schemas.contains("Response"));
    EXPECT_EQ(schemas["Thing"]["required"], Json::array({"name", "weigh"}));
    EXPECT_EQ(schemas["Envelope"]["properties"]["code"]["enum"], Json::array({0, -1, -401, -99}));

    const Json& list = doc["paths"]["/system/thing/list"]["get"];
    EXPECT_EQ(list["operationId"], "thingList");
    // Two alternatives: the first combines the shared envelope with this route's data, the second
    // is the failure envelope.
    const Json& oneOf = list["responses"]["200"]["content"]["application/json"]["schema"]["oneOf"];
    ASSERT_EQ(oneOf.size(), 2u);
    EXPECT_EQ(oneOf[0]["allOf"][0]["$ref"], "#/components/schemas/Envelope");
    const Json& success = oneOf[0]["allOf"][1];
    // The envelope allows four codes; the success branch narrows them to 0, which lets a client
    // tell the two alternatives apart.
    EXPECT_EQ(success["properties"]["code"]["enum"], Json::array({0}));
    EXPECT_EQ(success["properties"]["data"]["properties"]["list"]["items"]["$ref"],
              "#/components/schemas/Thing");
    EXPECT_EQ(oneOf[1]["$ref"], "#/components/schemas/Failure");
    const Json& one =
        doc["paths"]["/system/thing/one"]["get"]["responses"]["200"]["content"]["application/json"];
    EXPECT_EQ(one["schema"]["oneOf"][0]["allOf"][1]["properties"]["data"]["nullable"], true);
    EXPECT_EQ(doc["paths"]["/system/thing/addRole"]["get"]["operationId"], "getAddRole");
    EXPECT_EQ(doc["paths"]["/system/thing/addRole"]["post"]["operationId"], "postAddRole");
    const Json& body =
        doc["paths"]["/system/thing/add"]["post"]["requestBody"]["content"]["application/json"];
    EXPECT_EQ(body["schema"]["properties"]["name"]["maxLength"], 30);

    // Swagger 2.0 has no nullable: the same data is marked with x-nullable, and the old name stays.
    Json two = describeRoutes(base, router.routes(), boot::tokenFreePath);
    EXPECT_TRUE(two["definitions"].contains("Response"));
    EXPECT_TRUE(two["definitions"].contains("Thing"));
    const Json& data = two["paths"]["/system/thing/one"]["get"]["responses"]["200"]["schema"]["allOf"][1]
                          ["properties"]["data"];
    // Written out in place: Swagger 2.0 tools ignore x-nullable around a reference.
    EXPECT_EQ(data["x-nullable"], true);
    EXPECT_EQ(data["properties"]["name"]["type"], "string");
}

}  // namespace
}  // namespace velmo::frame
