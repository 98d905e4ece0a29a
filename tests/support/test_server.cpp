/*
 * Starts servers inside the test process and talks to them over loopback. TestServer wraps either
 * a bare HTTP server around a router or a whole application built from TOML text, which is first
 * completed with test settings. HttpClient sends well-formed requests over a connection it keeps
 * between calls, while RawConnection sends bytes as given and gathers what comes back. Both
 * clients start asynchronous operations and run their own io_context until these finish, so to the
 * caller they block, with a time limit.
 */
#include "support/test_server.hpp"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "frame/config.hpp"

namespace velmo::test {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

// Port 0 lets the system pick a free port, so servers can run side by side; port() tells which one
// it was.
constexpr const char* kLoopbackAny = "127.0.0.1:0";

bool iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The casts matter: std::tolower is undefined for negative values, which a plain char can
        // hold.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

/// Runs the io_context until its pending operations complete or `deadline` passes; on the deadline
/// `cancel` aborts them and they are run to completion. False when the deadline passed.
template <class Cancel>
bool runUntil(net::io_context& io, std::chrono::steady_clock::time_point deadline, bool& done,
              Cancel cancel) {
    // An io_context that has run out of work stays stopped, and would return at once without this.
    io.restart();
    io.run_until(deadline);
    if (done) return true;
    // The handler refers to local variables of the caller. It must have run, if only with an abort
    // error, before this function returns.
    cancel();
    io.restart();
    io.run();
    return false;
}

}  // namespace

// ---- TestServer ----

namespace {

/// `text` with `key = value` added to the table `table`, under its header when it has one.
std::string addSetting(std::string text, std::string_view table, std::string_view key,
                       std::string_view value) {
    // The value is written as it stands, so a string must come with its TOML quotes.
    const std::string line = std::string(key) + " = " + std::string(value) + "\n";
    const std::string header = "[" + std::string(table) + "]";
    size_t pos = 0;
    // Goes line by line in search of the header. In "[server]\nThreads = 2\n" the first line ends
    // at 8, so the new line goes in at 9, ahead of Threads. A header that ends the text without a
    // newline gets one first.
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        if (trimmed(std::string_view(text).substr(pos, end - pos)) == header) {
            text.insert(end == text.size() ? end : end + 1, end == text.size() ? "\n" + line : line);
            return text;
        }
        pos = end + 1;
    }
    // A table header at the end cannot capture keys that belong to another table.
    return text + "\n" + header + "\n" + line;
}

}  // namespace

// Completes the configuration of a test: the address is always set here and may not be given, the
// key is filled in only when the test has none of its own.
std::string withTestSettings(std::string_view toml) {
    const frame::Config given = frame::Config::fromString(toml);
    if (given.has("server.Address"))
        throw std::invalid_argument("the test server chooses server.Address itself");
    std::string text =
        addSetting(std::string(toml), "server", "Address", std::string("\"") + kLoopbackAny + "\"");
    if (!given.has("token.system.EncryptKey")) {
        text =
            addSetting(std::move(text), "token.system", "EncryptKey", "\"velmo-http-tests-cipher-key-0032\"");
    }
    return text;
}

TestServer::TestServer(const frame::Router& router, frame::ServerSettings settings) {
    // Overrides whatever address the caller's settings carry.
    settings.address = kLoopbackAny;
    server_ = std::make_unique<frame::HttpServer>(std::move(settings), router);
    server_->start();
}

void writeFile(const std::filesystem::path& file, std::string_view content) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

std::string makeTempDir(std::string_view prefix) {
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp() replaces the XXXXXX in place, hence a string of its own that is returned
    // afterwards. An empty TMPDIR counts as unset. The caller has to remove the folder.
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + std::string(prefix) + ".XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a folder " + pattern);
    return pattern;
}

TestServer::TestServer(std::string_view toml, const std::function<void(boot::Application&)>& setup) {
    std::string text = withTestSettings(toml);
    // Each application its own spool, so that no test drains another one's rows.
    if (!frame::Config::fromString(toml).has("system.logSpoolDir")) {
        // Remembered only when the folder is made here; a folder the test names itself is left
        // alone by the destructor.
        spoolDir_ = makeTempDir("velmo-spool");
        text = addSetting(std::move(text), "system", "logSpoolDir", "\"" + spoolDir_ + "\"");
    }
    app_ = std::make_unique<boot::Application>(frame::Config::fromString(text));
    // Runs between construction and start, so a test can change the application before it serves.
    if (setup) setup(*app_);
    app_->start();
}

