// The generator's template language: a table of template, data and expected text, then the errors
// with their template name and line, and a compiled template rendered more than once.

#include <gtest/gtest.h>

#include <string>

#include "gen/gen_code_service.hpp"
#include "gen/template_engine.hpp"

namespace velmo::gen {
namespace {

// Checks the template language from both sides: texts that must render to an exact result, and
// texts that must fail with a given line and message. Two parameterized suites run constexpr
// tables of cases, with the generator's own functions available to the templates. A case is parsed
// and then executed with its JSON data, and an error from either step arrives as a TemplateError.
// A last test renders one parsed template repeatedly and copies it.
struct Case {
    const char* name;
    const char* text;
    const char* data;  // JSON
    const char* expected;
};

// Shared data for cases whose data text is the word "table". The flags are the texts "1" and "0"
// as in real column data, so templates must compare them with eq: "0" is a text that isn't empty.
// Map lists b before a on purpose, for the case about sorted keys.
const Json kTable = Json::parse(R"({"table": {
    "ClassName": "DemoGenClass", "TableName": "demo_gen_class", "Count": 3, "Empty": "",
    "Columns": [
        {"ColumnName": "id", "GoField": "Id", "IsPk": "1", "IsList": "0", "Sort": 1},
        {"ColumnName": "class_name", "GoField": "ClassName", "IsPk": "0", "IsList": "1", "Sort": 2},
        {"ColumnName": "status", "GoField": "Status", "IsPk": "0", "IsList": "1", "Sort": 3}
    ],
    "Map": {"b": 2, "a": 1},
    "PkColumn": {"GoField": "Id"}
}})");

class TemplateCases : public ::testing::TestWithParam<Case> {};

TEST_P(TemplateCases, RendersExpectedText) {
    const Case& c = GetParam();
    // Converting to std::string compares the characters; comparing two char pointers would compare
    // addresses.
    const Json data = std::string(c.data) == "table" ? kTable : Json::parse(c.data);
    std::string out;
    try {
        out = Template::parse(c.name, c.text, GenCodeService::templateFunctions()).execute(data);
    } catch (const TemplateError& e) {
        // Reports the engine's message with template name and line, which an uncaught exception
        // would show less clearly.
        FAIL() << e.what();
    }
    EXPECT_EQ(out, c.expected) << c.text;
}

