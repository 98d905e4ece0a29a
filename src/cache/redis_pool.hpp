#pragma once
// The connections to the default Redis server, shared by the tagged cache and the token sessions.

#include <condition_variable>
#include <cstddef>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct redisContext;
struct redisReply;

namespace velmo::frame {
class Config;
}

namespace velmo::cache {

/// Where and how the pool connects.
struct RedisSettings {
    std::string address = "127.0.0.1:6379";  ///< host:port; an IPv6 host in brackets ("[::1]:6379")
    int db = 0;                              ///< database index chosen with SELECT on connect
    std::string pass;                        ///< sent with AUTH on connect when not empty
    int poolSize = 16;                       ///< most connections open at once
    int timeoutMs = 3000;                    ///< connect, read and write limit of each connection

    /// Reads redis.default.Address, .Db, .Pass and .PoolSize; absent keys keep the defaults.
    static RedisSettings fromConfig(const frame::Config& config);
};

/// Any failure talking to Redis: no connection, a broken connection, or an error reply.
class RedisError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// Owns one reply of the server and frees it when destroyed.
class RedisReply {
  public:
    /// Takes ownership of `reply` (may be null, which reads as nil).
    explicit RedisReply(redisReply* reply) noexcept : reply_(reply) {}
    RedisReply(RedisReply&& other) noexcept : reply_(other.reply_) { other.reply_ = nullptr; }
    RedisReply& operator=(RedisReply&& other) noexcept;
    RedisReply(const RedisReply&) = delete;
    RedisReply& operator=(const RedisReply&) = delete;
    ~RedisReply();

    /// True for the nil reply (GET of an absent key).
    bool isNil() const;
    /// True for a bulk string or a status reply ("OK").
    bool isText() const;
    /// True for an integer reply.
    bool isInteger() const;
    /// True for an array reply.
    bool isArray() const;
    /// The bytes of a bulk string, status or error reply; empty for other kinds.
    std::string_view text() const;
    /// The value of an integer reply; 0 for other kinds.
    long long integer() const;
    /// The items of an array reply as texts (nil items as nullopt); empty for other kinds.
    std::vector<std::optional<std::string>> texts() const;

  private:
    redisReply* reply_;
};

/// A thread-safe set of hiredis connections. Connections are opened on demand up to poolSize; beyond that
/// a command waits up to timeoutMs for a free one. A connection that fails is closed, so the next
/// command opens a fresh one.
class RedisPool {
  public:
    /// No connection is opened here; the first command opens the first one.
    explicit RedisPool(RedisSettings settings);
    ~RedisPool();
    RedisPool(const RedisPool&) = delete;
    RedisPool& operator=(const RedisPool&) = delete;

    /// Sends one command, each argument passed with its length (binary-safe), and returns the reply.
    /// Throws RedisError when no connection can be had, the connection fails, or the server replies
    /// with an error.
    RedisReply command(std::initializer_list<std::string_view> argv);
    /// As above, for an argument list built at run time.
    RedisReply command(const std::vector<std::string>& argv);

    /// The settings of every connection.
    const RedisSettings& settings() const { return settings_; }
    /// Connections open now (idle and in use).
    size_t openCount() const;

  private:
    redisContext* acquire();
    void release(redisContext* context, bool broken) noexcept;
    redisContext* connect() const;
    RedisReply run(const std::vector<const char*>& argv, const std::vector<size_t>& lengths);

    const RedisSettings settings_;
    std::string host_;
    int port_ = 6379;
    mutable std::mutex mutex_;
    std::condition_variable available_;
    std::vector<redisContext*> idle_;
    size_t open_ = 0;
};

}  // namespace velmo::cache
