#pragma once
// The HTTP/1.1 server: asynchronous I/O on a few network threads, each with its own event loop and
// connections. Requests that never wait (static files, not-found, preflights, reads served from memory)
// are answered on the network thread that read them; the others run on a worker pool, so blocking
// database and cache calls never stall a socket.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/config.hpp"
#include "frame/request.hpp"
#include "frame/router.hpp"

namespace velmo::frame {

/// Threads of the network loop when the settings name none: four, or fewer on a smaller machine.
int defaultIoThreads();

struct ServerSettings {
    std::string address = "127.0.0.1:8200";  ///< host:port; port 0 picks a free one
    std::string serverRoot;                  ///< folder of the static files; empty (absent): no static files
    std::string consoleRoot = "web";     ///< folder of the browser console served at /console/; empty: none
    uint64_t maxBodyBytes = 1ull << 20;  ///< every route without a limit of its own
    uint64_t uploadMaxBodyBytes = 32ull << 20;  ///< the upload routes
    uint32_t maxHeaderBytes = 16 << 10;
    size_t maxParams = kDefaultMaxParams;  ///< most parameters of one request
    /// Peers whose forwarding headers name the client (exact addresses as the peer is seen, "[::1]").
    std::vector<std::string> trustedProxies = {"127.0.0.1", "[::1]"};
    std::chrono::milliseconds readTimeout{30000};  ///< whole request, once its first byte arrived
    std::chrono::milliseconds idleTimeout{60000};  ///< between requests on a kept-alive connection
    std::chrono::milliseconds stopTimeout{10000};  ///< longest wait for requests and queues at a stop
    int ioThreads = defaultIoThreads();
    int workers = 32;
    /// Public work (sign-ins, captchas) runs on workers of its own, as many as this part of `workers`
    /// (at least one), at a lower processor priority: however much of it arrives, it holds no more.
    double publicWorkerShare = 0.5;
    /// How long public work waits for a worker of its share before it is refused.
    std::chrono::milliseconds publicWait{200};
    /// server.Metrics: record the request figures /metrics shows.
    bool recordMetrics = true;
    /// server.MetricsAddress: a listener of its own for /metrics (e.g. "127.0.0.1:9200"); empty: /metrics
    /// is served on `address`.
    std::string metricsAddress;
    /// server.MetricsToken: when set, /metrics asks for "Authorization: Bearer <token>".
    std::string metricsToken;

    /// Workers of public work: the share of `workers`, at least one.
    int publicWorkers() const;

    /// Reads the [server] section; absent keys keep the defaults above. Throws std::runtime_error for a
    /// PublicWorkerShare outside (0, 1].
    static ServerSettings fromConfig(const Config& config);
};

/// Splits "host:port" / "[v6]:port" / ":port"; throws std::invalid_argument when unreadable.
std::pair<std::string, uint16_t> splitHostPort(const std::string& address);

/// Raises the soft limit of open files to the hard one (a server holds one per connection).
void raiseOpenFileLimit();

/// The envelope message of public work refused because its share of the workers stayed busy.
inline constexpr const char* kServerBusy = "服务繁忙，请稍后再试";

class HttpServer {
  public:
    HttpServer(ServerSettings settings, const Router& router);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    /// Binds and starts accepting on the I/O threads; throws std::runtime_error when it cannot bind.
    void start();
    /// The bound port (useful with port 0).
    uint16_t port() const;
    /// Blocks until stop() is called or the process receives SIGINT/SIGTERM.
    void waitForStop();
    /// Stops accepting; requests already read are answered (at most settings.stopTimeout), running
    /// handlers and after-output hooks finish, then the I/O threads end.
    void stop();
    /// As stop(), with requests in flight given until `deadline`. False when some were still running
    /// then: their threads are left to the process's exit (the server must then not be destroyed, which
    /// would wait for them).
    bool stop(std::chrono::steady_clock::time_point deadline);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmo::frame
