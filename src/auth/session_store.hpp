#pragma once
// Where token sessions live: process memory or Redis. The token service picks one store when it is
// made and uses it for every operation; the stores differ only in how an entry is kept.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cache/memory_cache.hpp"
#include "frame/json.hpp"

namespace velmo::cache {
class RedisPool;
}

namespace velmo::auth {

/// Storage of session entries (JSON objects) by key. Thread-safe; storage failures throw.
class SessionStore {
  public:
    virtual ~SessionStore() = default;
    /// Stores `entry` under `key` for `ttl`, replacing any entry. Throws Json::exception when the entry
    /// cannot be encoded, std::runtime_error when it cannot be stored.
    virtual void put(const std::string& key, const Json& entry, std::chrono::milliseconds ttl) = 0;
    /// The entry under `key`, nullopt when there is none; an entry that cannot be decoded comes back as a
    /// value that is not an object. Throws std::runtime_error when the store cannot be read.
    virtual std::optional<Json> get(const std::string& key) = 0;
    /// Removes the entry under `key` (absent is fine); throws std::runtime_error on failure.
    virtual void remove(const std::string& key) = 0;
    /// Whether a token of session id `uuid` counts as online under `key`. Memory: an entry exists, whatever
    /// its session id. Redis: the entry's uuid equals `uuid`. Failures count as offline (and are logged).
    virtual bool holdsSession(const std::string& key, std::string_view uuid) = 0;
    /// The keys of the stored entries that begin with `prefix`; throws std::runtime_error on failure.
    virtual std::vector<std::string> keysWithPrefix(const std::string& prefix) = 0;
};

/// Sessions in this process's own memory, each with its lifetime.
class MemorySessionStore final : public SessionStore {
  public:
    void put(const std::string& key, const Json& entry, std::chrono::milliseconds ttl) override;
    std::optional<Json> get(const std::string& key) override;
    void remove(const std::string& key) override;
    bool holdsSession(const std::string& key, std::string_view uuid) override;
    std::vector<std::string> keysWithPrefix(const std::string& prefix) override;

  private:
    cache::MemoryCache entries_;
};

/// Sessions in Redis as JSON text: SETEX with the lifetime in whole seconds (a lifetime below one second
/// is refused by Redis), GET, DEL.
class RedisSessionStore final : public SessionStore {
  public:
    /// Uses `pool`, which must outlive the store.
    explicit RedisSessionStore(cache::RedisPool& pool) : pool_(pool) {}
    void put(const std::string& key, const Json& entry, std::chrono::milliseconds ttl) override;
    std::optional<Json> get(const std::string& key) override;
    void remove(const std::string& key) override;
    bool holdsSession(const std::string& key, std::string_view uuid) override;
    /// Walks the key space with SCAN (never KEYS, which would stall Redis on a large key space).
    std::vector<std::string> keysWithPrefix(const std::string& prefix) override;

  private:
    cache::RedisPool& pool_;
};

}  // namespace velmo::auth
