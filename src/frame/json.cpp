#include "frame/json.hpp"

namespace velmo::frame {

namespace {

bool endsNumber(char c) { return c == ',' || c == '}' || c == ']'; }

}  // namespace

std::string encodeJson(const Json& value) {
    std::string raw = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    // Most replies need none of the changes below and go out as the encoder wrote them.
    if (raw.find_first_of("<>&") == std::string::npos && raw.find(".0") == std::string::npos) return raw;
    std::string out;
    out.reserve(raw.size() + raw.size() / 16);
    bool inString = false;
    size_t i = 0;
    while (i < raw.size()) {
        // Runs of ordinary characters are copied at once.
        const size_t at = raw.find_first_of(inString ? "\"\\<>&" : "\".", i);
        if (at == std::string::npos) {
            out.append(raw, i, std::string::npos);
            break;
        }
        out.append(raw, i, at - i);
        const char c = raw[at];
        i = at + 1;
        switch (c) {
            case '\\':  // escapes the next character, which may be a quote
                out += c;
                if (i < raw.size()) out += raw[i++];
                break;
            case '"':
                inString = !inString;
                out += c;
                break;
            case '.':
                // A float with an integral value is written as clients of the console expect it: 3, not
                // 3.0 (the encoder adds ".0" only to such values).
                if (i < raw.size() && raw[i] == '0' && (i + 1 == raw.size() || endsNumber(raw[i + 1]))) {
                    ++i;
                } else {
                    out += c;
                }
                break;
            case '<':
                out += "\\u003c";
                break;
            case '>':
                out += "\\u003e";
                break;
            default:  // '&'
                out += "\\u0026";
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