TestServer::~TestServer() {
    if (server_) server_->stop();
    if (app_) app_->stop();
    // Destroyed explicitly, because members would otherwise go after this body, when the spool
    // folder is already deleted.
    app_.reset();
    if (!spoolDir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(spoolDir_, ec);
    }
}

uint16_t TestServer::port() const { return app_ ? app_->port() : server_->port(); }

// ---- HttpReply ----

std::optional<std::string> HttpReply::header(std::string_view name) const {
    // The first match wins; further values of a repeated header are found in `headers` only.
    for (const auto& [k, v] : headers) {
        if (iequal(k, name)) return v;
    }
    return std::nullopt;
}

Json HttpReply::json() const {
    // Parses without exceptions. Bad JSON marks the test as failed and yields null, so the test
    // can run on.
    Json doc = Json::parse(body, nullptr, false);
    if (doc.is_discarded()) {
        ADD_FAILURE() << "reply body is not JSON: " << body;
        return nullptr;
    }
    return doc;
}

// ---- HttpClient ----

struct HttpClient::Impl {
    Impl(uint16_t p, std::chrono::milliseconds t) : port(p), timeout(t) {}

    /// Starts an operation through `start(done, ec)` and waits for it; throws on error or timeout.
    template <class Start>
    void await(const char* what, Start start) {
        bool done = false;
        beast::error_code ec;
        // The limit applies to one operation. A request that has to connect, write and read can
        // take up to three times as long.
        stream->expires_after(timeout);
        start(done, ec);
        io.restart();
        io.run();
        if (!done) throw std::runtime_error(std::string(what) + " did not complete");
        if (ec) {
            // After an error the state of the connection is unknown, so it is dropped and the next
            // request opens a new one.
            stream.reset();
            throw std::runtime_error(std::string(what) + " failed: " + ec.message());
        }
    }

    // Declared before the stream, which is bound to it and must be destroyed first.
    net::io_context io;
    uint16_t port;
    std::chrono::milliseconds timeout;
    std::optional<beast::tcp_stream> stream;
    // Kept between requests, since a read may fetch bytes beyond the end of the current reply.
    beast::flat_buffer buffer;
};

HttpClient::HttpClient(uint16_t port, std::chrono::milliseconds timeout)
    : impl_(std::make_unique<Impl>(port, timeout)) {}

HttpClient::~HttpClient() = default;

// Sends one request and waits for the whole reply. It connects only when no stream is left from
// the call before, and throws std::runtime_error when a step fails or times out. Any HTTP status
// counts as success here.
HttpReply HttpClient::request(std::string_view method, std::string_view target, std::string body,
                              const HeaderList& headers) {
    Impl& c = *impl_;
    if (!c.stream) {
        c.stream.emplace(c.io);
        // Leftover bytes of the old connection would be parsed as the start of the next reply.
        c.buffer.clear();
        // Counted before the attempt, so failed connects are included.
        ++connections_;
        tcp::endpoint endpoint(net::ip::address_v4::loopback(), c.port);
        c.await("connect", [&](bool& done, beast::error_code& ec) {
            c.stream->async_connect(endpoint, [&](beast::error_code e) {
                done = true;
                ec = e;
            });
        });
    }

    http::request<http::string_body> req;
    req.method_string(beast::string_view(method.data(), method.size()));
    req.target(beast::string_view(target.data(), target.size()));
    req.version(11);
    req.set(http::field::host, "127.0.0.1:" + std::to_string(c.port));
    // set() replaces: a caller can override Host, and of a repeated name the last value is sent.
    for (const auto& [name, value] : headers) req.set(name, value);
    req.body() = std::move(body);
    // Adds Content-Length. POST and PUT get one even for an empty body, as 0; other methods
    // without a body go out with just the headers above.
    if (!req.body().empty() || method == "POST" || method == "PUT") req.prepare_payload();

    c.await("write", [&](bool& done, beast::error_code& ec) {
        http::async_write(*c.stream, req, [&](beast::error_code e, size_t) {
            done = true;
            ec = e;
        });
    });
    http::response_parser<http::string_body> parser;
    // Beast's default limit would turn a large reply into an error.
    parser.body_limit(boost::none);
    // A reply to HEAD may announce a length but has no body; without this the read would wait for
    // it until the timeout.
    parser.skip(method == "HEAD");
    c.await("read", [&](bool& done, beast::error_code& ec) {
        http::async_read(*c.stream, c.buffer, parser, [&](beast::error_code e, size_t) {
            done = true;
            ec = e;
        });
    });

    auto res = parser.release();
    HttpReply reply;
    reply.status = res.result_int();
    for (const auto& f : res)
        reply.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
    reply.body = std::move(res.body());
    // The server is about to close, so the next request must not reuse this stream.
    if (!res.keep_alive()) c.stream.reset();
    return reply;
}

