/*
 * Settles facts about a request that can be spelled in several ways: who the client is, which
 * address it was sent to and which files a form field holds. getClientIp and formFiles try their
 * candidates in a fixed order and stop at the first that yields something, while getDomain takes
 * the Host header apart and refuses it when a part is malformed. None of them reports such a
 * failure by throwing: the result is then the peer address, an empty list or an error text.
 */
#include "frame/request_util.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "frame/log.hpp"

namespace velmo::frame {

bool isIpAddress(std::string_view text) {
    if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    // INET6_ADDRSTRLEN counts the terminating zero, so at most 45 characters pass; inet_pton needs
    // a terminated string, hence the copy.
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return false;
    const std::string copy(text);
    unsigned char buffer[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, copy.c_str(), buffer) == 1 ||
           ::inet_pton(AF_INET6, copy.c_str(), buffer) == 1;
}

std::string getClientIp(const Request& request) {
    // Anyone can send these headers; only a proxy of our own says truthfully who its client is.
    if (!request.fromTrustedProxy) return request.remoteAddress;
    auto trimmed = [](std::string_view v) {
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
        return v;
    };
    for (const char* name : {"X-Forwarded-For", "Proxy-Client-IP", "WL-Proxy-Client-IP", "HTTP_CLIENT_IP",
                             "HTTP_X_FORWARDED_FOR", "X-Real-IP"}) {
        std::string_view v = request.header(name);
        // Without a comma, find gives npos and the whole value is kept. A value such as "unknown"
        // fails the check below and the next header is tried.
        v = trimmed(v.substr(0, v.find(',')));  // a list names the original client first
        if (isIpAddress(v)) return std::string(v);
    }
    return request.remoteAddress;
}

namespace {

bool hostCharOk(char c) {
    // The cast is required, as isalnum is undefined for negative values other than EOF.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == ':' ||
           c == '[' || c == ']' || c == '%';
}

}  // namespace

std::pair<std::string, std::string> getDomain(const Request& request) {
    const std::string_view hostHeader = request.header("Host");
    // Only the exact text "https" selects it; a missing header gives http.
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
            // A second colon means an IPv6 address without brackets, where host and port cannot be
            // told apart, so it is refused.
            ok = host.find(']') == std::string::npos && port.find(':') == std::string::npos;
        }
        // An empty port passes: "a:80" gives host a and port 80, while "a" alone gives a result
        // ending in ":/".
        for (char c : port) ok = ok && c >= '0' && c <= '9';
        ok = ok && !host.empty();
    }
    if (!ok) {
        VLOG_WARN("cannot read the request address from host {}", hostHeader);
        return {"", "解析附件路径失败"};
    }
    return {scheme + "://" + host + ":" + port + "/", ""};
}

// The pointers lead into the request's own file list and are valid only while that list stays
// unchanged.
std::vector<const UploadedFile*> formFiles(Request& request, std::string_view name) {
    const auto& files = request.files();
    auto ofField = [&](const std::string& field) {
        std::vector<const UploadedFile*> out;
        for (const auto& f : files) {
            if (f.fieldName == field) out.push_back(&f);
        }
        return out;
    };
    auto found = ofField(std::string(name));
    if (!found.empty()) return found;
    found = ofField(std::string(name) + "[]");
    if (!found.empty()) return found;
    // Ends at the first gap: with files in name[0], name[1] and name[3], the result holds two.
    for (size_t i = 0;; ++i) {
        auto indexed = ofField(std::string(name) + "[" + std::to_string(i) + "]");
        if (indexed.empty()) break;
        found.push_back(indexed.front());
    }
    return found;
}

}  // namespace velmo::frame
