// Request parameters and records as handlers read them from real HTTP bodies.

#include <gtest/gtest.h>

#include "frame/record.hpp"
#include "frame/response.hpp"
#include "frame/router.hpp"
#include "support/test_server.hpp"

namespace velmo::frame {
namespace {

using test::HeaderList;
using test::HttpClient;
using test::TestServer;

// Posts real HTTP requests to a small router on a test server and checks what its handlers read
// from the query, form, JSON and multipart data. The fixture registers the routes, starts the
// server and connects a client, and the tests send their cases through one helper that returns the
// reply as JSON. Two handlers bind records and echo them, and a third echoes the raw parameters
// and files. Results are judged by the reply envelope, where code 0 carries data and code -1
// carries a message and null data.
constexpr const char* kBadBody = "请求参数格式错误";
constexpr const char* kForm = "application/x-www-form-urlencoded";
constexpr const char* kJson = "application/json";
constexpr const char* kBoundary = "----velmoBoundary7MA4YWxk";

// The order of kFields decides which message a caller sees when several fields fail, so moving an
// entry changes the expected replies.
struct ItemReq {
    std::string name;
    int64_t sort = 0;
    std::string email;

    // The text before # lists rules separated by |, and the texts after it are their messages in
    // the same order. Placeholders take the rule's own arguments: for a one-character name,
    // length:2,10 turns the second message into 名称长度为2到10位.
    static constexpr auto kFields = std::make_tuple(
        field("name", &ItemReq::name, "required|length:2,10#名称不能为空|名称长度为:min到:max位"),
        field("sort", &ItemReq::sort, "integer|min:0#排序必须为整数|排序不能小于:min"),
        field("email", &ItemReq::email, "email#邮箱格式不正确"));
};

// With no rules attached, an absent list is no error: it arrives as an empty vector, as the tags
// do for /list?ids[]=5.
struct ListReq {
    std::vector<int64_t> ids;
    std::vector<std::string> tags;

    static constexpr auto kFields =
        std::make_tuple(field("ids", &ListReq::ids), field("tags", &ListReq::tags));
};

// Echoing the bound record shows the values after merging and conversion. There is no failure
// branch here: for a failing rule the tests expect a -1 envelope with null data in place of this
// echo.
void answerItem(Request& request) {
    auto req = bindRecord<ItemReq>(request);
    susJson(request, "ok", Json{{"name", req.name}, {"sort", req.sort}, {"email", req.email}});
}

class RequestRecordHttpTest : public ::testing::Test {
  protected:
    // Routes go into the router before the server is built from it, and the client comes last
    // because it needs the server's port.
    RequestRecordHttpTest() {
        auto root = router_.group("/");
        root.post("/item", answerItem);
        root.get("/item", answerItem);
        // The server's own values win over anything the client sends under the same name.
        router_
            .group("/trusted", {[](Request& request, Chain& chain) {
                       // The value is set before chain.next() hands over to answerItem, so it is
                       // already in place when the record is bound.
                       request.setParam("name", "服务器值");
                       chain.next();
                   }})
            .post("/item", answerItem);
        root.post("/list", [](Request& request) {
            auto req = bindRecord<ListReq>(request);
            susJson(request, "ok", Json{{"ids", req.ids}, {"tags", req.tags}});
        });
        // Nothing is bound here, so a test sees the merged parameters and the file list side by
        // side and can tell which of the two a part went into.
        root.post("/upload", [](Request& request) {
            Json files = Json::array();
            for (const auto& f : request.files()) {
                files.push_back({{"field", f.fieldName},
                                 {"name", f.fileName},
                                 {"type", f.contentType},
                                 {"data", f.data}});
            }
            susJson(request, "ok", Json{{"params", request.params().toJson()}, {"files", files}});
        });
        server_ = std::make_unique<TestServer>(router_);
        client_ = std::make_unique<HttpClient>(server_->port());
    }

    // An empty contentType sends no Content-Type header at all. The status must be 200 even for
    // cases that fail validation, since failure is reported only by the code inside the envelope.
    Json post(const std::string& target, const std::string& contentType, std::string body) {
        HeaderList headers;
        if (!contentType.empty()) headers.emplace_back("Content-Type", contentType);
        auto reply = client_->request("POST", target, std::move(body), headers);
        EXPECT_EQ(reply.status, 200u) << reply.body;
        return reply.json();
    }

    // The header names the bare boundary. Inside a body each delimiter line puts "--" before it,
    // and the closing one adds "--" after it as well.
    static std::string multipartType() { return std::string("multipart/form-data; boundary=") + kBoundary; }

