#pragma once
// Values bound to statement placeholders and read back from result columns.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "frame/json.hpp"

namespace velmo::store {

/// One SQL value: NULL, a signed or unsigned integer, a double or text (times travel as text).
using Value = std::variant<std::nullptr_t, int64_t, uint64_t, double, std::string>;

/// The value of a C++ value: integers keep their signedness, bools become 0/1, an empty optional is NULL.
inline Value toValue(const Value& v) { return v; }
inline Value toValue(Value&& v) { return std::move(v); }
inline Value toValue(std::nullptr_t) { return nullptr; }
inline Value toValue(bool b) { return int64_t{b ? 1 : 0}; }
inline Value toValue(const char* s) { return s == nullptr ? Value{nullptr} : Value{std::string(s)}; }
inline Value toValue(std::string_view s) { return std::string(s); }
inline Value toValue(const std::string& s) { return s; }
inline Value toValue(std::string&& s) { return std::move(s); }
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) Value toValue(T v) {
    if constexpr (std::is_signed_v<T>) {
        return static_cast<int64_t>(v);
    } else {
        return static_cast<uint64_t>(v);
    }
}
template <class T>
requires std::is_floating_point_v<T> Value toValue(T v) { return static_cast<double>(v); }
template <class T>
Value toValue(const std::optional<T>& v) {
    return v ? toValue(*v) : Value{nullptr};
}

/// True for SQL NULL.
inline bool isNull(const Value& v) { return std::holds_alternative<std::nullptr_t>(v); }

/// Text of a value (numbers in decimal); nullopt for NULL.
std::optional<std::string> asText(const Value& v);
/// Signed integer of a value; text must be a whole decimal number. nullopt for NULL; throws
/// std::out_of_range when it does not fit and std::invalid_argument for text that is no number.
std::optional<int64_t> asI64(const Value& v);
/// Unsigned integer of a value; negative numbers throw std::out_of_range. nullopt for NULL.
std::optional<uint64_t> asU64(const Value& v);
/// Double of a value (DECIMAL columns arrive as text and are read here). nullopt for NULL.
std::optional<double> asF64(const Value& v);
/// The JSON form: numbers as numbers, text as string, NULL as null.
Json valueToJson(const Value& v);

/// LIKE pattern matching `text` anywhere, with %, _ and \ in `text` matched literally.
std::string likeContains(std::string_view text);
/// `text` with the LIKE wildcards %, _ and the escape character \ escaped by a backslash.
std::string escapeLike(std::string_view text);

}  // namespace velmo::store
