/*
 * Decodes URL-encoded text into parameters and checks request paths. parseUrlEncoded splits the
 * pairs, decodes them with urlDecode and stores them through set and append. Params keeps its
 * items in order of arrival and finds them through two indexes of positions, one by exact and one
 * by normalized name. The methods here add or overwrite items without removing one, which keeps
 * those positions right. decodeRequestPath decodes once and returns nothing for a path it refuses.
 */
#include "frame/params.hpp"

#include <cctype>

namespace velmo::frame {

// Drops all but letters and digits and lowers the case, so "user_name", "User-Name" and "userName"
// all become "username".
std::string normalizeParamName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (unsigned char c : name) {
        if (std::isalnum(c)) out += static_cast<char>(std::tolower(c));
    }
    return out;
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Decodes once and leaves malformed escapes as they are: "%41" gives "A", "%2541" gives "%41", and
// "%zz" or a final "%4" stays.
std::string urlDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                // Skips the two digits; the loop's own step passes the "%".
                i += 2;
                continue;
            }
        }
        out += (plusIsSpace && c == '+') ? ' ' : c;
    }
    return out;
}

namespace {

bool isEscape(std::string_view text, size_t i) {
    return text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0;
}

bool isDotSegment(std::string_view segment) { return segment == "." || segment == ".."; }

}  // namespace

// Encoded slashes and backslashes are looked for in the raw text, because after decoding they
// could not be told from real separators.
std::optional<std::string> decodeRequestPath(std::string_view raw) {
    for (size_t i = 0; i + 2 < raw.size(); ++i) {
        if (!isEscape(raw, i)) continue;
        const int byte = hexValue(raw[i + 1]) * 16 + hexValue(raw[i + 2]);
        if (byte == '/' || byte == '\\') return std::nullopt;
    }
    std::string path = urlDecode(raw, false);
    for (size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        // An escape still present after decoding means double encoding: "%252e" became "%2e",
        // which another decoding would change again.
        if (c < 0x20 || c == 0x7f || isEscape(path, i)) return std::nullopt;
    }
    // Running up to and including the size also covers the empty segment after a final slash.
    // "/a/../b" is refused, while "/a..b" and empty segments pass.
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (isDotSegment(std::string_view(path).substr(start, end - start))) return std::nullopt;
        start = end + 1;
    }
    return path;
}

void Params::set(std::string name, Json value) {
    if (auto it = exact_.find(name); it != exact_.end()) {
        // An existing parameter keeps its position and takes the new value.
        items_[it->second].second = std::move(value);
        return;
    }
    const size_t index = items_.size();
    // Both indexes copy from the name before the last line moves it away.
    exact_.emplace(name, index);
    normalized_.emplace(normalizeParamName(name), index);  // keeps the first of equal normalized names
    items_.emplace_back(std::move(name), std::move(value));
}

void Params::append(std::string name, Json value) {
    if (auto it = exact_.find(name); it != exact_.end()) {
        Json& current = items_[it->second].second;
        // A single value becomes the first element of a list: "a", then "b", gives ["a","b"].
        if (!current.is_array()) current = Json::array({std::move(current)});
        current.push_back(std::move(value));
        return;
    }
    set(std::move(name), Json::array({std::move(value)}));
}

const Json* Params::find(std::string_view name) const {
    auto it = exact_.find(std::string(name));
    return it == exact_.end() ? nullptr : &items_[it->second].second;
}

const Json* Params::findByName(std::string_view name) const {
    // The exact name wins; only then may "userName" find "user_name".
    if (const Json* exact = find(name)) return exact;
    if (auto it = normalized_.find(normalizeParamName(name)); it != normalized_.end()) {
        return &items_[it->second].second;
    }
    return nullptr;
}

Json Params::toJson() const {
    Json out = Json::object();
    for (const auto& [name, value] : items_) out[name] = value;
    return out;
}

// The first occurrence of a name replaces a value set before this call; repeats within the text
// append. "a=1&a=2&b[]=3&c=4" gives a ["1","2"], b ["3"] and c "4".
void Params::parseUrlEncoded(std::string_view text) {
    // Names seen in this text: a second occurrence turns the parameter into a list.
    std::unordered_map<std::string, bool> seen;
    while (!text.empty()) {
        size_t amp = text.find('&');
        std::string_view pair = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
        if (pair.empty()) continue;
        size_t eq = pair.find('=');
        // Decoding comes after the split, so an encoded "&" or "=" stays part of its name or
        // value.
        std::string name = urlDecode(pair.substr(0, eq), true);
        std::string value =
            eq == std::string_view::npos ? std::string{} : urlDecode(pair.substr(eq + 1), true);
        if (name.empty()) continue;
        // The suffix makes a list even of one value. A bare "[]" is too short and stays an
        // ordinary name.
        if (name.size() > 2 && name.compare(name.size() - 2, 2, "[]") == 0) {
            name.resize(name.size() - 2);
            if (!seen[name]) {
                set(name, Json::array());
                seen[name] = true;
            }
            append(std::move(name), std::move(value));
        } else if (seen[name]) {
            append(std::move(name), std::move(value));
        } else {
            // Recorded before the name is moved from.
            seen[name] = true;
            set(std::move(name), std::move(value));
        }
    }
}

// A list gives the text of its last element, so ["1","2"] reads as "2". Strings come without
// quotes; numbers and objects come as JSON text.
std::string paramText(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            return value.get<std::string>();
        case Json::value_t::null:
            return {};
        case Json::value_t::boolean:
            return value.get<bool>() ? "true" : "false";
        case Json::value_t::array:
            return value.empty() ? std::string{} : paramText(value.back());
        default:
            return value.dump();
    }
}

}  // namespace velmo::frame
