#pragma once
// State that several server processes on one Redis share: a change counter that tells a process its
// in-memory copy of some table is stale, and a lease that names the one process doing a job for all.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace velmo::cache {

class RedisPool;

/// Whether this process is one of several on one database and one Redis (cluster.enabled), and the
/// prefix of the keys in Redis the state they share lives under; empty for a process alone.
struct Cluster {
    bool enabled = false;
    std::string prefix;
};

/// A counter in Redis that every process bumps after it changed what the counter stands for, and reads
/// before it uses its copy of that. Thread-safe.
class SharedCounter {
  public:
    /// The counter under `key` on `pool`, which must outlive it.
    SharedCounter(RedisPool& pool, std::string key) : pool_(pool), key_(std::move(key)) {}

    /// The current count (0 while nobody has bumped it). Throws RedisError.
    int64_t read() const;
    /// Adds one and returns the new count. Throws RedisError.
    int64_t bump() const;
    const std::string& key() const { return key_; }

  private:
    RedisPool& pool_;
    const std::string key_;
};

/// A lease in Redis held by at most one process at a time: taken with SET NX and a lifetime, kept by its
/// holder renewing it well within that lifetime, and free again once a holder stops renewing (it died,
/// or lost Redis). A process counts itself the holder only until its last successful renewal plus the
/// lifetime has passed, so two processes never both believe they hold it. Thread-safe.
class Lease {
  public:
    /// The lease under `key`; `owner` is this process's own random text.
    Lease(RedisPool& pool, std::string key, std::string owner, std::chrono::milliseconds life);

    /// Takes the free lease or renews the held one; true when this process holds it afterwards. A Redis
    /// failure counts as not renewed (logged by the caller's choice: see the return value).
    bool refresh();
    /// Whether this process holds the lease now.
    bool held() const;
    /// Lets the lease go at once when held (an orderly stop), so another process need not wait it out.
    void release();

    const std::string& owner() const { return owner_; }
    std::chrono::milliseconds life() const { return life_; }

  private:
    using Clock = std::chrono::steady_clock;

    RedisPool& pool_;
    const std::string key_;
    const std::string owner_;
    const std::chrono::milliseconds life_;
    /// Steady-clock ticks until which the lease is held; 0 while not held.
    std::atomic<int64_t> heldUntil_{0};
};

/// A random text fit to tell processes apart (16 hex digits).
std::string processToken();

}  // namespace velmo::cache
