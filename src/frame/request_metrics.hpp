#pragma once
// The server's own figures: requests by route group and status class with their latency, replies by
// envelope code, connections and refused requests.

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "frame/metrics.hpp"
#include "frame/request.hpp"

namespace velmo::frame {

class RequestMetrics {
  public:
    /// Series for each of `groups` (Router::routeGroups()), created at once so that recording never
    /// takes a lock.
    explicit RequestMetrics(const std::vector<std::string>& groups,
                            metrics::Registry& registry = metrics::Registry::process());

    /// Counts an answered request and its duration from arrival to its reply being ready to send.
    void record(const Request& request, std::chrono::nanoseconds duration);
    /// A connection opened or closed.
    void connectionOpened() {
        connections_.add(1);
        accepted_.inc();
    }
    void connectionClosed() { connections_.add(-1); }
    /// A request refused before it was served (malformed or too large), by its status.
    void refused(unsigned status);

  private:
    struct GroupCells {
        std::array<metrics::Counter*, 5> byClass{};  // 1xx to 5xx
        metrics::Histogram* latency = nullptr;
    };
    metrics::Counter& replyCode(int64_t code);

    metrics::Registry& registry_;
    std::vector<GroupCells> cells_;
    metrics::Gauge& connections_;
    metrics::Counter& accepted_;
};

}  // namespace velmo::frame
