#pragma once
// A TCP server on 127.0.0.1 that accepts every connection and never answers: a stalled service, for
// tests of timeouts. It counts the connections it accepted.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmo::test {

/// Listens on an ephemeral loopback port from construction to destruction, on a thread of its own.
class StalledServer {
  public:
    StalledServer();
    ~StalledServer();
    StalledServer(const StalledServer&) = delete;
    StalledServer& operator=(const StalledServer&) = delete;

    /// The port it listens on.
    uint16_t port() const { return port_; }
    /// "127.0.0.1:<port>".
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    /// Connections accepted so far (all kept open, unanswered).
    int accepted() const { return accepted_.load(); }

  private:
    void serve();

    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::vector<int> clients_;
    std::thread thread_;
};

}  // namespace velmo::test