// ---- raw connections ----

unsigned RawReply::status() const {
    // "HTTP/1.1 200 ..."
    if (bytes.size() < 12 || bytes.compare(0, 5, "HTTP/") != 0) return 0;
    // In "HTTP/1.1 200 OK" the space is at 8 and the digits at 9 to 11, so code goes 2, 20, 200.
    // Anything malformed gives 0.
    size_t space = bytes.find(' ');
    if (space == std::string::npos || space + 4 > bytes.size()) return 0;
    unsigned code = 0;
    for (size_t i = space + 1; i < space + 4; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9') return 0;
        code = code * 10 + static_cast<unsigned>(bytes[i] - '0');
    }
    return code;
}

RawConnection::RawConnection(uint16_t port) : socket_(io_) {
    socket_.connect(tcp::endpoint(net::ip::address_v4::loopback(), port));
}

RawConnection::~RawConnection() {
    boost::system::error_code ignored;
    socket_.close(ignored);
}

// Waits at most five seconds and reports no error: a server may reject and close before it has
// read everything, and its reply can still be of interest.
void RawConnection::send(std::string_view bytes) {
    bool done = false;
    net::async_write(socket_, net::buffer(bytes.data(), bytes.size()),
                     [&](boost::system::error_code, size_t) { done = true; });
    runUntil(io_, std::chrono::steady_clock::now() + std::chrono::seconds(5), done, [&] {
        boost::system::error_code ignored;
        socket_.cancel(ignored);
    });
}

// Appends the next piece to received_. True means that bytes came in time; false means the
// deadline passed or the connection ended, and closed_ tells which.
bool RawConnection::readSome(std::chrono::steady_clock::time_point deadline) {
    if (closed_) return false;
    char chunk[16384];
    bool done = false;
    boost::system::error_code ec;
    size_t n = 0;
    socket_.async_read_some(net::buffer(chunk), [&](boost::system::error_code e, size_t got) {
        done = true;
        ec = e;
        n = got;
    });
    bool inTime = runUntil(io_, deadline, done, [&] {
        boost::system::error_code ignored;
        socket_.cancel(ignored);
    });
    // Done before the checks below, so bytes that arrive right at the deadline are kept; n is 0
    // when nothing came.
    received_.append(chunk, n);
    // Must come before the error check: a cancelled read also ends with an error, and would be
    // taken for the server closing.
    if (!inTime) return false;
    if (ec) {
        closed_ = true;  // end of stream or reset: either way the server ended the connection
        return false;
    }
    return true;
}

// Searches everything received since the connection opened, so a marker that came earlier matches
// at once. One deadline covers all the reads.
bool RawConnection::readUntil(std::string_view marker, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (received_.find(marker) == std::string::npos) {
        // The last read may have added bytes although it returned false, hence the second look.
        if (!readSome(deadline)) return received_.find(marker) != std::string::npos;
    }
    return true;
}

// Returns all bytes since the connection opened, along with whether the server ended it. When the
// server keeps the connection open, this takes the full timeout.
RawReply RawConnection::readToEnd(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (readSome(deadline)) {
    }
    return {received_, closed_};
}

RawReply rawExchange(uint16_t port, std::string_view bytes, std::chrono::milliseconds timeout) {
    RawConnection conn(port);
    conn.send(bytes);
    return conn.readToEnd(timeout);
}

}  // namespace velmo::test
