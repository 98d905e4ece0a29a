#pragma once
// In-process servers and a small client for the HTTP tests: a server on an ephemeral loopback port, a
// keep-alive client for ordinary requests and a raw socket for bytes no well-behaved client would send.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "boot/application.hpp"
#include "frame/http_server.hpp"
#include "frame/json.hpp"
#include "frame/router.hpp"

namespace velmo::test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

/// Serves a router, or a whole application, on 127.0.0.1 with a free port until destruction.
class TestServer {
  public:
    /// Serves `router` (which must outlive the server); `settings.address` is replaced by 127.0.0.1:0.
    explicit TestServer(const frame::Router& router, frame::ServerSettings settings = {});
    /// Builds the application from TOML text completed by withTestSettings, lets `setup` bind extra
    /// routes, then starts it.
    explicit TestServer(std::string_view toml, const std::function<void(boot::Application&)>& setup = {});
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    /// The port the server listens on.
    uint16_t port() const;
    /// The application when built from TOML text, else nullptr.
    boot::Application* application() const { return app_.get(); }

  private:
    std::string spoolDir_;  // the application's log spool, a temporary folder unless the text names one
    std::unique_ptr<boot::Application> app_;
    std::unique_ptr<frame::HttpServer> server_;
};

/// A new empty temporary folder (below TMPDIR or /tmp) for one test; throws when it cannot be made.
std::string makeTempDir(std::string_view prefix);

/// Writes `content` to `file`, making its folders first.
void writeFile(const std::filesystem::path& file, std::string_view content);

/// The TOML text with what an application needs to start in a test: server.Address "127.0.0.1:0" (throws
/// std::invalid_argument when the text names an address) and a token cipher key unless the text sets one.
std::string withTestSettings(std::string_view toml);

/// What the server answered to one request.
struct HttpReply {
    unsigned status = 0;
    HeaderList headers;
    std::string body;

    /// A header's value (case-insensitive name), or nothing.
    std::optional<std::string> header(std::string_view name) const;
    /// The body parsed as JSON; a body that is not JSON fails the calling test and gives null.
    Json json() const;
};

/// A synchronous HTTP/1.1 client that keeps one connection open across requests while the server
/// allows it, and reconnects when it does not.
class HttpClient {
  public:
    /// A client for 127.0.0.1:port; `timeout` bounds every single request.
    explicit HttpClient(uint16_t port, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// Sends one request (Host and Content-Length are added) and reads its reply; throws
    /// std::runtime_error when the exchange fails or times out.
    HttpReply request(std::string_view method, std::string_view target, std::string body = "",
                      const HeaderList& headers = {});
    /// Connections opened so far: 1 after several requests means they shared one connection.
    int connectionsOpened() const { return connections_; }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int connections_ = 0;
};

/// What a raw exchange read back.
struct RawReply {
    std::string bytes;    ///< everything the server sent
    bool closed = false;  ///< the server ended the connection (false: the client gave up waiting)

    /// The status code of the first response in `bytes`, or 0 when there is none.
    unsigned status() const;
};

/// A plain socket to 127.0.0.1:port for exchanges that are not well-formed HTTP.
class RawConnection {
  public:
    /// Connects at once; throws boost::system::system_error when nothing listens.
    explicit RawConnection(uint16_t port);
    ~RawConnection();

    /// Writes bytes; a server that already closed the connection is not an error.
    void send(std::string_view bytes);
    /// Reads until `marker` has arrived (true), or the connection ends or `timeout` passes (false).
    bool readUntil(std::string_view marker, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    /// Reads until the server ends the connection or `timeout` passes.
    RawReply readToEnd(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    /// Everything read so far.
    const std::string& received() const { return received_; }

  private:
    /// Reads once into received_; false when the connection ended or the deadline passed.
    bool readSome(std::chrono::steady_clock::time_point deadline);

    boost::asio::io_context io_;
    boost::asio::ip::tcp::socket socket_;
    std::string received_;
    bool closed_ = false;
};

/// Writes `bytes` on a new connection and returns what the server sent until it closed it (or `timeout`).
RawReply rawExchange(uint16_t port, std::string_view bytes,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace velmo::test
