#pragma once
// An in-process key-value store of JSON values with optional lifetimes.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "frame/json.hpp"

namespace velmo::cache {

/// When the lifetime of a counter (MemoryCache::increment, CacheStore::increment) starts.
enum class CounterLife {
    FromFirst,  ///< at its first increment: a fixed window
    FromLast,   ///< at every increment: it ends `life` after the latest one
};

/// Thread-safe map of key -> JSON value. An entry past its lifetime is invisible to every read; expired
/// entries are dropped when read and by a sweep that runs after enough writes, so the map stays bounded
/// by the live entries even when nobody reads the dead ones again.
class MemoryCache {
  public:
    using Clock = std::chrono::steady_clock;
    /// The time source; tests pass a manual one.
    using NowFn = std::function<Clock::time_point()>;

    /// An empty store reading time from `now`.
    explicit MemoryCache(NowFn now = &Clock::now);

    /// The value stored under `key`, or nullopt when absent or expired.
    std::optional<Json> get(std::string_view key) const;
    /// The stored value itself, shared rather than copied (null when absent or expired). A value is never
    /// changed in place, so the same pointer means the same stored value.
    std::shared_ptr<const Json> getShared(std::string_view key) const;
    /// True when `key` holds a live entry.
    bool contains(std::string_view key) const;
    /// The keys of the live entries that begin with `prefix` (a walk over every entry).
    std::vector<std::string> keysWithPrefix(std::string_view prefix) const;
    /// Stores `value` under `key`, replacing any entry; a lifetime of 0 (or less) means none.
    void set(std::string_view key, Json value, std::chrono::milliseconds ttl = std::chrono::milliseconds{0});
    /// Adds `by` to the integer under `key` and returns the new value. An absent or expired entry, or one
    /// that is not an integer, starts again at `by`; its lifetime `life` (> 0) runs as `from` says.
    int64_t increment(std::string_view key, int64_t by, std::chrono::milliseconds life, CounterLife from);
    /// Removes the entry of `key`; true when a live one was there.
    bool remove(std::string_view key);
    /// Removes the entries of every key in `keys`.
    void removeMany(const std::vector<std::string>& keys);

    /// Drops every expired entry now.
    void purgeExpired();
    /// Entries held, expired ones not yet dropped included.
    size_t storedCount() const;

    /// Writes after which a sweep runs when the map is small; a larger map waits for as many writes as it
    /// kept at the last sweep, so a sweep costs a constant amount per write and the map never holds more
    /// than twice the larger of this and the entries kept at the last sweep.
    static constexpr size_t kMinWritesBetweenSweeps = 256;

  private:
    struct Entry {
        std::shared_ptr<const Json> value;
        std::optional<Clock::time_point> expires;
    };
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };

    bool live(const Entry& entry, Clock::time_point now) const {
        return !entry.expires || *entry.expires > now;
    }
    void dropExpired(std::string_view key) const;
    void sweepLocked(Clock::time_point now);

    NowFn now_;
    mutable std::shared_mutex mutex_;
    mutable std::unordered_map<std::string, Entry, Hash, std::equal_to<>> entries_;
    size_t writesSinceSweep_ = 0;
    size_t sizeAfterSweep_ = 0;
};

}  // namespace velmo::cache