    // Members are destroyed in reverse order, client, then server, then router, so the router
    // outlives the server built from it.
    Router router_;
    std::unique_ptr<TestServer> server_;
    std::unique_ptr<HttpClient> client_;
};

TEST_F(RequestRecordHttpTest, AnswersTheFirstFailingRuleInFieldOrder) {
    // Length counts characters, so %E5%90%8D is one character and falls below 2 despite its three
    // bytes. The JSON number 12345678901 is measured as text: 11 digits, over the limit of 10. A
    // JSON null counts as a missing name.
    const struct {
        const char* target;
        const char* contentType;
        const char* body;
        const char* msg;
    } cases[] = {
        {"/item", "", "", "名称不能为空"},
        {"/item?name=", "", "", "名称不能为空"},
        {"/item?NAME=abc&na_me=abc", "", "", "名称不能为空"},  // the member's parameter is exactly "name"
        {"/item?sort=-1", "", "", "名称不能为空"},             // name comes first although sort fails too
        {"/item?name=a", "", "", "名称长度为2到10位"},
        {"/item?name=%E5%90%8D", "", "", "名称长度为2到10位"},  // one character, three bytes
        {"/item?name=abc&sort=1.5", "", "", "排序必须为整数"},
        {"/item?name=abc&sort=-1", "", "", "排序不能小于0"},
        {"/item?name=abc&email=nope", "", "", "邮箱格式不正确"},
        {"/item", kForm, "name=abc&sort=x", "排序必须为整数"},
        {"/item", kJson, R"({"name":"abc","sort":-3})", "排序不能小于0"},
        {"/item", kJson, R"({"name":12345678901})", "名称长度为2到10位"},
        {"/item", kJson, R"({"sort":1})", "名称不能为空"},
        {"/item", kJson, R"({"name":null})", "名称不能为空"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + c.body);
        Json reply = post(c.target, c.contentType, c.body);
        EXPECT_EQ(reply["code"], -1);
        EXPECT_EQ(reply["msg"], c.msg);
        EXPECT_TRUE(reply["data"].is_null());
    }
    // The name is two characters long, the shortest that length:2,10 accepts, and sort comes back
    // as the number 3, not as text. Comparing the whole envelope also catches extra keys.
    Json ok = post("/item?name=%E5%90%8D%E7%A7%B0&sort=3&email=a.b@example.com", "", "");
    EXPECT_EQ(ok, (Json{{"code", 0},
                        {"data", {{"name", "名称"}, {"sort", 3}, {"email", "a.b@example.com"}}},
                        {"msg", "ok"}}));
}

TEST_F(RequestRecordHttpTest, LaterSourcesOverrideEarlierOnes) {
    // Each target carries name=query, so any other answer proves an override. The body wins over
    // the query, and a value set by the server wins over both.
    const struct {
        const char* target;
        std::string contentType;
        std::string body;
        const char* name;
    } cases[] = {
        {"/item?name=query", "", "", "query"},
        {"/item?name=query", kForm, "name=form", "form"},
        {"/item?name=query", kJson, R"({"name":"json"})", "json"},
        {"/item?name=query", "", R"({"name":"json"})", "json"},  // an object body is JSON without the type
        {"/item?name=query", multipartType(),
         std::string("--") + kBoundary +
             "\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nmultipart\r\n--" + kBoundary +
             "--\r\n",
         "multipart"},
        {"/trusted/item?name=query", kJson, R"({"name":"json"})", "服务器值"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + c.body);
        Json reply = post(c.target, c.contentType, c.body);
        EXPECT_EQ(reply["code"], 0) << reply["msg"];
        EXPECT_EQ(reply["data"]["name"], c.name);
    }
}

TEST_F(RequestRecordHttpTest, UnreadableBodiesGiveFailureEnvelopes) {
    const std::string delim = std::string("--") + kBoundary;
    // Each multipart case breaks one thing and keeps the rest well formed, so a pass can be traced
    // to that defect. A declared JSON type is binding: name=abc is refused under it, not reread as
    // a form, and a charset after the type does not change that.
    const struct {
        const char* what;
        std::string target;
        std::string contentType;
        std::string body;
    } cases[] = {
        {"truncated JSON", "/item", kJson, R"({"name":"abc")"},
        {"not JSON at all", "/item", kJson, "name=abc"},
        {"JSON with a charset", "/item", "application/json; charset=utf-8", "{'name':'abc'}"},
        {"no closing delimiter", "/upload", multipartType(),
         delim + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"},
        {"no boundary attribute", "/upload", "multipart/form-data",
         delim + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n" + delim + "--\r\n"},
        {"another boundary", "/upload", multipartType(),
         "--other\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--other--\r\n"},
        {"part without a name", "/upload", multipartType(),
         delim + "\r\nContent-Disposition: form-data\r\n\r\n1\r\n" + delim + "--\r\n"},
        {"part without headers end", "/upload", multipartType(),
         delim + "\r\nContent-Disposition: form-data; name=\"a\"\r\n1\r\n" + delim + "--\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json reply = post(c.target, c.contentType, c.body);
        EXPECT_EQ(reply, (Json{{"code", -1}, {"data", nullptr}, {"msg", kBadBody}}));
    }
    // A body that only looks like JSON, under another type, is not read and not refused.
    EXPECT_EQ(post("/item?name=query", "text/plain", "{broken")["data"]["name"], "query");
}

TEST_F(RequestRecordHttpTest, MultipartCarriesFieldsAndFiles) {
    const std::string delim = std::string("--") + kBoundary;
    // The bytes hold a zero, line breaks and a "--" run to tempt a parser into ending the part
    // early. All are ASCII, so they also survive the trip through a JSON string.
    static constexpr char kFileBytes[] = "PNG\r\n\x00\x01 --not-a-boundary\r\nend";
    // The explicit length keeps the embedded zero, where a plain C string would stop, and the -1
    // drops the literal's own terminator.
    const std::string fileData(kFileBytes, sizeof kFileBytes - 1);
    // The final line break belongs to the delimiter that follows, not to the content, so parts can
    // simply be joined and closed once with delim and "--".
    auto part = [&](const std::string& disposition, const std::string& content, const char* type = nullptr) {
        return delim + "\r\nContent-Disposition: form-data; " + disposition + "\r\n" +
               (type ? std::string("Content-Type: ") + type + "\r\n" : "") + "\r\n" + content + "\r\n";
    };
    std::string body = part(R"(name="title")", "标题") + part(R"(name="tags[]")", "a") +
                       part(R"(name="tags[]")", "b") +
                       part(R"(name="file"; filename="logo.png")", fileData, "image/png") +
                       part(R"(name="filename")", "new.png") +  // a field, whatever its name says
                       part(R"(name="empty"; filename="")", "") + delim + "--\r\n";
    Json reply = post("/upload?from=query", multipartType(), body);
    ASSERT_EQ(reply["code"], 0) << reply["msg"];
    EXPECT_EQ(reply["data"]["params"],
              (Json{{"from", "query"}, {"title", "标题"}, {"tags", {"a", "b"}}, {"filename", "new.png"}}));
    // Indexing a const JSON array past its end is undefined, so the size is asserted before
    // files[0] is read.
    const Json& files = reply["data"]["files"];
    ASSERT_EQ(files.size(), 1u);  // the empty file input is no file
    EXPECT_EQ(files[0]["field"], "file");
    EXPECT_EQ(files[0]["name"], "logo.png");
    EXPECT_EQ(files[0]["type"], "image/png");
    EXPECT_EQ(files[0]["data"].get<std::string>(), fileData);
}

TEST_F(RequestRecordHttpTest, ListsComeFromBracketsRepetitionAndJsonArrays) {
    // A single value becomes a list of one, and JSON strings such as "3" are converted to numbers.
    // The last case shows replacement, not merging: the empty JSON array removes the 9 from the
    // query. Braces around one value, as in {5}, build a JSON array of one element.
    const struct {
        const char* target;
        const char* contentType;
        const char* body;
        Json ids;
        Json tags;
    } cases[] = {
        {"/list?ids[]=1&ids[]=2", "", "", {1, 2}, Json::array()},
        {"/list?ids%5B%5D=1&ids%5B%5D=2", "", "", {1, 2}, Json::array()},
        {"/list?ids=1&ids=2&ids=3", "", "", {1, 2, 3}, Json::array()},
        {"/list?ids[]=5", "", "", {5}, Json::array()},
        {"/list?ids=5", "", "", {5}, Json::array()},
        {"/list", kForm, "ids[]=1&ids[]=2&tags=x&tags=y", {1, 2}, {"x", "y"}},
        {"/list", kJson, R"({"ids":[1,2],"tags":["x"]})", {1, 2}, {"x"}},
        {"/list", kJson, R"({"ids":["3","4"],"tags":"x"})", {3, 4}, {"x"}},
        {"/list?ids[]=9", kJson, R"({"ids":[]})", Json::array(), Json::array()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + c.body);
        Json reply = post(c.target, c.contentType, c.body);
        ASSERT_EQ(reply["code"], 0) << reply["msg"];
        EXPECT_EQ(reply["data"]["ids"], c.ids);
        EXPECT_EQ(reply["data"]["tags"], c.tags);
    }
}

}  // namespace
}  // namespace velmo::frame
