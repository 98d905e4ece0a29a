// Rule texts, values and the message each combination reports.

#include "frame/validation.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "frame/record.hpp"

namespace velmo::frame {
namespace {

struct Case {
    const char* rules;
    std::optional<Json> value;            // nullopt: parameter absent
    std::optional<std::string> expected;  // nullopt: passes
};

// Test names show the rule text and the value instead of the case's bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.rules << " <- " << (c.value ? c.value->dump() : std::string("(absent)"));
}

class ValidationTable : public ::testing::TestWithParam<Case> {};

TEST_P(ValidationTable, ReportsFirstFailingRule) {
    const Case& c = GetParam();
    Params all;
    if (c.value) all.set("field", *c.value);
    auto result = validateValue(parseRules(c.rules), "field", c.value ? &*c.value : nullptr, all);
    EXPECT_EQ(result, c.expected) << "rules: " << c.rules;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ValidationTable,
    ::testing::Values(
        // required: absent, empty, empty list fail; anything else passes
        Case{"required", std::nullopt, "The field field is required"},
        Case{"required", Json(""), "The field field is required"},
        Case{"required", Json::array(), "The field field is required"},
        Case{"required", Json("0"), std::nullopt}, Case{"required", Json(0), std::nullopt},
        Case{"required#名称不能为空", Json(""), "名称不能为空"},
        // optional parameters skip every rule but required
        Case{"email", std::nullopt, std::nullopt}, Case{"email", Json(""), std::nullopt},
        Case{"min:1", Json(""), std::nullopt},
        // min / max with substitution, bounds written without trailing zeros
        Case{"min:0|max:2#菜单类型最小值为:min|菜单类型最大值为:max", Json("3"), "菜单类型最大值为2"},
        Case{"min:0|max:2#菜单类型最小值为:min|菜单类型最大值为:max", Json("-1"), "菜单类型最小值为0"},
        Case{"min:0|max:2", Json(2), std::nullopt},
        Case{"min:1.50", Json("1"), "The field value must be equal or greater than 1.5"},
        Case{"max:10", Json("abc"), "The field value must be equal or lesser than 10"},
        // length counts characters, not bytes
        Case{"length:1,100#标题长度在:min到:max位", Json(std::string(101, 'a')), "标题长度在1到100位"},
        Case{"length:1,2", Json("中文"), std::nullopt},
        Case{"length:1,2", Json("中文字"), "The field value length must be between 1 and 2"},
        // in: exact match against trimmed items
        Case{"in:0, 1,2", Json("1"), std::nullopt},
        Case{"in:0,1,2", Json("3"), "The field value is not in acceptable range"},
        Case{"in:a,b", Json(" a"), "The field value is not in acceptable range"},
        // integer
        Case{"integer", Json("-12"), std::nullopt},
        Case{"integer", Json("1.5"), "The field value must be an integer"},
        Case{"integer", Json("12a"), "The field value must be an integer"},
        // password: a letter, then 5 to 17 word characters
        Case{"password", Json("a12345"), std::nullopt},
        Case{"password", Json("a1234"), "The field value is not a valid password format"},
        Case{"password", Json("1abcdef"), "The field value is not a valid password format"},
        Case{"password", Json("a" + std::string(17, 'b')), std::nullopt},
        Case{"password", Json("a" + std::string(18, 'b')), "The field value is not a valid password format"},
        // phone prefixes
        Case{"phone", Json("13800138000"), std::nullopt}, Case{"phone", Json("14512345678"), std::nullopt},
        Case{"phone", Json("14612345678"), "The field value must be a valid phone number"},
        Case{"phone", Json("15412345678"), "The field value must be a valid phone number"},
        Case{"phone", Json("17112345678"), "The field value must be a valid phone number"},
        Case{"phone", Json("17812345678"), std::nullopt},
        Case{"phone", Json("1991234567"), "The field value must be a valid phone number"},
        // email
        Case{"email", Json("a.b-c_d@mail.example.com"), std::nullopt},
        Case{"email", Json("a@localhost"), "The field value must be a valid email address"},
        Case{"email", Json("a b@x.com"), "The field value must be a valid email address"},
        // only the first failing rule is reported; white space of messages is tidied
        Case{"required|length:6,18#账号不能为空|账号长度为:min到:max位", Json("abc"), "账号长度为6到18位"},
        Case{"integer|min:5#  必须是  整数 |最小:min  ", Json("3"), "最小5"}));

TEST(Validation, RequiredIfUsesOtherParameter) {
    auto rules = parseRules("required-if:menuType,1#组件路径不能为空");
    Params all;
    all.set("menuType", "1");
    EXPECT_EQ(validateValue(rules, "component", nullptr, all), "组件路径不能为空");
    all.set("menuType", "2");
    EXPECT_EQ(validateValue(rules, "component", nullptr, all), std::nullopt);
    // An odd number of arguments never makes the member required.
    Params one;
    one.set("a", "1");
    EXPECT_EQ(validateValue(parseRules("required-if:a,1,b"), "x", nullptr, one), std::nullopt);
    // Any matching pair is enough, and the other name matches loosely.
    Params loose;
    loose.set("MENU_type", "0");
    EXPECT_EQ(validateValue(parseRules("required-if:x,9,menuType,0"), "x", nullptr, loose),
              "The x field is required");
}

// A rule text is a declaration of the code: a mistake in it must stop its first use, not let every value
// through.
TEST(Validation, MistakesInRuleTextsThrowLogicError) {
    for (const char* text : {"requried", "required|numeric#名称不能为空|只能为数字", "Required", "min",
                             "min:x", "max:1,2", "length:1", "length:a,b", "in"}) {
        EXPECT_THROW(parseRules(text), std::logic_error) << text;
    }
    for (const char* text : {"", "#消息", "required-if:a", "required-if:a,1,b", "in:a", "min:-1.5",
                             "length:0,9", "integer|password|phone|email"}) {
        EXPECT_NO_THROW(parseRules(text)) << text;
    }
}

struct MistypedRecord {
    std::string name;
    static constexpr auto kFields =
        std::make_tuple(field("name", &MistypedRecord::name, "requird#名称不能为空"));
};

TEST(Validation, RecordWithAnUnknownRuleWordFailsAtItsFirstBinding) {
    Params params;
    params.set("name", "x");
    EXPECT_THROW(bindParams<MistypedRecord>(params), std::logic_error);
    EXPECT_THROW(bindParams<MistypedRecord>(params), std::logic_error) << "and at every later one";
}

}  // namespace
}  // namespace velmo::frame
