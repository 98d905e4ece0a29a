/*
 * Turns rule texts into lists of Rule and checks parameter values against them. parseRules splits
 * the text and has checkDeclared refuse faulty declarations, so mistakes surface as exceptions
 * rather than as rules that do nothing. validateValue walks the list, decides the two presence
 * rules itself, hands the other words to passes, and stops at the first failure, whose text
 * ruleMessage builds. Values are compared in their paramText form, whatever their JSON type.
 */
#include "frame/validation.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <stdexcept>

namespace velmo::frame {

namespace {

std::string_view trimView(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Empty pieces are kept, so "a||b" gives three and an empty text gives one. parseRules relies on
// this to keep messages in their positions.
std::vector<std::string> split(std::string_view text, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(sep, start);
        out.emplace_back(text.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos) return out;
        start = at + 1;
    }
}

std::optional<double> readNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::string s(text);
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(s.c_str(), &end);
    // The end test refuses trailing text such as "12abc"; ERANGE refuses values a double cannot
    // hold. Exponents are still accepted, so "1e3" reads as 1000.
    if (end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
    // strtod also reads hexadecimal and "inf"; only decimal forms count as numbers here.
    for (char c : s) {
        if (c == 'x' || c == 'X') return std::nullopt;
    }
    return v;
}

// Looks only at the form, an optional sign and then digits. There is no range limit, so a digit
// string too long for int64_t passes too.
bool isInteger(std::string_view s) {
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

size_t utf8Length(std::string_view s) {
    size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a three-byte character
    // counts as one.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

/// A number as the messages show it: no trailing zeros, no trailing point.
std::string plainNumber(const std::string& arg) {
    auto v = readNumber(trimView(arg));
    if (!v) return std::string(trimView(arg));
    // The 1e15 limit keeps the cast within long long. "100.0" is shown as "100", while "0.50" goes
    // on to std::to_string as "0.500000" and is cut back to "0.5".
    if (std::floor(*v) == *v && std::fabs(*v) < 1e15) return std::to_string(static_cast<long long>(*v));
    std::string s = std::to_string(*v);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

std::string integerBound(const std::string& arg) {
    auto v = readNumber(trimView(arg));
    return v ? std::to_string(static_cast<long long>(*v)) : std::string(trimView(arg));
}

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a replacement that itself contains `from`
    // cannot loop forever. `from` must not be empty.
    for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
        s.replace(pos, from.size(), to);
    }
}

std::string tidy(std::string s) {
    std::string_view t = trimView(s);
    std::string out;
    out.reserve(t.size());
    for (size_t i = 0; i < t.size();) {
        size_t run = i;
        while (run < t.size() && std::isspace(static_cast<unsigned char>(t[run]))) ++run;
        // Only runs of two or more white space characters become one space; a single tab or line
        // break inside the text stays as it is.
        if (run - i >= 2) {
            out += ' ';
            i = run;
        } else {
            out += t[i++];
        }
    }
    return out;
}

// Null, an empty string and an empty array count as not given. 0, false and an empty object count
// as given, so they satisfy "required".
bool present(const Json* value) {
    if (value == nullptr || value->is_null()) return false;
    if (value->is_array()) return !value->empty();
    if (value->is_string()) return !value->get_ref<const std::string&>().empty();
    return true;
}

// The arguments are name and value pairs, and one match is enough: "required-if:type,1,kind,2"
// applies when type is 1 or kind is 2. Names are trimmed but values are not, so a space after the
// comma before a value becomes part of it.
bool requiredIfApplies(const Rule& rule, const Params& all) {
    if (rule.args.size() % 2 != 0) return false;
    for (size_t i = 0; i + 1 < rule.args.size(); i += 2) {
        const Json* other = all.findByName(std::string(trimView(rule.args[i])));
        if (other != nullptr && paramText(*other) == rule.args[i + 1]) return true;
    }
    return false;
}

// validateValue calls this only for a given value with non-empty text. The expressions are static
// because compiling a std::regex is costly; they are built on the first call and shared
// afterwards.
bool passes(const Rule& rule, const std::string& text) {
    static const std::regex kPassword(std::string(rulePattern("password")));
    static const std::regex kPhone(std::string(rulePattern("phone")));
    static const std::regex kEmail(std::string(rulePattern("email")));
    const std::string& w = rule.word;
    // Both compare the numeric value, never the text's length: "9" fails min:10. Text that is not
    // a number fails as well.
    if (w == "min" || w == "max") {
        auto v = readNumber(text);
        auto bound = rule.args.empty() ? std::nullopt : readNumber(trimView(rule.args[0]));
        if (!v || !bound) return false;
        return w == "min" ? *v >= *bound : *v <= *bound;
    }
    if (w == "in") {
        for (const auto& item : rule.args) {
            if (trimView(item) == text) return true;
        }
        return false;
    }
    if (w == "length") {
        if (rule.args.size() < 2) return false;
        auto lo = readNumber(trimView(rule.args[0])), hi = readNumber(trimView(rule.args[1]));
        if (!lo || !hi) return false;
        // Counts characters rather than bytes, and both bounds are inclusive.
        double n = static_cast<double>(utf8Length(text));
        return n >= *lo && n <= *hi;
    }
    if (w == "integer") return isInteger(text);
    if (w == "password") return std::regex_match(text, kPassword);
    if (w == "phone") return std::regex_match(text, kPhone);
    if (w == "email") return std::regex_match(text, kEmail);
    // parseRules lets no unknown word through, so only a Rule built by hand can arrive here with
    // one.
    return true;  // unknown words do not refuse input
}

}  // namespace

std::string_view rulePattern(std::string_view word) {
    // One letter and then 5 to 17 word characters, so 6 to 18 characters in all.
    if (word == "password") return "^[a-zA-Z]\\w{5,17}$";
    if (word == "phone") return "^1(3[0-9]|4[57]|5[0-35-9]|6[0-9]|7[02356-8]|8[0-9]|9[0-9])[0-9]{8}$";
    if (word == "email") return "^[\\w\\-.]+@[\\w\\-]+(\\.[\\w\\-]+)+$";
    return "";
}

// A rule's own message may use the same placeholders as the default one. With length:1,100 and the
// attribute "name", the default becomes "The name value length must be between 1 and 100".
std::string ruleMessage(const Rule& rule, std::string_view attribute) {
    std::string msg = rule.message.empty() ? std::string(defaultRuleMessage(rule.word)) : rule.message;
    if (rule.word == "length" && rule.args.size() >= 2) {
        replaceAll(msg, ":min", integerBound(rule.args[0]));
        replaceAll(msg, ":max", integerBound(rule.args[1]));
    } else if (rule.word == "min" && !rule.args.empty()) {
        replaceAll(msg, ":min", plainNumber(rule.args[0]));
    } else if (rule.word == "max" && !rule.args.empty()) {
        replaceAll(msg, ":max", plainNumber(rule.args[0]));
    }
    // The attribute goes in last, so a name that happens to contain ":min" or ":max" is not taken
    // for a placeholder.
    replaceAll(msg, ":attribute", attribute);
    return tidy(std::move(msg));
}

namespace {

/// A rule text is part of the code: a word no check knows, or bounds that are not numbers, would let
/// every value through unnoticed, so they stop the first use of the record instead.
void checkDeclared(const Rule& rule, std::string_view text) {
    // Keep this list in step with the words handled in validateValue and passes: a word missing
    // here is refused at parsing, and one listed without a check accepts every value.
    static constexpr std::string_view kWords[] = {"required", "required-if", "min",      "max",   "in",
                                                  "length",   "integer",     "password", "phone", "email"};
    const auto fail = [&](std::string_view why) {
        throw std::logic_error("validation rule \"" + rule.word + "\" in \"" + std::string(text) +
                               "\": " + std::string(why));
    };
    if (std::find(std::begin(kWords), std::end(kWords), rule.word) == std::end(kWords))
        fail("unknown rule word");
    // The count must match exactly, so "min:1,2" is refused just like "min".
    const auto numbers = [&](size_t n) {
        if (rule.args.size() != n) return false;
        return std::all_of(rule.args.begin(), rule.args.end(),
                           [](const std::string& a) { return readNumber(trimView(a)).has_value(); });
    };
    if ((rule.word == "min" || rule.word == "max") && !numbers(1)) fail("needs one number");
    if (rule.word == "length" && !numbers(2)) fail("needs two numbers");
    if (rule.word == "in" && rule.args.empty()) fail("needs its items");
}

}  // namespace

std::vector<Rule> parseRules(std::string_view text) {
    std::vector<Rule> rules;
    // The first '#' ends the rules, so no rule argument can contain one, while a message may. A
    // message cannot contain '|', which separates it from the next.
    size_t hash = text.find('#');
    std::string_view ruleText = trimView(text.substr(0, hash));
    std::vector<std::string> messages;
    if (hash != std::string_view::npos) messages = split(text.substr(hash + 1), '|');
    if (ruleText.empty()) return rules;
    size_t index = 0;
    for (const auto& item : split(ruleText, '|')) {
        std::string_view r = trimView(item);
        // An empty item uses up no message: "required||min:1#a|b" gives "a" to required and "b" to
        // min.
        if (r.empty()) continue;
        Rule rule;
        size_t colon = r.find(':');
        rule.word = std::string(trimView(r.substr(0, colon)));
        if (colon != std::string_view::npos) rule.args = split(r.substr(colon + 1), ',');
        // Messages belong to rules by position. One that is left out or empty leaves rule.message
        // empty, which makes ruleMessage use the default: in "required|min:1#|too small" only min
        // has its own text.
        if (index < messages.size()) rule.message = std::string(trimView(messages[index]));
        ++index;
        checkDeclared(rule, text);
        rules.push_back(std::move(rule));
    }
    return rules;
}

std::string_view defaultRuleMessage(std::string_view word) {
    if (word == "required" || word == "required-if") return "The :attribute field is required";
    if (word == "min") return "The :attribute value must be equal or greater than :min";
    if (word == "max") return "The :attribute value must be equal or lesser than :max";
    if (word == "in") return "The :attribute value is not in acceptable range";
    if (word == "length") return "The :attribute value length must be between :min and :max";
    if (word == "integer") return "The :attribute value must be an integer";
    if (word == "phone") return "The :attribute value must be a valid phone number";
    if (word == "email") return "The :attribute value must be a valid email address";
    if (word == "password") return "The :attribute value is not a valid password format";
    return "The :attribute value is invalid";
}

std::optional<std::string> validateValue(const std::vector<Rule>& rules, std::string_view attribute,
                                         const Json* value, const Params& all) {
    // Presence is judged on the JSON value, the other checks on its text. A null pointer, meaning
    // an absent parameter, gives empty text.
    const bool given = present(value);
    const std::string text = value ? paramText(*value) : std::string{};
    for (const auto& rule : rules) {
        bool ok;
        if (rule.word == "required") {
            ok = given;
        } else if (rule.word == "required-if") {
            ok = given || !requiredIfApplies(rule, all);
        } else {
            // An absent or empty value passes every rule but the presence ones, so an optional
            // parameter may carry min or length; add "required" to insist on it. The number 0 is
            // given and is checked, so it fails min:1.
            ok = !given || text.empty() || passes(rule, text);
        }
        if (!ok) return ruleMessage(rule, attribute);
    }
    return std::nullopt;
}

}  // namespace velmo::frame
