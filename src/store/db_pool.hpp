#pragma once
// The connection pool of a database link and the process-wide default link "default".

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "store/conn.hpp"
#include "store/db_settings.hpp"

namespace velmo::store {

/// A fixed-size, thread-safe set of connections. Connections are opened on demand up to
/// `settings.poolSize`; beyond that acquire() blocks until one is handed back.
class DbPool {
  public:
    /// Exclusive use of one pooled connection; hands it back when destroyed.
    class Handle {
      public:
        /// Takes over the connection of `other`.
        Handle(Handle&& other) noexcept : pool_(other.pool_), conn_(std::move(other.conn_)) {
            other.pool_ = nullptr;
        }
        Handle& operator=(Handle&&) = delete;
        Handle(const Handle&) = delete;
        /// Hands the connection back, rolling back a transaction left open on it.
        ~Handle();

        /// The connection.
        Conn& operator*() const { return *conn_; }
        /// The connection.
        Conn* operator->() const { return conn_.get(); }
        /// The connection.
        Conn& conn() const { return *conn_; }

      private:
        friend class DbPool;
        Handle(DbPool* pool, std::unique_ptr<Conn> conn) : pool_(pool), conn_(std::move(conn)) {}
        DbPool* pool_;
        std::unique_ptr<Conn> conn_;
    };

    /// No connection is opened here; the first acquire() opens the first one.
    explicit DbPool(DbSettings settings);
    /// All handles must have been handed back.
    ~DbPool();
    DbPool(const DbPool&) = delete;
    DbPool& operator=(const DbPool&) = delete;

    /// A connection for the calling thread; waits while all are in use, at most settings().acquireTimeoutMs.
    /// Throws DbError when none became free in time (isPoolExhausted), a new connection cannot be opened
    /// or a long-idle one cannot be reconnected.
    Handle acquire();

    /// The settings of every connection.
    const DbSettings& settings() const { return settings_; }
    /// Connections open now (idle and in use).
    size_t openCount() const;
    /// Connections waiting in the pool.
    size_t idleCount() const;

    /// A connection idle for longer than this is checked with a round trip before it is handed out,
    /// so that one the server closed meanwhile is replaced before a statement goes to it.
    static constexpr std::chrono::seconds kCheckAfterIdle{30};

  private:
    void release(std::unique_ptr<Conn> conn) noexcept;

    const DbSettings settings_;
    mutable std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<Conn>> idle_;
    size_t open_ = 0;
};

/// A named database link with its pool. The process has one, "default", registered at start.
class Db {
  public:
    /// A link named `name` over a new pool.
    explicit Db(DbSettings settings, std::string name = "default");

    /// The link name.
    const std::string& name() const { return name_; }
    /// Its pool.
    DbPool& pool() { return pool_; }
    /// A pooled connection (see DbPool::acquire).
    DbPool::Handle acquire() { return pool_.acquire(); }

    /// Makes `db` the link every query without an explicit connection uses (nullptr clears it).
    static void setDefault(std::shared_ptr<Db> db);
    /// The default link, or nullptr when none is registered.
    static std::shared_ptr<Db> getDefault();

  private:
    std::string name_;
    DbPool pool_;
};

/// The default link; throws std::logic_error when none is registered.
Db& db();

}  // namespace velmo::store
