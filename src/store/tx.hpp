#pragma once
// A transaction on one connection that rolls back unless it was committed.

#include <optional>

#include "store/conn.hpp"
#include "store/db_pool.hpp"

namespace velmo::store {

/// Begins on construction and rolls back in the destructor on every path that did not commit,
/// exceptions included. Pass it wherever a `Conn&` is expected so that all statements share it:
///
///     store::Tx tx;                              // a connection of the default link
///     auto id = sysUserDao().query().insert(tx, data);
///     sysUserPostDao().query().insert(tx, {{"user_id", id}, {"post_id", postId}});
///     tx.commit();
class Tx {
  public:
    /// Takes a connection of the default link and begins.
    Tx();
    /// Takes a connection of `db` and begins.
    explicit Tx(Db& db);
    /// Begins on a connection the caller already holds (it must outlive the Tx).
    explicit Tx(Conn& conn);
    /// Rolls back unless committed; errors of that rollback are logged, never thrown.
    ~Tx();
    Tx(const Tx&) = delete;
    Tx& operator=(const Tx&) = delete;

    /// The transaction's connection.
    Conn& conn() { return *conn_; }
    /// The transaction's connection, so a Tx goes wherever a `Conn&` is expected.
    operator Conn&() { return *conn_; }

    /// Commits; afterwards the destructor does nothing. Throws DbError when the commit fails (the
    /// destructor then rolls back).
    void commit();
    /// Rolls back now; afterwards the destructor does nothing.
    void rollback();
    /// Whether the transaction is still open.
    bool active() const { return !done_; }

  private:
    std::optional<DbPool::Handle> handle_;
    Conn* conn_;
    bool done_ = false;
};

}  // namespace velmo::store
