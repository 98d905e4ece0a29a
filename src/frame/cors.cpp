/*
 * Derives the cross-origin headers from the request and sets them on the reply before the rest of
 * the chain runs. The method list is fixed, while the origin and the header list depend on what
 * the client sent. The middleware ends an OPTIONS request itself and passes other requests on.
 */
#include "frame/cors.hpp"

#include <string>
#include <vector>

#include "frame/response.hpp"

namespace velmo::frame {

namespace {

constexpr std::string_view kAllowMethods = "GET,PUT,POST,DELETE,PATCH,HEAD,CONNECT,OPTIONS,TRACE";
constexpr std::string_view kAllowHeaders =
    "Origin,Content-Type,Accept,User-Agent,Cookie,Authorization,X-Auth-Token,X-Requested-With";

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The pieces are views into `s`, so its text must outlive them. Empty pieces are kept: "a,,b"
// gives "a", "" and "b", and an empty input gives one empty piece.
std::vector<std::string_view> splitComma(std::string_view s) {
    std::vector<std::string_view> out;
    for (size_t start = 0; start <= s.size();) {
        size_t comma = s.find(',', start);
        out.push_back(trim(s.substr(start, comma == std::string_view::npos ? comma : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

// An empty Origin counts as absent; "*" is used only when Referer is empty too.
std::string allowOrigin(const Request& request) {
    if (auto origin = request.header("Origin"); !origin.empty()) return std::string(origin);
    std::string_view referer = request.header("Referer");
    if (referer.empty()) return "*";
    // The scheme's "//" lies before the eighth character, so the last "/" from there on ends the origin.
    constexpr size_t kSearchFrom = 7;
    if (referer.size() > kSearchFrom) {
        size_t slash = referer.rfind('/');
        if (slash != std::string_view::npos && slash >= kSearchFrom)
            return std::string(referer.substr(0, slash));
    }
    return std::string(referer);
}

// Extends the fixed list with the names the client asks for, comparing without regard to case. For
// "x-trace, Accept, X-Trace" only ",x-trace" is appended: Accept is in the fixed list and the last
// name repeats the first.
std::string allowHeaders(const Request& request) {
    std::string out(kAllowHeaders);
    std::vector<std::string_view> held = splitComma(kAllowHeaders);
    std::vector<std::string> added;
    for (std::string_view name : splitComma(request.header("Access-Control-Request-Headers"))) {
        // A request without the header still yields one empty piece, which would leave a trailing
        // comma.
        if (name.empty()) continue;
        bool known = false;
        for (auto h : held) known = known || iequals(h, name);
        for (const auto& h : added) known = known || iequals(h, name);
        if (known) continue;
        added.emplace_back(name);
        out += ',';
        out += name;
    }
    return out;
}

}  // namespace

void applyCorsHeaders(const Request& request, Reply& reply) {
    reply.setHeader("Access-Control-Allow-Origin", allowOrigin(request));
    reply.setHeader("Access-Control-Allow-Credentials", "true");
    // In seconds: 3628800 / 86400 is 42 days. Browsers may apply a lower limit of their own.
    reply.setHeader("Access-Control-Max-Age", "3628800");
    reply.setHeader("Access-Control-Allow-Methods", std::string(kAllowMethods));
    reply.setHeader("Access-Control-Allow-Headers", allowHeaders(request));
}

void corsMiddleware(Request& request, Chain& next) {
    // Comes before the branch so that the OPTIONS reply carries the headers as well.
    applyCorsHeaders(request, request.reply);
    // Tests the method alone, so a handler further down the chain does not see OPTIONS requests.
    if (iequals(request.method, "OPTIONS")) {
        Reply& reply = request.reply;
        reply.status = 200;
        reply.contentType.clear();
        reply.body.clear();
        reply.written = true;
        // Returning without calling next.next() is what stops the chain.
        return;
    }
    next.next();
}

}  // namespace velmo::frame
