#pragma once
// A stream of requests on a connection of its own, in a thread of its own, for tests of what a stalled
// part does to the callers: it counts the calls and keeps the slowest answer.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "support/test_server.hpp"

namespace velmo::test {

class CallStream {
  public:
    /// GETs target(i) for i = 0, 1, ... on 127.0.0.1:port with `headers` until stop().
    CallStream(uint16_t port, std::function<std::string(int)> target, HeaderList headers = {});
    ~CallStream();
    CallStream(const CallStream&) = delete;
    CallStream& operator=(const CallStream&) = delete;

    /// Ends the stream after the call under way.
    void stop();
    /// Calls answered so far (every one with HTTP 200).
    int calls() const { return calls_.load(); }
    /// Calls that got no answer or another status.
    int failures() const { return failures_.load(); }
    /// The longest a call waited for its answer.
    std::chrono::milliseconds slowest() const;

  private:
    void run();

    uint16_t port_;
    std::function<std::string(int)> target_;
    HeaderList headers_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> calls_{0};
    std::atomic<int> failures_{0};
    mutable std::mutex mutex_;
    std::chrono::milliseconds slowest_{0};
    std::thread thread_;
};

}  // namespace velmo::test
