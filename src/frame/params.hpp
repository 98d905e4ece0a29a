#pragma once
// All parameters of one request in one map: query, form or multipart fields, JSON body members and the
// values the server itself sets, later sources overriding earlier ones.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frame/json.hpp"

namespace velmo::frame {

/// Parameter name with letter case and every character that is not a letter or digit removed.
std::string normalizeParamName(std::string_view name);

/// Decodes %XX escapes (and "+" as space when `plusIsSpace`); malformed escapes are kept as they are.
std::string urlDecode(std::string_view text, bool plusIsSpace);

/// The percent-decoded form of a request path, or nothing when the path cannot name a route or file: an
/// encoded "/" or backslash (a separator hidden inside a segment), a "." or ".." segment, a NUL or control
/// byte, or an escape that a second decoding would still turn into something else ("%252F").
std::optional<std::string> decodeRequestPath(std::string_view raw);

/// Ordered name -> value map. Values are JSON: texts for query and form items, arrays for repeated or
/// "name[]" items, and whatever a JSON body holds.
class Params {
  public:
    /// Sets a value, replacing an earlier one of the same name.
    void set(std::string name, Json value);
    /// Adds an item to the list parameter `name` (a scalar already there becomes the first item).
    void append(std::string name, Json value);
    /// The value of exactly `name`. Null when absent.
    const Json* find(std::string_view name) const;
    /// The value of `name` matched loosely: the exact name first, then the first name equal once
    /// normalized (letter case and punctuation ignored). Null when absent.
    const Json* findByName(std::string_view name) const;
    bool empty() const { return items_.empty(); }
    const std::vector<std::pair<std::string, Json>>& items() const { return items_; }
    /// Every parameter as one JSON object (the operation log stores it).
    Json toJson() const;

    /// Reads "a=1&b=2&c[]=3&c[]=4" into the map; repeated names form lists.
    void parseUrlEncoded(std::string_view text);

  private:
    std::vector<std::pair<std::string, Json>> items_;
    std::unordered_map<std::string, size_t> exact_;
    std::unordered_map<std::string, size_t> normalized_;
};

/// Text form of a parameter value as validation and conversion see it: strings as they are, numbers in
/// decimal, booleans as "true"/"false", null as empty, lists by their last item.
std::string paramText(const Json& value);

}  // namespace velmo::frame