// Several cases depend on small details. "{{-3}}" is a number because a trim dash needs white
// space after it. In variables_and_assign "=" changes the outer $n, 1 + 2 + 3 = 6, while ":="
// inside a block makes a new variable that ends with the block. The short-circuit case would fail
// if index ran on the empty list. print puts a space only between two operands that are both not
// text, so 1 2 "a" "b" gives "1 2ab".
constexpr Case kCases[] = {
    {"plain_text", "no actions at all\n", "{}", "no actions at all\n"},
    {"field_chain", "{{.table.ClassName}}/{{.table.PkColumn.GoField}}", "table", "DemoGenClass/Id"},
    {"missing_member", "[{{.table.Nope}}][{{.table.Nope.Deeper}}]", "table", "[<no value>][<no value>]"},
    {"dot_itself", "{{.}}", R"("x")", "x"},
    {"root_variable", "{{with .table.PkColumn}}{{.GoField}} of {{$.table.ClassName}}{{end}}", "table",
     "Id of DemoGenClass"},
    {"numbers_and_bools", "{{.a}} {{.b}} {{.c}} {{.d}}", R"({"a": 12, "b": -3, "c": 1.5, "d": true})",
     "12 -3 1.5 true"},
    {"literals", "{{\"q\\\"t\"}} {{`raw\\n`}} {{7}} {{false}}", "{}", "q\"t raw\\n 7 false"},
    {"trim_both_sides", "a  \n  {{- .x -}}  \n  b", R"({"x": "X"})", "aXb"},
    {"trim_left_only", "a \n{{- .x}} \n", R"({"x": "X"})", "aX \n"},
    {"minus_number_is_no_trim", "a {{-3}} b", "{}", "a -3 b"},
    {"comment", "a{{/* note */}}b{{- /* trimmed */ -}} c", "{}", "abc"},
    {"if_else", "{{if .a}}yes{{else}}no{{end}}|{{if .b}}yes{{else}}no{{end}}", R"({"a": "1", "b": ""})",
     "yes|no"},
    {"else_if_chain", "{{range .v}}{{if eq . 1}}one{{else if eq . 2}}two{{else}}many{{end}},{{end}}",
     R"({"v": [1, 2, 3]})", "one,two,many,"},
    {"falsy_values",
     "{{if .a}}x{{end}}{{if .b}}x{{end}}{{if .c}}x{{end}}{{if .d}}x{{end}}{{if .missing}}x{{end}}.",
     R"({"a": 0, "b": [], "c": {}, "d": null})", "."},
    {"range_elements", "{{range .table.Columns}}{{.GoField}};{{end}}", "table", "Id;ClassName;Status;"},
    {"range_index_element", "{{range $i, $c := .table.Columns}}{{$i}}={{$c.ColumnName}} {{end}}", "table",
     "0=id 1=class_name 2=status "},
    {"range_element_variable", "{{range $c := .table.Columns}}{{$c.Sort}}{{end}}", "table", "123"},
    {"range_else", "{{range .none}}x{{else}}empty{{end}}|{{range .missing}}x{{else}}gone{{end}}",
     R"({"none": []})", "empty|gone"},
    {"range_object_sorted_keys", "{{range $k, $v := .table.Map}}{{$k}}{{$v}}{{end}}", "table", "a1b2"},
    {"range_count", "{{range .n}}{{.}}{{end}}", R"({"n": 3})", "012"},
    {"with_else", "{{with .table.Empty}}set{{else}}unset{{end}} {{with .table.ClassName}}{{.}}{{end}}",
     "table", "unset DemoGenClass"},
    {"variables_and_assign", "{{$n := 1}}{{range .v}}{{$n = Sum $n .}}{{end}}{{$n}}", R"({"v": [2, 3]})",
     "6"},
    {"variable_scope_ends_with_block", "{{$x := \"out\"}}{{if true}}{{$x := \"in\"}}{{$x}}{{end}} {{$x}}",
     "{}", "in out"},
    {"comparisons",
     "{{eq 1 1}} {{ne \"a\" \"b\"}} {{lt 1 2}} {{le 2 2}} {{gt 1 2}} {{ge 1.5 1}} {{eq \"b\" \"a\" \"b\"}}",
     "{}", "true true true true false true true"},
    {"logic", "{{and 1 0}} {{and 1 \"x\"}} {{or 0 \"\"}} {{or 0 \"y\"}} {{not 0}} {{not \"a\"}}", "{}",
     "0 x  y true false"},
    {"and_short_circuits", "{{and .missing (index .list 5)}}|{{or 1 (index .list 5)}}", R"({"list": []})",
     "<no value>|1"},
    {"pipelines", "{{.n | CaseCamel}} {{\"a_b\" | CaseCamelLower | UcFirst}} {{.n | printf \"%s!\"}}",
     R"({"n": "user_name"})", "UserName AB user_name!"},
    {"parenthesised",
     "{{(index .table.Columns 1).GoField}} {{if and (eq .table.Count 3) (ne .table.ClassName "
     "\"\")}}ok{{end}}",
     "table", "ClassName ok"},
    {"generator_functions",
     "{{UcFirst \"abc\"}} {{UcFirst \"1a\"}} {{Sum 2 3}} {{CaseCamel \"sys_user\"}} {{CaseCamelLower "
     "\"IP_addr\"}} "
     "{{HasSuffix \"user_status\" \"status\"}} {{HasSuffix \"a\" \"A\"}} {{ContainsI \"VarChar(20)\" "
     "\"CHAR\"}} "
     "{{VueTag \"</template>\"}} {{SqlText \"O'Brien\"}}",
     "{}", "Abc 1a 5 SysUser iPAddr true false true </template> O''Brien"},
    {"len_index_print",
     "{{len .s}} {{len .l}} {{index .l 1}} {{index .m \"k\"}} {{print 1 2 \"a\" \"b\"}} {{printf "
     "\"%d-%5s|%-3s|%q\" 7 \"ab\" \"c\" \"x\"}}",
     R"({"s": "abc", "l": [4, 5], "m": {"k": "v"}})", "3 2 5 v 1 2ab 7-   ab|c  |\"x\""},
    {"printed_lists_and_maps", "{{.l}} {{.m}} {{.n}}",
     R"({"l": [1, "a"], "m": {"z": 1, "a": [2]}, "n": null})", "[1 a] map[a:[2] z:1] <nil>"},
    {"html_not_escaped", "{{.h}}", R"({"h": "<a href=\"x\">&</a>"})", "<a href=\"x\">&</a>"},
    {"columns_filtered", "{{range .table.Columns}}{{if eq .IsList \"1\"}}{{.ColumnName}} {{end}}{{end}}",
     "table", "class_name status "},
    {"multiline_action", "{{if\n  .a\n}}A{{end}}", R"({"a": 1})", "A"},
};

// The case's name becomes part of the test's name, as in
// Table/TemplateCases.RendersExpectedText/plain_text. GoogleTest wants these names unique within
// the suite and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, TemplateCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

