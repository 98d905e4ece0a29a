// The header block written by hand is the one Beast writes for the same reply.

#include "frame/reply_head.hpp"

#include <gtest/gtest.h>

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http.hpp>

namespace velmo::frame {
namespace {

namespace http = boost::beast::http;

// Beast's own serialization of the header of a response built from `reply`.
std::string beastHead(unsigned version, const Reply& reply, bool keepAlive, const std::string& body) {
    // Calls that set the same field must stay in this order, because `set` replaces an earlier
    // field of the same name and the reply's own headers come last.
    http::response<http::string_body> res;
    res.version(version);
    res.result(static_cast<http::status>(reply.status));
    res.set(http::field::server, "velmo");
    res.set("X-Content-Type-Options", "nosniff");
    // An empty type leaves the header out altogether, as the case no_type_empty_body needs.
    if (!reply.contentType.empty()) res.set(http::field::content_type, reply.contentType);
    // A reply carrying Content-Type image/png overrides the text/html set just above, and a Server
    // header overrides velmo the same way.
    for (const auto& [name, value] : reply.headers) res.set(name, value);
    // Depends on the version set above: HTTP/1.1 gets a Connection header only to close, HTTP/1.0
    // only to keep the connection open.
    res.keep_alive(keepAlive);
    res.body() = body;
    // Derives Content-Length from the body, so the body has to be assigned first.
    res.prepare_payload();
    http::response_serializer<http::string_body> sr(res);
    // Splitting makes the serializer hand out the header apart from the body, so `out` ends at the
    // blank line.
    sr.split(true);
    std::string out;
    boost::beast::error_code ec;
    while (!sr.is_header_done()) {
        sr.next(ec, [&](boost::beast::error_code&, const auto& buffers) {
            out += boost::beast::buffers_to_string(buffers);
            // The serializer moves on only by what is consumed; without this the loop would not
            // end.
            sr.consume(boost::beast::buffer_bytes(buffers));
        });
    }
    return out;
}

// One reply to be written both ways; `name` appears only in the failure message.
struct Case {
    const char* name;
    unsigned version;
    bool keepAlive;
    Reply reply;
    std::string body;
};

Reply reply(unsigned status, std::string type, std::vector<std::pair<std::string, std::string>> headers) {
    Reply r;
    r.status = status;
    r.contentType = std::move(type);
    r.headers = std::move(headers);
    return r;
}

TEST(ReplyHead, SameBytesAsBeast) {
    const std::vector<Case> cases = {
        {"json_11_keep", 11, true, reply(200, "application/json; charset=utf-8", {}), R"({"code":0})"},
        {"json_11_close", 11, false, reply(200, "application/json; charset=utf-8", {}), "{}"},
        {"text_10_keep", 10, true, reply(404, "text/plain; charset=utf-8", {}), "Not Found"},
        {"text_10_close", 10, false, reply(404, "text/plain; charset=utf-8", {}), "Not Found"},
        {"no_type_empty_body", 11, true, reply(301, "", {{"Location", "/swagger/"}}), ""},
        {"cors_headers_in_order", 11, true,
         reply(200, "",
               {{"Access-Control-Allow-Origin", "http://a.example"},
                {"Access-Control-Allow-Credentials", "true"},
                {"Access-Control-Max-Age", "3628800"}}),
         ""},
        {"own_content_type_replaces", 11, true, reply(200, "text/html", {{"Content-Type", "image/png"}}),
         "x"},
        {"own_server_replaces", 11, true, reply(500, "text/plain", {{"Server", "other"}}), "err"},
        {"own_nosniff_kept_once", 11, true, reply(200, "text/plain", {{"X-Content-Type-Options", "nosniff"}}),
         "x"},
        {"status_401", 11, true, reply(401, "text/plain", {{"WWW-Authenticate", "Basic realm=\"API\""}}),
         "no"},
        {"unknown_status", 11, true, reply(299, "", {}), ""},
    };
    for (const auto& c : cases) {
        std::string out;
        // The function under test gets just the size of the body, while Beast gets the body itself
        // and has to arrive at the same length.
        appendReplyHead(out, c.version, c.reply, c.keepAlive, c.body.size());
        EXPECT_EQ(out, beastHead(c.version, c.reply, c.keepAlive, c.body)) << c.name;
    }
}

// Length and connection handling come from the arguments, not from the reply. The stale
// content-length of 99, in lower case, gives way to the 5 passed in, while X-A goes through.
TEST(ReplyHead, FramingHeadersOfTheReplyAreLeftOut) {
    std::string out;
    appendReplyHead(out, 11,
                    reply(200, "",
                          {{"content-length", "99"},
                           {"Connection", "upgrade"},
                           {"Transfer-Encoding", "chunked"},
                           {"X-A", "1"}}),
                    true, 5);
    EXPECT_EQ(out,
              "HTTP/1.1 200 OK\r\nServer: velmo\r\nX-Content-Type-Options: nosniff\r\nX-A: "
              "1\r\nContent-Length: 5\r\n\r\n");
}

}  // namespace
}  // namespace velmo::frame
