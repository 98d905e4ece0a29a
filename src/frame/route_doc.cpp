/*
 * Turns the validation rules of request parameters into JSON Schema keywords and builds the schema
 * values that describe reply data. paramDoc() does the first part: it parses a rule string, lets
 * applyRule() write each rule's keywords into the ParamDoc, files the messages by keyword and
 * finally asks exampleOf() for a sample based on the finished keywords. The schema builders after
 * it return plain Json values that nest in one another. The form field helpers fill a ParamDoc
 * directly, without parsing rules.
 */
#include "frame/route_doc.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace velmo::frame {

namespace {

bool isText(const ParamDoc& p) { return p.type == "string"; }
bool isNumeric(const ParamDoc& p) { return p.type == "integer" || p.type == "number"; }

/// A rule argument as a JSON number (integer when it has no fraction).
Json numberArg(const std::string& arg) {
    // "30" reads as 30.0, survives the round trip through int64_t and becomes the integer 30;
    // "0.5" truncates to 0, differs and stays 0.5. Text that does not start with a number gives 0.
    const double v = std::strtod(arg.c_str(), nullptr);
    const auto whole = static_cast<int64_t>(v);
    return static_cast<double>(whole) == v ? Json(whole) : Json(v);
}

/// A rule's value list in the parameter's own type: numbers for a numeric parameter.
Json enumOf(const ParamDoc& p, const Rule& rule) {
    Json values = Json::array();
    for (const auto& arg : rule.args) {
        std::string item(arg);
        // Blanks around an argument are cut, so " b" becomes "b". For an argument of blanks alone
        // both searches return npos: the first erase empties it, and npos + 1 wraps to 0, a valid
        // position for the second.
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        values.push_back(isNumeric(p) ? numberArg(item) : Json(item));
    }
    // Absent and empty pass every rule but `required`, so an optional text may also be "".
    if (isText(p) && !p.required) values.push_back("");
    return values;
}

/// The pattern of a pattern rule; an optional text may also be empty.
std::string patternOf(const ParamDoc& p, std::string_view word) {
    std::string pattern(rulePattern(word));
    if (word == "integer") pattern = "^[+-]?[0-9]+$";
    // An optional integer text gets "^$|^[+-]?[0-9]+$", which accepts "" as well as "-12".
    return p.required ? pattern : "^$|" + pattern;
}

/// The keyword a rule maps to, with its value set into `keywords`; "" for a rule no keyword expresses.
std::string applyRule(ParamDoc& p, const Rule& rule) {
    const std::string& w = rule.word;
    if (w == "required") {
        if (isText(p)) {
            // The maximum keeps a stricter bound set by an earlier rule: "length:3,30|required"
            // stays at 3, while `required` alone gives 1.
            p.keywords["minLength"] = std::max<int64_t>(1, p.keywords.value("minLength", int64_t{0}));
            return "minLength";
        }
        if (p.type == "array") {
            p.keywords["minItems"] = 1;
            return "minItems";
        }
        // No keyword is set for the remaining types. The returned word only files the rule's
        // message; ParamDoc::required carries the fact itself.
        return "required";
    }
    if (w == "length" && isText(p)) {
        // Both bounds are set, but the rule's message is filed under maxLength alone, which leaves
        // minLength to the message of `required`.
        p.keywords["minLength"] = numberArg(rule.args[0]);
        p.keywords["maxLength"] = numberArg(rule.args[1]);
        return "maxLength";
    }
    if ((w == "min" || w == "max") && isNumeric(p)) {
        const char* keyword = w == "min" ? "minimum" : "maximum";
        p.keywords[keyword] = numberArg(rule.args[0]);
        return keyword;
    }
    if (w == "in") {
        p.keywords["enum"] = enumOf(p, rule);
        return "enum";
    }
    if ((w == "password" || w == "phone" || w == "email" || w == "integer") && isText(p)) {
        p.keywords["pattern"] = patternOf(p, w);
        return "pattern";
    }
    return "";
}

/// A value every keyword of `p` accepts, for a required parameter.
Json exampleOf(const ParamDoc& p) {
    const Json& k = p.keywords;
    if (k.contains("enum")) {
        for (const auto& v : k["enum"]) {
            // An empty text is no useful sample for a required parameter. A number differs from ""
            // too, so a numeric list yields its first entry.
            if (v != "") return v;
        }
    }
    if (isNumeric(p)) {
        // Starts at 1, is raised to the minimum and then lowered to the maximum: a minimum of 5
        // gives 5, a maximum of 0 gives 0. std::to_string() writes "5.000000", which numberArg()
        // turns back into the integer 5.
        double v = std::max(1.0, k.value("minimum", 1.0));
        if (k.contains("maximum")) v = std::min(v, k["maximum"].get<double>());
        return numberArg(std::to_string(v));
    }
    if (p.type == "boolean") return true;
    if (p.type == "array") return Json::array({p.itemType == "string" ? Json("1") : Json(1)});
    if (p.type == "object") return Json::object();
    const std::string rule = p.rules;
    // Texts with a pattern need a sample of that shape. The rule string is searched in this order
    // and the first word found decides.
    if (rule.find("password") != std::string::npos) return "Velmo2024";
    if (rule.find("phone") != std::string::npos) return "13800138000";
    if (rule.find("email") != std::string::npos) return "user@example.com";
    if (rule.find("integer") != std::string::npos) return "1";
    std::string text = p.name;
    // Any other text uses the parameter's own name, cut to the upper bound: with a maxLength of 4,
    // "userName" becomes "user".
    const auto max = static_cast<size_t>(k.value("maxLength", int64_t{64}));
    if (text.size() > max) text.resize(max);
    return text;
}

}  // namespace

