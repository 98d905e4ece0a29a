/*
 * Turns table and column names into identifiers for generated code. The camel and snake
 * conversions first pass the text through separateDigits, so that a run of digits next to letters
 * counts as a word of its own, and then walk the result character by character. memberName stands
 * apart: it keeps the spelling and changes only what a C++ member name cannot hold.
 */
#include "gen/names.hpp"

#include <cctype>
#include <set>

namespace velmo::gen {

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSmall(char c) { return c >= 'a' && c <= 'z'; }
bool isCapital(char c) { return c >= 'A' && c <= 'Z'; }
bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

/// Step one: every letter-digits-letter group, taken from left to right without overlap, gets blanks
/// around its digits ("user2name" becomes "user 2 name"); step two: trims the ends.
std::string separateDigits(std::string_view in) {
    std::string out;
    size_t i = 0;
    while (i < in.size()) {
        // The next run of digits; a match starts one letter before it when that letter is still free.
        size_t d = i;
        while (d < in.size() && !isDigit(in[d])) ++d;
        // No digits remain, so the rest is copied unchanged.
        if (d == in.size()) {
            out.append(in.substr(i));
            break;
        }
        // Either letter may be missing: "user2" becomes "user 2". A letter that closed the
        // previous group lies before i and cannot open the next one, so "a1b2c" becomes "a 1 b2
        // c".
        size_t start = d;
        std::string first;
        if (d > i && isAsciiLetter(in[d - 1])) {
            start = d - 1;
            first = std::string(1, in[d - 1]);
        }
        out.append(in.substr(i, start - i));
        size_t e = d;
        while (e < in.size() && isDigit(in[e])) ++e;
        std::string third;
        if (e < in.size() && isAsciiLetter(in[e])) third = std::string(1, in[e]);
        if (!first.empty()) out += first + " ";
        out.append(in.substr(d, e - d));
        if (!third.empty()) out += " " + third;
        // Resumes after the closing letter, which is already in the output; e is past at least one
        // digit, so the loop always advances.
        i = e + third.size();
    }
    size_t b = 0;
    size_t n = out.size();
    while (b < n && isWhite(out[b])) ++b;
    while (n > b && isWhite(out[n - 1])) --n;
    return out.substr(b, n - b);
}

// Capitals and digits are kept, small letters are raised while capitalise is set, and everything
// else is dropped, including separators and non-ASCII bytes.
std::string camelWalk(std::string_view in, bool capitalise) {
    std::string out;
    for (char c : in) {
        if (isCapital(c) || isDigit(c)) {
            out += c;
        } else if (isSmall(c)) {
            out += capitalise ? static_cast<char>(c - 'a' + 'A') : c;
        }
        // Recomputed after each character, so a separator affects only the one right after it. In
        // "user 2 name" the blank after 2 raises the n, giving "User2Name"; without separateDigits
        // it would stay small.
        capitalise = c == ' ' || c == '-' || c == '.' || c == '_';
    }
    return out;
}

}  // namespace

std::string caseCamel(std::string_view text) { return camelWalk(separateDigits(text), true); }

std::string caseCamelLower(std::string_view text) {
    std::string s(text);
    // Only the first character is lowered; later capitals survive the walk, so "IP_addr" becomes
    // "iP_addr" and then "iPAddr".
    if (!s.empty() && isCapital(s[0])) s[0] = static_cast<char>(s[0] - 'A' + 'a');
    return camelWalk(separateDigits(s), false);
}

std::string caseSnake(std::string_view text) {
    const std::string in = separateDigits(text);
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == ' ' || c == '-' || c == '.' || c == '_') {
            out += '_';
            continue;
        }
        // At the end of the text next is '\0', neither small nor capital, so no underscore is
        // added after the last character.
        const char next = i + 1 < in.size() ? in[i + 1] : '\0';
        // A capital that starts a word (capital followed by small) gets "_" before it, a small letter
        // followed by a capital "_" after it, unless one is already there.
        if (isCapital(c) && isSmall(next) && !out.empty() && out.back() != '_') out += '_';
        out += c;
        // In "demoModule" the o adds the underscore here, and the check above then sees it and
        // adds no second one before M. In "HTTPServer" only the S precedes a small letter, giving
        // "http_server".
        if (isSmall(c) && isCapital(next)) out += '_';
    }
    // Lowering comes last because the word boundaries above are found by the capitals.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string ucFirst(std::string_view text) {
    std::string s(text);
    if (!s.empty() && isSmall(s[0])) s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

std::string memberName(std::string_view field) {
    static const std::set<std::string, std::less<>> kTaken = {
        "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case",
        "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const", "consteval",
        "constexpr", "constinit", "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype",
        "default", "delete", "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern",
        "false", "float", "for", "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace",
        "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or", "or_eq", "private", "protected",
        "public", "register", "reinterpret_cast", "requires", "return", "short", "signed", "sizeof", "static",
        "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local", "throw",
        "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual", "void",
        "volatile", "wchar_t", "while", "xor", "xor_eq",
        // names of the generated records and of the macros every translation unit sees
        "page", "kColumns", "kFields", "assert", "errno", "NULL", "EOF", "stdin", "stdout", "stderr"};
    std::string out;
    for (unsigned char c : field) out += std::isalnum(c) != 0 || c == '_' ? static_cast<char>(c) : '_';
    // An empty field becomes "f", and "2fa" becomes "f2fa".
    if (out.empty() || std::isdigit(static_cast<unsigned char>(out.front())) != 0) out.insert(0, "f");
    // Checked after the replacement, so a name that only then turns into a keyword is caught too:
    // "not-eq" becomes "not_eq" and then "not_eq_".
    if (kTaken.count(out) != 0) out += '_';
    return out;
}

}  // namespace velmo::gen
