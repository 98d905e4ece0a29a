// Bodies built to hurt the parser: deep nesting, many members, many parts. Each is refused before its
// values are built, with the reply a caller can act on.

#include <gtest/gtest.h>

#include <string>

#include "frame/api_error.hpp"
#include "frame/request.hpp"

namespace velmo::frame {
namespace {

// Builds a POST with one header and the given body. The parameter limit is the default one unless
// a caller passes another.
Request makeRequest(std::string contentType, std::string body, size_t maxParams = kDefaultMaxParams) {
    Request r;
    r.method = "POST";
    r.headers.emplace_back("Content-Type", std::move(contentType));
    r.body = std::move(body);
    r.maxParams = maxParams;
    return r;
}

// The outer object is a level of its own, so nested(d) is d + 1 levels deep: nested(2) is
// {"a":[[1]]}, three levels. That is why the case at the limit passes kMaxJsonDepth - 1.
std::string nested(size_t depth) {
    return "{\"a\":" + std::string(depth, '[') + "1" + std::string(depth, ']') + "}";
}

std::string objectWithMembers(size_t n) {
    std::string out = "{";
    // The names k0, k1 and so on are distinct, so the count does not depend on how duplicates are
    // treated. The first member alone has no comma before it.
    for (size_t i = 0; i < n; ++i) out += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
    return out + "}";
}

// The delimiter here is "b", which has to match the boundary=b in the content type of the cases.
// With n = 0 the body is just the closing delimiter.
std::string multipartWithFields(size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += "--b\r\nContent-Disposition: form-data; name=\"f" + std::to_string(i) + "\"\r\n\r\nv\r\n";
    }
    return out + "--b--\r\n";
}

// Parsing is set off by params(), so this call is what raises the refusal. Empty text means the
// body was accepted; an exception other than ApiError goes on to the test.
std::string failureOf(Request& r) {
    try {
        (void)r.params();
    } catch (const ApiError& e) {
        return e.what();
    }
    return "";
}

TEST(HostileBody, IsRefusedBeforeItsValuesAreBuilt) {
    // Pairs on either side of a limit pin the exact bound. The nested case has kDefaultMaxParams
    // members inside the array plus "a" itself, one too many, so it fails only if inner members
    // are counted with the outer ones.
    const struct {
        const char* name;
        std::string contentType;
        std::string body;
        const char* failure;
    } cases[] = {
        {"nesting at the limit", "application/json", nested(kMaxJsonDepth - 1), ""},
        {"nesting one past the limit", "application/json", nested(kMaxJsonDepth), "请求参数格式错误"},
        {"nesting 80000 deep", "application/json", nested(80000), "请求参数格式错误"},
        {"members at the limit", "application/json", objectWithMembers(kDefaultMaxParams), ""},
        {"members past the limit", "application/json", objectWithMembers(kDefaultMaxParams + 1),
         "请求参数过多"},
        {"nested members count too", "application/json",
         "{\"a\":[" + objectWithMembers(kDefaultMaxParams) + "]}", "请求参数过多"},
        {"form fields past the limit", "application/x-www-form-urlencoded",
         [] {
             std::string form;
             // The condition is <=, so this builds kDefaultMaxParams + 1 fields.
             for (size_t i = 0; i <= kDefaultMaxParams; ++i) form += "f" + std::to_string(i) + "=1&";
             return form;
         }(),
         "请求参数过多"},
        {"multipart parts at the limit", "multipart/form-data; boundary=b",
         multipartWithFields(kDefaultMaxParams), ""},
        {"multipart parts past the limit", "multipart/form-data; boundary=b",
         multipartWithFields(kDefaultMaxParams + 2), "请求参数过多"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = makeRequest(c.contentType, c.body);
        EXPECT_EQ(failureOf(r), c.failure);
    }
}

TEST(HostileBody, DeepTextThatDoesNotClaimJsonIsIgnored) {
    // The body starts with a brace and would be refused as JSON. Under text/plain it raises no
    // error and adds no parameter.
    auto r = makeRequest("text/plain", "{" + nested(80000).substr(1));
    EXPECT_EQ(failureOf(r), "");
    EXPECT_EQ(r.params().find("a"), nullptr);
}

TEST(HostileBody, MeasureJsonReportsDepthAndMembers) {
    // The deepest path is object, object, array, object, which makes 4 levels. The members are a,
    // b, c and d; the elements of the array are not counted.
    auto shape = measureJson(R"({"a":{"b":[1,{"c":2}]},"d":3})");
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->depth, 4u);
    EXPECT_EQ(shape->members, 4u);
    EXPECT_FALSE(measureJson("{\"a\":"));
    // nested(10) is 11 levels deep and well formed, so the limit of 5 is the only reason for the
    // empty result.
    EXPECT_FALSE(measureJson(nested(10), 5));
}

}  // namespace
}  // namespace velmo::frame
