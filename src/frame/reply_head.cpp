#include "frame/reply_head.hpp"

#include <boost/beast/http/status.hpp>
#include <charconv>

namespace velmo::frame {

namespace {

bool isFraming(std::string_view name) {
    return iequals(name, "Connection") || iequals(name, "Content-Length") ||
           iequals(name, "Transfer-Encoding");
}

bool hasHeader(const Reply& reply, std::string_view name) { return reply.header(name) != nullptr; }

void appendField(std::string& out, std::string_view name, std::string_view value) {
    out.append(name).append(": ").append(value).append("\r\n");
}

void appendNumber(std::string& out, uint64_t value) {
    // The largest uint64_t has 20 digits, so to_chars cannot run out of room.
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

}  // namespace

void appendReplyHead(std::string& out, unsigned version, const Reply& reply, bool keepAlive,
                     uint64_t contentLength) {
    const auto status = static_cast<boost::beast::http::status>(reply.status);
    out.append(version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ");
    appendNumber(out, reply.status);
    out.push_back(' ');
    const auto reason = boost::beast::http::obsolete_reason(status);
    out.append(reason.data(), reason.size()).append("\r\n");
    if (!hasHeader(reply, "Server")) appendField(out, "Server", "velmo");
    // A browser must take every reply as the type it is labelled, never guess a runnable one from its
    // bytes (an uploaded "image" that holds a script).
    if (!hasHeader(reply, "X-Content-Type-Options")) appendField(out, "X-Content-Type-Options", "nosniff");
    if (!reply.contentType.empty() && !hasHeader(reply, "Content-Type")) {
        appendField(out, "Content-Type", reply.contentType);
    }
    for (const auto& [name, value] : reply.headers) {
        if (!isFraming(name)) appendField(out, name, value);
    }
    if (version == 10 && keepAlive) appendField(out, "Connection", "keep-alive");
    if (version != 10 && !keepAlive) appendField(out, "Connection", "close");
    out.append("Content-Length: ");
    appendNumber(out, contentLength);
    out.append("\r\n\r\n");
}

}  // namespace velmo::frame