struct ErrorCase {
    const char* name;
    const char* text;
    const char* data;
    // True when parse itself must throw; false when the text is well formed and the error comes
    // from executing it with the data.
    bool parseError;
    int line;
    const char* message;  // part of the message
};

class TemplateErrors : public ::testing::TestWithParam<ErrorCase> {};

// Both kinds of error go through one catch block, so parse and execution errors must carry the
// same name, line and prefix format.
TEST_P(TemplateErrors, NameTemplateAndLine) {
    const ErrorCase& c = GetParam();
    try {
        Template t = Template::parse("go/model.template", c.text, GenCodeService::templateFunctions());
        // Reached only if parse succeeded, so a case marked as a parse error is reported here.
        EXPECT_FALSE(c.parseError) << "expected a parse error";
        t.execute(Json::parse(c.data));
        // FAIL returns from the test rather than throwing, so the handler below isn't entered.
        FAIL() << "no error";
    } catch (const TemplateError& e) {
        EXPECT_EQ(e.templateName(), "go/model.template");
        EXPECT_EQ(e.line(), c.line) << e.what();
        const std::string prefix = "template: go/model.template:" + std::to_string(c.line) + ": ";
        EXPECT_EQ(std::string(e.what()).substr(0, prefix.size()), prefix) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
}

// Some cases mark the limits of what passes elsewhere. A missing member prints as "<no value>",
// yet handing it to a function that wants a text is an error. Going deeper into a missing member
// is allowed, but asking a text for a field is not. A range over a number counts, while a range
// over a text fails.
constexpr ErrorCase kErrors[] = {
    {"unknown_function", "a\nb\n{{Nope .x}}", "{}", true, 3, "function \"Nope\" not defined"},
    {"undefined_variable", "{{if 1}}\n{{$x := 1}}{{end}}\n{{$x}}", "{}", true, 3,
     "undefined variable \"$x\""},
    {"unclosed_action", "line\n{{.a", "{}", true, 2, "unclosed action"},
    {"missing_end", "{{range .a}}\nx\n", "{}", true, 1, "without {{end}}"},
    {"stray_end", "x\n\n{{end}}", "{}", true, 3, "unexpected {{end}}"},
    {"stray_else", "{{else}}", "{}", true, 1, "unexpected {{else}}"},
    {"empty_action", "\n{{ }}", "{}", true, 2, "missing value"},
    {"bad_character", "{{.a ; .b}}", "{}", true, 1, "unexpected \";\""},
    {"unterminated_string", "\n\n{{\"abc}}", "{}", true, 3, "unterminated quoted string"},
    {"argument_to_value", "{{.a .b}}", "{}", false, 1, "can't give argument"},
    {"field_of_text", "\n{{.a.b}}", R"({"a": "text"})", false, 2, "can't evaluate field b in type string"},
    {"wrong_argument_count", "\n\n\n{{Sum 1}}", "{}", false, 4, "wrong number of args for Sum"},
    {"wrong_argument_type", "{{UcFirst .n}}", R"({"n": 5})", false, 1, "expected string"},
    {"missing_argument", "\n{{CaseCamel .none}}", "{}", false, 2, "expected string; got no value"},
    {"incomparable", "{{eq \"a\" 1}}", "{}", false, 1, "incompatible types for comparison"},
    {"range_over_text", "{{range .s}}{{end}}", R"({"s": "abc"})", false, 1, "range can't iterate over abc"},
    {"index_out_of_range", "{{index .l 3}}", R"({"l": [1]})", false, 1, "index out of range"},
};

// The prefix Table can be used again because the fixture's name, TemplateErrors, keeps the full
// test names apart.
INSTANTIATE_TEST_SUITE_P(Table, TemplateErrors, ::testing::ValuesIn(kErrors),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                             return std::string(info.param.name);
                         });

// A parsed template can be executed again with other data, numbers first and then a text, and
// nothing from one run shows up in the next.
TEST(TemplateTree, ParsedOnceRenderedWithAnyData) {
    // No functions are passed, as range and the dot belong to the language itself.
    const Template t = Template::parse("t", "{{range .}}<{{.}}>{{end}}");
    EXPECT_EQ(t.execute(Json::parse("[1, 2]")), "<1><2>");
    EXPECT_EQ(t.execute(Json::parse(R"(["a"])")), "<a>");
    const Template copy = t;
    // The copy renders by itself and keeps its name; a range without an else part gives no text
    // for an empty list.
    EXPECT_EQ(copy.execute(Json::array()), "");
    EXPECT_EQ(copy.name(), "t");
}

}  // namespace
}  // namespace velmo::gen
