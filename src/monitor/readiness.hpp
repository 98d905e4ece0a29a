#pragma once
// Liveness and readiness for load balancers, and the figures for a monitoring system.
//
//   GET /healthz  200 {"status":"ok"} while the process serves; touches nothing else.
//   GET /readyz   200 {"status":"ok","failing":[]} when the database answered its last ping, Redis did
//                 (when the server uses it) and the operation-log and login-log queues are below their
//                 high-water mark; else 503 {"status":"unavailable","failing":["database", ...]}.
//   GET /metrics  the process's figures in the Prometheus text format, optionally behind a bearer token.
//
// All three are answered by before-serve hooks (like the API description), so they are no routes of the
// console: no middleware, no token, no operation-log row, not in the API description. They run on the
// network thread and answer from memory: a prober thread pings the database and
// Redis once a second on connections of its own, and /readyz reads what it found last, so a load
// balancer calling every second costs no database round trip per call and never waits for one.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frame/router.hpp"
#include "store/db_settings.hpp"

namespace velmo::cache {
class RedisPool;
}
namespace velmo::store {
class Conn;
}

namespace velmo::monitor {

/// One queue the readiness check watches: its name in the reply, its length now and its bound.
struct WatchedQueue {
    std::string name;
    std::function<size_t()> length;
    size_t limit = 0;
};

struct ReadinessSettings {
    store::DbSettings database;
    cache::RedisPool* redis = nullptr;  ///< null: Redis is not used and not checked
    std::vector<WatchedQueue> queues;
    double highWater = 0.9;  ///< a queue filled to this share of its bound or more counts as failing
    std::chrono::milliseconds interval{1000};
};

/// Pings the database and Redis on a thread of its own and keeps what it found.
class ReadinessProbe {
  public:
    explicit ReadinessProbe(ReadinessSettings settings);
    ~ReadinessProbe();
    ReadinessProbe(const ReadinessProbe&) = delete;
    ReadinessProbe& operator=(const ReadinessProbe&) = delete;

    /// The parts failing now, in the order database, redis, then the queues; empty when ready.
    std::vector<std::string> failing() const;
    /// Runs one round of pings now (tests, and the first round before the server takes requests).
    void probe();

  private:
    void run();
    bool pingDatabase();
    bool pingRedis();

    ReadinessSettings settings_;
    std::unique_ptr<store::Conn> conn_;  // touched by probe() callers, one at a time (probeLock_)
    std::mutex probeLock_;
    std::atomic<bool> databaseUp_{false};
    std::atomic<bool> redisUp_{false};
    std::mutex stopLock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

/// Answers GET and HEAD /healthz and /readyz on `router` (other methods and paths below them find
/// nothing there).
void serveHealth(frame::Router& router, const ReadinessProbe& probe);

/// Answers GET and HEAD /metrics on `router`. With a non-empty `token` a request without
/// "Authorization: Bearer <token>" is answered 401.
void serveMetrics(frame::Router& router, std::string token);

}  // namespace velmo::monitor
