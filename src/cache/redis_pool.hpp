#pragma once
// The connections to the default Redis server, shared by the tagged cache and the token sessions.

#include <chrono>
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
    int connectTimeoutMs = 3000;             ///< limit of opening one connection
    int commandTimeoutMs = 3000;             ///< read and write limit of one command; also the longest wait
                                             ///< for a free connection and the pause after a failure

    /// Reads redis.default.Address, .Db, .Pass, .PoolSize, .ConnectTimeoutMs and .CommandTimeoutMs;
    /// absent keys keep the defaults. Throws std::runtime_error for a timeout below 1 ms.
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
    /// The items of the array that is item `index` of an array reply (SCAN's list of keys) as texts;
    /// empty when there is no such array.
    std::vector<std::optional<std::string>> itemTexts(size_t index) const;

  private:
    redisReply* reply_;
};

/// A thread-safe set of hiredis connections. Connections are opened on demand up to poolSize; beyond that
/// a command waits up to commandTimeoutMs for a free one. A connection that fails is closed, so the next
/// command opens a fresh one. When the server cannot be reached or does not answer within the timeout,
/// every command fails at once for the next commandTimeoutMs instead of waiting out the timeout again:
/// an operation made of several commands fails within about one timeout.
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
    redisContext* connect();
    void holdOff();
    void throwWhileHeldOff() const;
    RedisReply run(const std::vector<const char*>& argv, const std::vector<size_t>& lengths);

    const RedisSettings settings_;
    std::string host_;
    int port_ = 6379;
    mutable std::mutex mutex_;
    std::condition_variable available_;
    std::vector<redisContext*> idle_;
    size_t open_ = 0;
    std::chrono::steady_clock::time_point heldOffUntil_{};  ///< commands fail at once until then
};

}  // namespace velmo::cache
