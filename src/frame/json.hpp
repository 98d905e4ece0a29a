#pragma once
// JSON types and the one encoder of replies.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace velmo {

/// JSON value with keys kept in insertion order: replies and rows have a fixed key order.
using Json = nlohmann::ordered_json;

namespace frame {

/// Encodes a value for a reply: compact, invalid UTF-8 replaced, and "<", ">", "&" written as
/// \u003c, \u003e, \u0026 so that a reply can never be read as markup.
std::string encodeJson(const Json& value);

/// Reply data already encoded by encodeJson, such as a cached value's text: written into the envelope
/// as it is, shared rather than copied.
struct JsonText {
    std::shared_ptr<const std::string> text;
};

/// Lower camel case of a snake_case column name: "user_name" -> "userName", "v0" -> "v0".
std::string lowerCamel(std::string_view snake);

}  // namespace frame
}  // namespace velmo
