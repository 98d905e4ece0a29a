#pragma once
// Rule-based validation of request parameters: "required|length:1,100#msg one|msg two".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/json.hpp"
#include "frame/params.hpp"

namespace velmo::frame {

/// One rule word with its arguments and its own message (empty: the word's default message).
struct Rule {
    std::string word;
    std::vector<std::string> args;
    std::string message;
};

/// Parses a rule text: rules separated by "|", each "word[:args]", then after "#" one message per rule.
/// Rule texts are declarations of the code, so a mistake in one throws std::logic_error: a word that is
/// not a rule word (required, required-if, min, max, in, length, integer, password, phone, email), min or
/// max without one number, length without two numbers, in without items.
std::vector<Rule> parseRules(std::string_view text);

/// Checks one parameter against its rules in written order and returns the first failure's message,
/// with ":attribute", ":min" and ":max" replaced and white space tidied. `value` is null when the
/// parameter is absent; `all` is the whole parameter set (for required-if).
std::optional<std::string> validateValue(const std::vector<Rule>& rules, std::string_view attribute,
                                         const Json* value, const Params& all);

/// The default message of a rule word, before substitution.
std::string_view defaultRuleMessage(std::string_view word);

/// The message a failing rule answers for `attribute`, as validateValue gives it.
std::string ruleMessage(const Rule& rule, std::string_view attribute);

/// The regular expression (ECMAScript syntax, matched against the whole text) that the rule word
/// password, phone or email checks; "" for every other word.
std::string_view rulePattern(std::string_view word);

}  // namespace velmo::frame
