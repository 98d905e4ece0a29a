#include "frame/json.hpp"

namespace velmo::frame {

namespace {

bool endsNumber(char c) { return c == ',' || c == '}' || c == ']'; }

}  // namespace

std::string encodeJson(const Json& value) {
    const std::string raw = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::string out;
    out.reserve(raw.size() + raw.size() / 16);
    bool inString = false;
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (inString) {
            // A backslash escapes the next character, which may be a quote.
            if (c == '\\') {
                out += c;
                out += raw[++i];
                continue;
            }
            if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '.' && i + 2 <= raw.size() && raw[i + 1] == '0' &&
                   (i + 2 == raw.size() || endsNumber(raw[i + 2]))) {
            // A float with an integral value is written as clients of the console expect it: 3, not
            // 3.0 (the encoder adds ".0" only to such values).
            ++i;
            continue;
        }
        switch (c) {
            case '<':
                out += "\\u003c";
                break;
            case '>':
                out += "\\u003e";
                break;
            case '&':
                out += "\\u0026";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string lowerCamel(std::string_view snake) {
    std::string out;
    out.reserve(snake.size());
    bool upper = false;
    for (char c : snake) {
        if (c == '_') {
            upper = !out.empty();
            continue;
        }
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        upper = false;
        out += c;
    }
    return out;
}

}  // namespace velmo::frame
