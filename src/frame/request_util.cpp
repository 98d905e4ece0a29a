#include "frame/request_util.hpp"

#include "frame/log.hpp"

namespace velmo::frame {

std::string getClientIp(const Request& request) {
    if (auto v = request.header("X-Forwarded-For"); !v.empty()) return std::string(v);
    for (const char* name : {"Proxy-Client-IP", "WL-Proxy-Client-IP", "HTTP_CLIENT_IP", "HTTP_X_FORWARDED_FOR",
                             "X-Real-IP"}) {
        if (auto v = request.header(name); !v.empty()) return std::string(v);
    }
    return request.remoteAddress;
}

namespace {

bool hostCharOk(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == ':' ||
           c == '[' || c == ']' || c == '%';
}

}  // namespace

std::pair<std::string, std::string> getDomain(const Request& request) {
    const std::string_view hostHeader = request.header("Host");
    std::string scheme = request.header("X-Forwarded-Proto") == "https" ? "https" : "http";
    std::string host, port;
    bool ok = !hostHeader.empty();
    for (char c : hostHeader) ok = ok && hostCharOk(c);
    if (ok) {
        std::string_view h = hostHeader;
        if (h.front() == '[') {
            size_t close = h.find(']');
            ok = close != std::string_view::npos;
            if (ok) {
                host = std::string(h.substr(1, close - 1));
                std::string_view rest = h.substr(close + 1);
                if (!rest.empty()) {
                    ok = rest.front() == ':';
                    port = std::string(rest.substr(1));
                }
            }
        } else {
            size_t colon = h.find(':');
            host = std::string(h.substr(0, colon));
            if (colon != std::string_view::npos) port = std::string(h.substr(colon + 1));
            ok = host.find(']') == std::string::npos && port.find(':') == std::string::npos;
        }
        for (char c : port) ok = ok && c >= '0' && c <= '9';
        ok = ok && !host.empty();
    }
    if (!ok) {
        VLOG_ERROR("cannot read the request address from host {}", hostHeader);
        return {"", "解析附件路径失败"};
    }
    return {scheme + "://" + host + ":" + port + "/", ""};
}

}  // namespace velmo::frame
