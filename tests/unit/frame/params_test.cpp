// Parameter sources, their precedence, name matching and conversions into request records.

#include <gtest/gtest.h>

#include "frame/api_error.hpp"
#include "frame/record.hpp"
#include "frame/request.hpp"

namespace velmo::frame {
namespace {

// Nothing is parsed here; that is left to params(). An empty contentType adds no header at all,
// which stands for a client that sent none.
Request makeRequest(std::string query, std::string contentType, std::string body) {
    Request r;
    r.method = "POST";
    r.query = std::move(query);
    if (!contentType.empty()) r.headers.emplace_back("Content-Type", std::move(contentType));
    r.body = std::move(body);
    return r;
}

TEST(Params, LaterSourcesWin) {
    // The names overlap step by step: a is only in the query, b also in the body, and c is set by
    // the server too. Each lookup therefore shows the strongest source that holds the name.
    auto r = makeRequest("a=query&b=query&c=query", "application/json", R"({"b":"json","c":"json"})");
    r.setParam("c", "server");
    const auto& p = r.params();
    EXPECT_EQ(p.find("a")->get<std::string>(), "query");
    EXPECT_EQ(p.find("b")->get<std::string>(), "json");
    EXPECT_EQ(p.find("c")->get<std::string>(), "server");

    auto form = makeRequest("a=query", "application/x-www-form-urlencoded", "a=form&x=%E4%B8%AD+1");
    EXPECT_EQ(form.params().find("a")->get<std::string>(), "form");
    EXPECT_EQ(form.params().find("x")->get<std::string>(), "中 1");
}

TEST(Params, ServerValuesSetAfterParsingStillWin) {
    // A client sends a name that the server fills in itself. The params() call in between forces
    // parsing first, so setParam has to replace a value already taken from the query.
    auto r = makeRequest("apiReturnRes=forged", "", "");
    (void)r.params();
    r.setParam("apiReturnRes", Json{{"code", 0}});
    // The type tells the two apart: the client's value would be a string.
    EXPECT_TRUE(r.params().find("apiReturnRes")->is_object());
}

TEST(Params, LooseNamesMatchIgnoringCaseAndPunctuation) {
    Params p;
    p.set("user_name", "u");
    p.set("DeptId", "7");
    // Without case and punctuation, user_name and userName are both "username". An additional
    // letter, as in deptIds against DeptId, still makes another name.
    EXPECT_EQ(p.findByName("userName")->get<std::string>(), "u");
    EXPECT_EQ(p.findByName("dept-id")->get<std::string>(), "7");
    EXPECT_EQ(p.findByName("deptIds"), nullptr);
    EXPECT_EQ(p.find("userName"), nullptr) << "an exact lookup takes no other spelling";
    // An exact name is preferred over a loose match.
    p.set("username", "exact");
    EXPECT_EQ(p.findByName("username")->get<std::string>(), "exact");
}

TEST(Params, ListsFromQueryAndJson) {
    Params p;
    // The "[]" is cut from the name and makes a list even of one value. A plain name becomes a
    // list only when repeated; otherwise it stays a string.
    p.parseUrlEncoded("ids[]=1&ids[]=2&tag=a&tag=b&one[]=x&empty=");
    EXPECT_EQ(p.find("ids")->dump(), R"(["1","2"])");
    EXPECT_EQ(p.find("tag")->dump(), R"(["a","b"])");
    EXPECT_EQ(p.find("one")->dump(), R"(["x"])");
    EXPECT_EQ(p.find("empty")->get<std::string>(), "");
}

TEST(Params, InvalidJsonBodyIsRefused) {
    auto bad = makeRequest("", "application/json", "{\"a\":");
    // The error surfaces when the parameters are asked for, not when the request is built.
    EXPECT_THROW(bad.params(), ApiError);
    // Without a JSON content type, text that merely looks like JSON is not an error.
    auto plain = makeRequest("a=1", "text/plain", "{oops");
    EXPECT_EQ(plain.params().find("a")->get<std::string>(), "1");
}

TEST(Params, MultipartFieldsAndFiles) {
    // The file part ends in two line breaks. Only the one directly before the boundary belongs to
    // the delimiter, so the other stays in the file's data.
    std::string body =
        "--XyZ\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nhello\r\n"
        "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n"
        "Content-Type: image/png\r\n\r\n\x89PNG\r\n\r\n--XyZ--\r\n";
    auto r = makeRequest("", "multipart/form-data; boundary=XyZ", body);
    EXPECT_EQ(r.params().find("title")->get<std::string>(), "hello");
    ASSERT_EQ(r.files().size(), 1u);
    EXPECT_EQ(r.files()[0].fileName, "a.png");
    EXPECT_EQ(r.files()[0].data, "\x89PNG\r\n");
    // With no closing boundary the body counts as cut off, and nothing from it is handed out.
    auto broken = makeRequest("", "multipart/form-data; boundary=XyZ", "--XyZ\r\nno end");
    EXPECT_THROW(broken.params(), ApiError);
}

struct Inner {
    int64_t pageNum = 0;
    // A rule is the check, with its argument after a colon, then "#" and the message that the
    // ApiError carries when the check fails.
    static constexpr auto kFields = std::make_tuple(field("pageNum", &Inner::pageNum, "min:0#页码不能为负"));
};

// The order in kFields is the order in which rules are checked, so moving an entry changes which
// message a client sees first. embed() puts the fields of Inner on the same level: pageNum is read
// as a top-level parameter, and its rule runs after ids and before last.
struct Sample {
    std::string name;
    uint64_t id = 0;
    int32_t small = 0;
    double ratio = 0;
    bool flag = false;
    std::vector<int64_t> ids;
    Inner page;
    std::string last;
    static constexpr auto kFields = std::make_tuple(
        field("name", &Sample::name, "required#名称不能为空"), field("id", &Sample::id),
        field("small", &Sample::small), field("ratio", &Sample::ratio), field("flag", &Sample::flag),
        field("ids", &Sample::ids), embed(&Sample::page), field("last", &Sample::last, "required#最后"));
};

TEST(RecordBinding, ConvertsEachMemberType) {
    Params p;
    p.parseUrlEncoded("name=n&id=42&small=7&ratio=0.5&flag=true&ids[]=3&ids[]=x&pageNum=2&last=z");
    auto s = bindParams<Sample>(p);
    EXPECT_EQ(s.name, "n");
    EXPECT_EQ(s.id, 42u);
    EXPECT_EQ(s.small, 7);
    EXPECT_DOUBLE_EQ(s.ratio, 0.5);
    EXPECT_TRUE(s.flag);
    EXPECT_EQ(s.ids, (std::vector<int64_t>{3, 0}));  // text that is no number reads as 0
    EXPECT_EQ(s.page.pageNum, 2);
}

TEST(RecordBinding, UnreadableNumbersBecomeZero) {
    Params p;
    // id is no number, small exceeds 32 bits and ratio exceeds the range of a double. Each becomes
    // 0 without failing the binding; name and last are given only to satisfy their required rules.
    p.parseUrlEncoded("name=n&last=z&id=abc&small=99999999999&ratio=1e999&flag=0");
    auto s = bindParams<Sample>(p);
    EXPECT_EQ(s.id, 0u);
    EXPECT_EQ(s.small, 0);  // out of range for the member
    EXPECT_EQ(s.ratio, 0);
    EXPECT_FALSE(s.flag);
    Params negative;
    negative.set("name", "n");
    negative.set("last", "z");
    negative.set("id", -5);
    // A negative number does not wrap around to a huge unsigned id.
    EXPECT_EQ(bindParams<Sample>(negative).id, 0u);
}

TEST(RecordBinding, FirstFailingMemberInDeclarationOrder) {
    Params p;
    p.parseUrlEncoded("pageNum=-1");  // name, the embedded page and last all fail
    try {
        bindParams<Sample>(p);
        FAIL() << "expected a validation failure";
    } catch (const ApiError& e) {
        EXPECT_STREQ(e.what(), "名称不能为空");
    }
    p.set("name", "n");
    // The inner catch checks the message and throws again, so that EXPECT_THROW still notices if
    // nothing was thrown. last is missing here too, but the embedded page comes before it.
    EXPECT_THROW(
        {
            try {
                bindParams<Sample>(p);
            } catch (const ApiError& e) {
                EXPECT_STREQ(e.what(), "页码不能为负");
                throw;
            }
        },
        ApiError);
}

TEST(RequestPath, DecodedOnceOrRefusedWhenItCouldNameSomethingElse) {
    struct Case {
        const char* raw;
        std::optional<std::string> decoded;  // nullopt: refused
    };
    // Refused are encoded slashes and backslashes, "." and ".." segments whether plain or encoded,
    // control characters, and paths that would still hold an escape after one decoding: "%252F"
    // becomes "%2F", which a later decoder could read as a slash. A trailing slash is kept as it
    // came.
    const Case cases[] = {
        {"/system/auth/editUser", "/system/auth/editUser"},
        {"/system/auth/editUser/", "/system/auth/editUser/"},
        {"/pub_upload/%E5%9B%BE.png", "/pub_upload/\xE5\x9B\xBE.png"},
        {"/a%20b", "/a b"},
        {"/100%", "/100%"},  // a lone "%" is no escape
        {"/system/auth/editUser%2F", std::nullopt},
        {"/system/auth/editUser%2f", std::nullopt},
        {"/system%2Fauth/editUser", std::nullopt},
        {"/pub_upload/a%5C..%5Cb", std::nullopt},
        {"/system/auth/editUser/.", std::nullopt},
        {"/system/auth/editUser/./", std::nullopt},
        {"/system/auth/editUser/%2E", std::nullopt},
        {"/system/%2e%2E/auth", std::nullopt},
        {"/pub_upload/../etc/passwd", std::nullopt},
        {"/system/auth/editUser%252F", std::nullopt},  // a second decoding would give "/"
        {"/a%00b", std::nullopt},
        {"/a%0Ab", std::nullopt},
        {"/..a/b.", "/..a/b."},  // dots inside a name are a name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(decodeRequestPath(c.raw), c.decoded);
    }
}

struct NamedAndUnnamed {
    int64_t webId = 0;
    std::vector<int64_t> deptIds;
    // field() binds a parameter spelled exactly like its name, while byName() accepts the loose
    // spellings of findByName().
    static constexpr auto kFields = std::make_tuple(field("web_id", &NamedAndUnnamed::webId),
                                                    byName("deptIds", &NamedAndUnnamed::deptIds));
};

TEST(RecordBinding, OwnParameterNamesMatchExactlyOthersLoosely) {
    // For webId only "web_id" counts: in "WebId=3&web_id=4" the other spelling is ignored and the
    // result is 4. deptIds takes "dept_ids" and "DEPTIDS" alike, and a single value without
    // brackets becomes a list of one.
    const struct {
        const char* query;
        int64_t webId;
        std::vector<int64_t> deptIds;
    } cases[] = {
        {"web_id=3", 3, {}},         {"webId=3", 0, {}},      {"WEB_ID=3", 0, {}},
        {"WebId=3&web_id=4", 4, {}}, {"deptIds[]=5", 0, {5}}, {"dept_ids[]=5&dept_ids[]=6", 0, {5, 6}},
        {"DEPTIDS=7", 0, {7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        Params p;
        p.parseUrlEncoded(c.query);
        auto r = bindParams<NamedAndUnnamed>(p);
        EXPECT_EQ(r.webId, c.webId);
        EXPECT_EQ(r.deptIds, c.deptIds);
    }
}

TEST(RecordBinding, RulesSeeOnlyTheMembersOwnParameter) {
    Params p;
    p.parseUrlEncoded("Name=n&last=z");  // "Name" is not the parameter "name"
    try {
        // The rule has to look the parameter up just as the binding does. With a loose lookup
        // "Name=n" would pass the required check while the member stayed empty.
        bindParams<Sample>(p);
        FAIL() << "expected a validation failure";
    } catch (const ApiError& e) {
        EXPECT_STREQ(e.what(), "名称不能为空");
    }
}

TEST(PageReq, PagingRule) {
    PageReq page;
    page.normalize();
    EXPECT_EQ(page.pageNum, 1);
    EXPECT_EQ(page.pageSize, 10);
    EXPECT_EQ(page.offset(), 0);
    PageReq third{.pageNum = 3, .pageSize = 20};
    third.normalize();
    // The offset is (pageNum - 1) * pageSize, here (3 - 1) * 20.
    EXPECT_EQ(third.offset(), 40);  // rows 41 to 60
    PageReq below{.pageNum = -2, .pageSize = 5};
    // offset() limits the result by itself, even before normalize(): (-2 - 1) * 5 would be -15.
    EXPECT_EQ(below.offset(), 0);
    below.normalize();
    EXPECT_EQ(below.pageNum, 1) << "the page used, which the reply reports";
    // Pages past every table saturate instead of overflowing.
    EXPECT_EQ(PageReq::pageOffset(INT64_MAX, 10), INT64_MAX);
    // (2 - 1) * INT64_MAX is the largest product that still fits.
    EXPECT_EQ(PageReq::pageOffset(2, INT64_MAX), INT64_MAX);
    // This product fits as well, so it has to come out exact and not saturated.
    EXPECT_EQ(PageReq::pageOffset(INT64_MAX, 1), INT64_MAX - 1);
    // INT64_MIN - 1 would itself overflow, so pages below the first have to be caught before the
    // subtraction.
    EXPECT_EQ(PageReq::pageOffset(INT64_MIN, 10), 0);
}

}  // namespace
}  // namespace velmo::frame
