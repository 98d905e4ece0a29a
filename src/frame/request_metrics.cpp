/*
 * Counts answered and refused requests, times the answered ones and keeps the number of label
 * values bounded. The constructor resolves each route group's counters and histogram to pointers,
 * which record then reaches by index alone. Envelope codes are not known in advance, so replyCode
 * finds their counters on demand, through a per-thread memory in front of a code list that all
 * threads share under a mutex.
 */
#include "frame/request_metrics.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

#include "frame/request_log.hpp"

namespace velmo::frame {

namespace {

constexpr const char* kStatusClasses[] = {"1xx", "2xx", "3xx", "4xx", "5xx"};
/// Distinct envelope codes counted by value; any further code is counted as "other".
constexpr size_t kMaxReplyCodes = 32;

// Gives the index into kStatusClasses; a status outside 100 to 599 counts as 5xx, so 204 gives 1
// while 0 and 700 give 4.
size_t statusClass(unsigned status) {
    const unsigned c = status / 100;
    return c >= 1 && c <= 5 ? c - 1 : 4;
}

}  // namespace

RequestMetrics::RequestMetrics(const std::vector<std::string>& groups, metrics::Registry& registry)
    : registry_(registry),
      connections_(registry.gauge("velmo_http_connections", "Open client connections.")),
      accepted_(registry.counter("velmo_http_connections_accepted_total", "Client connections accepted.")) {
    for (const auto& group : groups) {
        GroupCells cells;
        const std::string label = metrics::labelValue(group);
        for (size_t i = 0; i < 5; ++i) {
            cells.byClass[i] = &registry.counter("velmo_http_requests_total",
                                                 "Answered requests by route group and status class.",
                                                 {{"group", label}, {"status", kStatusClasses[i]}});
        }
        cells.latency = &registry.histogram(
            "velmo_http_request_duration_seconds",
            "Time from a request's arrival to its reply ready to send, by route group.", {{"group", label}});
        cells_.push_back(cells);
    }
}

void RequestMetrics::record(const Request& request, std::chrono::nanoseconds duration) {
    // An index past the known groups falls back to the first one, so the constructor needs at
    // least one group.
    const GroupCells& cells = cells_[request.routeGroup < cells_.size() ? request.routeGroup : 0];
    cells.byClass[statusClass(request.reply.status)]->inc();
    cells.latency->observe(duration);
    if (auto code = envelopeCodeOf(request)) replyCode(*code).inc();
}

void RequestMetrics::refused(unsigned status) {
    registry_
        .counter("velmo_http_refused_total", "Requests refused before they were served, by HTTP status.",
                 {{"status", std::to_string(status)}})
        .inc();
}

metrics::Counter& RequestMetrics::replyCode(int64_t code) {
    // Each thread remembers the counters it used, so that the registry's lock is taken once per code and
    // thread. The set of codes is small and fixed by the handlers; past kMaxReplyCodes it is not grown.
    struct Seen {
        const metrics::Registry* registry;
        int64_t code;
        metrics::Counter* counter;
    };
    thread_local std::vector<Seen> seen;
    for (const Seen& s : seen) {
        // The list belongs to the thread, not to one RequestMetrics, so the registry has to match
        // as well as the code.
        if (s.code == code && s.registry == &registry_) return *s.counter;
    }
    static std::mutex codesLock;
    static std::vector<int64_t> codes;
    std::string label;
    {
        std::lock_guard lock(codesLock);
        const bool known = std::find(codes.begin(), codes.end(), code) != codes.end();
        if (!known && codes.size() < kMaxReplyCodes) codes.push_back(code);
        // A code just added is the last element; when the list was full nothing was added, so
        // back() differs and the label is "other". The first 32 distinct codes thus keep their own
        // series and later ones share one.
        label = known || codes.back() == code ? std::to_string(code) : "other";
    }
    auto& counter =
        registry_.counter("velmo_http_replies_total", "JSON replies by envelope code.", {{"code", label}});
    // Bounded so that the scan above stays short; a code first met once the list is full takes the
    // locked path each time.
    if (seen.size() < kMaxReplyCodes + 1) seen.push_back({&registry_, code, &counter});
    return counter;
}

}  // namespace velmo::frame
