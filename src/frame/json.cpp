#include "frame/json.hpp"

namespace velmo::frame {

std::string encodeJson(const Json& value) {
    std::string raw = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    // Outside strings the encoder writes none of these characters, so a plain scan is exact.
    size_t extra = 0;
    for (char c : raw) extra += (c == '<' || c == '>' || c == '&') ? 5 : 0;
    if (extra == 0) return raw;
    std::string out;
    out.reserve(raw.size() + extra);
    for (char c : raw) {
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