namespace detail {

Json scalarSchema(std::string_view type) {
    Json out = Json::object();
    out["type"] = type;
    return out;
}

ParamDoc paramDoc(std::string_view name, const char* type, const char* item, std::string_view rules) {
    ParamDoc doc;
    doc.name = std::string(name);
    doc.type = type;
    doc.itemType = item;
    doc.keywords = Json::object();
    doc.messages = Json::object();
    const std::vector<Rule> parsed = parseRules(rules);
    // Must be known before the loop, because enumOf() and patternOf() read it: in
    // "in:a,b|required" the list is handled first and would otherwise admit "" as well.
    doc.required =
        std::any_of(parsed.begin(), parsed.end(), [](const Rule& r) { return r.word == "required"; });
    for (const Rule& rule : parsed) {
        if (!doc.rules.empty()) doc.rules += '|';
        doc.rules += rule.word;
        for (size_t i = 0; i < rule.args.size(); ++i) {
            doc.rules += (i == 0 ? ':' : ',');
            doc.rules += rule.args[i];
        }
        const std::string message = ruleMessage(rule, name);
        const std::string keyword = applyRule(doc, rule);
        // The first rule that maps to a keyword keeps its message there; a later one does not
        // replace it.
        if (!keyword.empty() && !doc.messages.contains(keyword)) doc.messages[keyword] = message;
        // The joined text takes only rules that bring a message of their own, whereas the messages
        // per keyword are filled for the others too.
        if (!rule.message.empty()) {
            if (!doc.message.empty()) doc.message += "; ";
            doc.message += message;
        }
    }
    // Runs after the loop, since the sample depends on the keywords and the rule string of all
    // rules together.
    if (doc.required) doc.example = exampleOf(doc);
    return doc;
}

}  // namespace detail

Json textSchema() { return detail::scalarSchema("string"); }
Json integerSchema() { return detail::scalarSchema("integer"); }
Json numberSchema() { return detail::scalarSchema("number"); }
Json booleanSchema() { return detail::scalarSchema("boolean"); }
Json anySchema() { return Json::object(); }

Json nullSchema() {
    // OpenAPI 3.0 has no null type, so this is a nullable object that may hold no properties.
    return Json{{"type", "object"}, {"nullable", true}, {"maxProperties", 0}, {"description", "null"}};
}

Json nullable(Json schema) {
    schema["nullable"] = true;
    return schema;
}

Json arrayOf(Json item) { return Json{{"type", "array"}, {"items", std::move(item)}}; }

Json mapOf(Json item) { return Json{{"type", "object"}, {"additionalProperties", std::move(item)}}; }

Json objectSchema(std::initializer_list<std::pair<std::string, Json>> members) {
    return withMembers(Json{{"type", "object"}, {"properties", Json::object()}}, members);
}

Json withMembers(Json schema, std::initializer_list<std::pair<std::string, Json>> extra) {
    // Indexing creates a null entry when the schema has no list yet; the next line makes it an
    // array. A list already there is extended.
    Json& required = schema["required"];
    if (!required.is_array()) required = Json::array();
    for (const auto& [key, value] : extra) {
        schema["properties"][key] = value;
        required.push_back(key);
    }
    // OpenAPI 3.0 does not allow an empty "required" list, so an object without members drops the
    // key.
    if (required.empty()) schema.erase("required");
    return schema;
}

Json named(std::string name, Json schema) {
    schema["x-name"] = std::move(name);
    return schema;
}

Json refTo(std::string name) { return Json{{"x-ref", std::move(name)}}; }

std::string recordName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle() returns a buffer from malloc, which the caller must release with free,
    // hence the deleter. When it fails, the raw type name is used instead.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    const size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

ParamDoc fileField(std::string name, std::string description, bool required) {
    ParamDoc doc;
    doc.name = std::move(name);
    doc.type = "file";
    doc.required = required;
    doc.keywords = Json::object();
    doc.messages = Json::object();
    doc.description = std::move(description);
    return doc;
}

ParamDoc choiceField(std::string name, std::vector<std::string> values, std::string description,
                     bool required) {
    // Borrows the common setup from fileField() and then replaces the type, so a change there
    // reaches choice fields too.
    ParamDoc doc = fileField(std::move(name), std::move(description), required);
    doc.type = "string";
    doc.keywords["enum"] = values;
    // front() is undefined on an empty vector, so a field without choices gets no example.
    if (required && !values.empty()) doc.example = values.front();
    return doc;
}

RouteDoc takesForm(std::vector<ParamDoc> fields) {
    RouteDoc doc;
    doc.known = true;
    doc.form = true;
    doc.params = std::move(fields);
    return doc;
}

}  // namespace velmo::frame
