// The reply envelope: key order, null data, stored copy and the markup escapes.

#include <gtest/gtest.h>

#include "frame/response.hpp"

namespace velmo::frame {
namespace {

TEST(Envelope, KeysInOrderAndNullData) {
    Request r;
    susJson(r, "success");
    EXPECT_EQ(r.reply.body, R"({"code":0,"data":null,"msg":"success"})");
    EXPECT_EQ(r.reply.contentType, "application/json");
    EXPECT_EQ(r.reply.status, 200u);
    // This is a second reply on the same request: its body replaces the first one. The data keeps
    // "b" before "a", so members are written in insertion order, not sorted.
    failJson(r, "失败", Json{{"b", 1}, {"a", 2}});
    EXPECT_EQ(r.reply.body, R"({"code":-1,"data":{"b":1,"a":2},"msg":"失败"})");
}

TEST(Envelope, StoredOnTheRequest) {
    Request r;
    rJson(r, -401, "token expired", Json{{"list", Json::array({1, 2})}});
    const Json* stored = r.serverParam("apiReturnRes");
    ASSERT_NE(stored, nullptr);
    // The stored copy drops the data member altogether instead of setting it to null, while the
    // reply body keeps it.
    EXPECT_EQ(stored->dump(), R"({"code":-401,"msg":"token expired"})") << "kept without its data";
    EXPECT_EQ(r.reply.body, R"({"code":-401,"data":{"list":[1,2]},"msg":"token expired"})");
    // The stored copy is also visible among the request's parameters, under the same name.
    EXPECT_EQ(r.params().find("apiReturnRes")->at("msg"), "token expired");
}

TEST(Envelope, EncodedDataGivesTheSameReplyAndStoredCopy) {
    const struct {
        int code;
        const char* msg;
        Json data;
    } cases[] = {
        {0, "success", Json{{"info", {{"name", "系统状态"}}}, {"values", nullptr}}},
        {0, "success", Json::array({"<b>&", 1.0, -2})},
        {-1, "quote \" and <tag>", nullptr},
        {7, "", Json("text")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data.dump());
        // Two fresh requests are used so that each reply and stored copy comes from one path only:
        // a value that rJson encodes, and text that was encoded beforehand. The null case shows
        // that encoded "null" and a null value end alike.
        Request fromValue, fromText;
        rJson(fromValue, c.code, c.msg, c.data);
        rJson(fromText, c.code, c.msg, JsonText{std::make_shared<const std::string>(encodeJson(c.data))});
        EXPECT_EQ(fromText.reply.body, fromValue.reply.body);
        EXPECT_EQ(fromText.reply.contentType, fromValue.reply.contentType);
        EXPECT_EQ(*fromText.serverParam("apiReturnRes"), *fromValue.serverParam("apiReturnRes"));
    }
}

TEST(Envelope, EscapesMarkupCharacters) {
    // Keys are escaped as well as values. The & of an existing &amp; is escaped again as a plain
    // character, and the slash in </b> is left alone.
    EXPECT_EQ(encodeJson(Json{{"k<>&", "<b>&amp;</b>"}}),
              R"({"k\u003c\u003e\u0026":"\u003cb\u003e\u0026amp;\u003c/b\u003e"})");
    EXPECT_EQ(encodeJson(Json("plain")), R"("plain")");
}

TEST(Envelope, IntegralFloatsAreWrittenAsIntegers) {
    const struct {
        Json value;
        const char* text;
    } cases[] = {
        {Json{{"listOrder", 0.0}, {"n", 3.0}}, R"({"listOrder":0,"n":3})"},
        {Json::array({1.5, -2.0, 10.05, 100.0}), "[1.5,-2,10.05,100]"},
        {Json(7.0), "7"},
        {Json{{"text", "1.0, 2.0]"}, {"q", "a\".0}"}}, R"({"text":"1.0, 2.0]","q":"a\".0}"})"},
        {Json{{"ip", "127.0.0.1"}, {"n", 2.0}, {"a", "<i x=\"\\\">&"}},
         R"({"ip":"127.0.0.1","n":2,"a":"\u003ci x=\"\\\"\u003e\u0026"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(encodeJson(c.value), c.text) << c.value.dump();
}

TEST(Envelope, JsonExitStops) {
    Request r;
    // The reply is written before the exception leaves, so whoever catches StopRequest finds the
    // body in place.
    EXPECT_THROW(jsonExit(r, -99, "stop"), StopRequest);
    EXPECT_EQ(r.reply.body, R"({"code":-99,"data":null,"msg":"stop"})");
}

TEST(Envelope, LowerCamelColumnNames) {
    EXPECT_EQ(lowerCamel("user_name"), "userName");
    // A name without an underscore comes back unchanged, digits included.
    EXPECT_EQ(lowerCamel("v0"), "v0");
    EXPECT_EQ(lowerCamel("list_order"), "listOrder");
    EXPECT_EQ(lowerCamel("is_admin"), "isAdmin");
}

}  // namespace
}  // namespace velmo::frame
