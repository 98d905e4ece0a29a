#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for tests of outgoing requests: it answers every connection with
// one canned reply, closes it, and records what the client sent.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmo::test {

/// One answer of the fake server.
struct CannedReply {
    int status = 200;                                          ///< HTTP status code
    std::string body;                                          ///< sent as is, with a matching Content-Length
    std::string contentType = "application/json";              ///< empty: no Content-Type header
    std::vector<std::pair<std::string, std::string>> headers;  ///< extra headers, written as given
    bool dropConnection = false;  ///< close the connection after reading the request, without answering

    /// A reply with the given status and body and the default content type.
    static CannedReply make(int status, std::string body);
    /// A "reply" that closes the connection once the request has been read.
    static CannedReply dropped();
};

/// What one client connection sent.
struct RecordedRequest {
    std::string requestLine;                     ///< e.g. "GET /path?q=1 HTTP/1.1"
    std::string method;                          ///< e.g. "GET"
    std::string target;                          ///< path and query as sent
    std::map<std::string, std::string> headers;  ///< names lower-cased; a repeated name keeps the last
    std::string body;                            ///< read by Content-Length only (no chunked bodies)
};

/// Serves on an ephemeral loopback port from construction to destruction, on a thread of its own.
class FakeHttpServer {
  public:
    /// Answers the n-th connection with replies[n]; once they run out, the last reply repeats.
    explicit FakeHttpServer(std::vector<CannedReply> replies);
    /// Convenience for a server that always answers 200 with `body`.
    explicit FakeHttpServer(std::string body);
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    /// The port the server listens on.
    uint16_t port() const { return port_; }
    /// "http://127.0.0.1:<port>", without a trailing slash.
    std::string baseUrl() const;
    /// Copies of all requests received so far, in arrival order.
    std::vector<RecordedRequest> requests() const;
    /// Number of requests received so far.
    size_t requestCount() const;

    /// A loopback port that nothing listens on at the moment of the call (bound, then released).
    static uint16_t closedPort();

  private:
    struct Connection;
    void accept();
    void readHead(std::shared_ptr<Connection> conn);
    void readBody(std::shared_ptr<Connection> conn);
    void finish(std::shared_ptr<Connection> conn);
    const CannedReply& replyFor(size_t index) const;

    std::vector<CannedReply> replies_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    uint16_t port_ = 0;
    size_t accepted_ = 0;  // only touched on the server thread
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    std::thread thread_;
};

}  // namespace velmo::test
