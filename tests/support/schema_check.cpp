/*
 * Walks a JSON value and its schema side by side and collects the mismatches as texts instead of
 * stopping at the first. check() handles references, null and type, then hands over to a helper
 * for each kind of value; the helpers for combined schemas and object members call check() again
 * with a longer path. The failures list is shared by the whole walk, except that oneOf options are
 * tried with checkers of their own.
 */
#include "support/schema_check.hpp"

#include <regex>

namespace velmo::test {

namespace {

// One walk over a value. It keeps a reference to the document, which must outlive it, and gathers
// the results in failures.
class Checker {
  public:
    explicit Checker(const Json& document) : document_(document) {}

    // Checks one value against one schema; `at` is its path from the root. For the third entry of
    // a member "items" the path grows from "$" to "$.items" to "$.items[2]".
    void check(const Json& value, const Json& schema, const std::string& at) {
        if (!schema.is_object()) return;
        // A reference replaces the schema that holds it: keywords standing beside $ref are not
        // looked at.
        if (schema.contains("$ref")) return check(value, resolve(schema["$ref"].get<std::string>()), at);
        if (value.is_null()) {
            // Null matches a nullable schema, and one that says nothing of the type (any value).
            if (!schema.value("nullable", false) && schema.contains("type"))
                fail(at, "null where not nullable");
            // A schema made of allOf has often no type of its own, so its parts decide about null:
            // a part with type "string" and no nullable reports it. With nullable set on the outer
            // schema the parts are not asked.
            if (schema.contains("allOf") && !schema.value("nullable", false)) checkAll(value, schema, at);
            return;
        }
        // A wrong type ends the check of this value, as the later keywords would only add
        // follow-up failures.
        if (schema.contains("type") && !hasType(value, schema["type"].get<std::string>())) {
            return fail(at, "expected " + schema["type"].get<std::string>() + ", got " + value.dump());
        }
        checkAll(value, schema, at);
        if (schema.contains("oneOf")) checkOneOf(value, schema["oneOf"], at);
        if (schema.contains("enum") &&
            std::find(schema["enum"].begin(), schema["enum"].end(), value) == schema["enum"].end()) {
            fail(at, value.dump() + " not in " + schema["enum"].dump());
        }
        if (value.is_object()) checkObject(value, schema, at);
        if (value.is_array() && schema.contains("items")) {
            for (size_t i = 0; i < value.size(); ++i)
                check(value[i], schema["items"], at + "[" + std::to_string(i) + "]");
        }
        if (value.is_string()) checkText(value.get<std::string>(), schema, at);
        if (value.is_number()) checkNumber(value.get<double>(), schema, at);
    }

    std::vector<std::string> failures;

  private:
    // Finds the schema a reference names. The document must have components.schemas when such a
    // reference occurs, because operator[] on a const value does not check for a missing key. An
    // unknown name is reported and then treated as the empty schema, which accepts any value.
    const Json& resolve(const std::string& ref) {
        // Static because a reference to it is returned.
        static const Json kNothing = Json::object();
        const std::string prefix = "#/components/schemas/";
        if (ref.rfind(prefix, 0) != 0) return kNothing;
        const Json& schemas = document_["components"]["schemas"];
        const std::string name = ref.substr(prefix.size());
        if (!schemas.contains(name)) {
            failures.push_back("unresolved " + ref);
            return kNothing;
        }
        return schemas[name];
    }

    static bool hasType(const Json& v, const std::string& type) {
        if (type == "object") return v.is_object();
        if (type == "array") return v.is_array();
        if (type == "string") return v.is_string();
        // Goes by how the number was parsed: 1 is an integer, 1.0 is a floating-point value and
        // fails.
        if (type == "integer") return v.is_number_integer() || v.is_number_unsigned();
        if (type == "number") return v.is_number();
        if (type == "boolean") return v.is_boolean();
        return false;
    }

    void checkAll(const Json& value, const Json& schema, const std::string& at) {
        if (!schema.contains("allOf")) return;
        for (const auto& part : schema["allOf"]) check(value, part, at);
    }

    // Exactly one option must match. With two options that both fail, the text is "matches 0 of
    // oneOf" followed by the reasons of both, one to a line; with two that both match it reports
    // 2.
    void checkOneOf(const Json& value, const Json& options, const std::string& at) {
        size_t matches = 0;
        std::vector<std::string> reasons;
        for (const auto& option : options) {
            // A fresh checker for each option, so that the failures of a rejected option do not
            // count against the value when another one matches.
            Checker inner(document_);
            inner.check(value, option, at);
            if (inner.failures.empty()) {
                ++matches;
            } else {
                reasons.insert(reasons.end(), inner.failures.begin(), inner.failures.end());
            }
        }
        if (matches == 1) return;
        std::string text = "matches " + std::to_string(matches) + " of oneOf";
        for (const auto& r : reasons) text += "\n    " + r;
        fail(at, text);
    }

    void checkObject(const Json& value, const Json& schema, const std::string& at) {
        if (schema.contains("required")) {
            for (const auto& key : schema["required"]) {
                // Looks for the key alone: a required member that is null counts as present, and
                // its own schema decides about the null.
                if (!value.contains(key.get<std::string>())) fail(at, "missing " + key.get<std::string>());
            }
        }
        const Json* props = schema.contains("properties") ? &schema["properties"] : nullptr;
        // A listed member is checked by its own schema, another one by additionalProperties when
        // the schema has it. Otherwise an unlisted member is accepted.
        for (const auto& [key, member] : value.items()) {
            if (props != nullptr && props->contains(key)) {
                check(member, (*props)[key], at + "." + key);
            } else if (schema.contains("additionalProperties")) {
                check(member, schema["additionalProperties"], at + "." + key);
            }
        }
        if (schema.contains("maxProperties") && value.size() > schema["maxProperties"].get<size_t>()) {
            fail(at, "too many members");
        }
    }

    void checkText(const std::string& text, const Json& schema, const std::string& at) {
        size_t length = 0;
        // Counts characters, not bytes, by leaving out UTF-8 continuation bytes (10xxxxxx). "é" is
        // C3 A9: C3 counts, A9 & C0 is 80 and does not, so the length is 1.
        for (unsigned char c : text) length += (c & 0xC0) != 0x80;
        if (schema.contains("minLength") && length < schema["minLength"].get<size_t>()) fail(at, "too short");
        if (schema.contains("maxLength") && length > schema["maxLength"].get<size_t>()) fail(at, "too long");
        // Searches for the pattern anywhere in the text; it must bring its own ^ and $ to cover
        // the whole.
        if (schema.contains("pattern") &&
            !std::regex_search(text,
                               std::regex(schema["pattern"].get<std::string>(), std::regex::ECMAScript))) {
            fail(at, "\"" + text + "\" does not match " + schema["pattern"].get<std::string>());
        }
    }

    void checkNumber(double v, const Json& schema, const std::string& at) {
        // Both bounds are inclusive: a value equal to the minimum or maximum passes.
        if (schema.contains("minimum") && v < schema["minimum"].get<double>()) fail(at, "below minimum");
        if (schema.contains("maximum") && v > schema["maximum"].get<double>()) fail(at, "above maximum");
    }

    void fail(const std::string& at, const std::string& what) { failures.push_back(at + ": " + what); }

    const Json& document_;
};

}  // namespace

std::vector<std::string> schemaViolations(const Json& value, const Json& schema, const Json& document) {
    Checker checker(document);
    checker.check(value, schema, "$");
    return checker.failures;
}

}  // namespace velmo::test
