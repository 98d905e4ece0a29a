/*
 * Converts the SQL value variant into C++ types and JSON by visiting it with one overload per
 * alternative, and builds LIKE patterns from plain text. In the scalar readers NULL becomes
 * nullopt, so callers can tell a missing value from zero or empty text, and text that is no number
 * throws instead of turning into zero. Text read as an integer goes through one strict parser.
 */
#include "store/value.hpp"

#include <charconv>
#include <limits>
#include <stdexcept>

namespace velmo::store {

namespace {

// Reads the whole string or throws: from_chars takes no leading space or plus sign, and the ptr
// test refuses leftovers, so "12" gives 12 while "12.0", "12 " and "" throw invalid_argument.
template <class T>
T parseWhole(const std::string& s) {
    T out{};
    const char* first = s.data();
    const char* last = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(first, last, out);
    if (ec == std::errc::result_out_of_range) throw std::out_of_range("number out of range: " + s);
    if (ec != std::errc{} || ptr != last) throw std::invalid_argument("not a whole number: " + s);
    return out;
}

}  // namespace

std::optional<std::string> asText(const Value& v) {
    struct Visitor {
        std::optional<std::string> operator()(std::nullptr_t) const { return std::nullopt; }
        std::optional<std::string> operator()(int64_t i) const { return std::to_string(i); }
        std::optional<std::string> operator()(uint64_t u) const { return std::to_string(u); }
        std::optional<std::string> operator()(double d) const {
            // to_chars writes the shortest text that reads back as the same double, whatever the
            // locale: 0.1 gives "0.1". It writes no terminator, hence the length comes from ptr.
            char buf[64];
            auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, d);
            return std::string(buf, ptr);
        }
        std::optional<std::string> operator()(const std::string& s) const { return s; }
    };
    return std::visit(Visitor{}, v);
}

std::optional<int64_t> asI64(const Value& v) {
    struct Visitor {
        std::optional<int64_t> operator()(std::nullptr_t) const { return std::nullopt; }
        std::optional<int64_t> operator()(int64_t i) const { return i; }
        std::optional<int64_t> operator()(uint64_t u) const {
            if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
                throw std::out_of_range("unsigned value does not fit a signed integer");
            }
            return static_cast<int64_t>(u);
        }
        // The fraction is cut off towards zero, so 2.9 gives 2 and -2.9 gives -2.
        std::optional<int64_t> operator()(double d) const { return static_cast<int64_t>(d); }
        std::optional<int64_t> operator()(const std::string& s) const { return parseWhole<int64_t>(s); }
    };
    return std::visit(Visitor{}, v);
}

std::optional<uint64_t> asU64(const Value& v) {
    struct Visitor {
        std::optional<uint64_t> operator()(std::nullptr_t) const { return std::nullopt; }
        std::optional<uint64_t> operator()(int64_t i) const {
            if (i < 0) throw std::out_of_range("negative value read as unsigned");
            return static_cast<uint64_t>(i);
        }
        std::optional<uint64_t> operator()(uint64_t u) const { return u; }
        std::optional<uint64_t> operator()(double d) const {
            if (d < 0) throw std::out_of_range("negative value read as unsigned");
            return static_cast<uint64_t>(d);
        }
        std::optional<uint64_t> operator()(const std::string& s) const {
            // from_chars refuses a minus sign for unsigned types, which would end as
            // invalid_argument; testing it first reports "-5" as out_of_range, like a negative
            // integer.
            if (!s.empty() && s[0] == '-') throw std::out_of_range("negative value read as unsigned: " + s);
            return parseWhole<uint64_t>(s);
        }
    };
    return std::visit(Visitor{}, v);
}

std::optional<double> asF64(const Value& v) {
    struct Visitor {
        std::optional<double> operator()(std::nullptr_t) const { return std::nullopt; }
        std::optional<double> operator()(int64_t i) const { return static_cast<double>(i); }
        std::optional<double> operator()(uint64_t u) const { return static_cast<double>(u); }
        std::optional<double> operator()(double d) const { return d; }
        std::optional<double> operator()(const std::string& s) const {
            double out = 0;
            auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
            // Text beyond the range of a double, such as 1e999, ends here too and raises
            // invalid_argument, unlike in the integer readers.
            if (ec != std::errc{} || ptr != s.data() + s.size()) {
                throw std::invalid_argument("not a number: " + s);
            }
            return out;
        }
    };
    return std::visit(Visitor{}, v);
}

Json valueToJson(const Value& v) {
    struct Visitor {
        Json operator()(std::nullptr_t) const { return nullptr; }
        Json operator()(int64_t i) const { return i; }
        Json operator()(uint64_t u) const { return u; }
        Json operator()(double d) const { return d; }
        Json operator()(const std::string& s) const { return s; }
    };
    return std::visit(Visitor{}, v);
}

std::string escapeLike(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 4);
    for (char c : text) {
        // The backslash is escaped as well, or one in the text would swallow the escape that
        // follows it: a\% becomes a\\\%.
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// The outer wildcards are added after escaping, so they alone stay active: 5% becomes %5\%%.
std::string likeContains(std::string_view text) { return "%" + escapeLike(text) + "%"; }

}  // namespace velmo::store
