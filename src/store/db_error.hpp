#pragma once
// Database failures as one exception type carrying the server's error number.
//
// The text of a DbError is for the log only: services catch it, log it and answer the fixed message of
// their operation, so nothing of the database (SQL, key names, values) reaches a client.

#include <stdexcept>
#include <string>

namespace velmo::store {

/// Error numbers the callers branch on (MariaDB server and client codes).
inline constexpr unsigned kErDupEntry = 1062;
inline constexpr unsigned kErLockWaitTimeout = 1205;
inline constexpr unsigned kErLockDeadlock = 1213;
inline constexpr unsigned kErNoReferencedRow = 1452;
inline constexpr unsigned kErRowIsReferenced = 1451;
inline constexpr unsigned kErNeedReprepare = 1615;
inline constexpr unsigned kErConnectionKilled = 1927;
inline constexpr unsigned kCrServerGoneError = 2006;
inline constexpr unsigned kCrServerLost = 2013;
inline constexpr unsigned kCrConnectionError = 2002;
inline constexpr unsigned kCrConnHostError = 2003;
/// Velmo's own: no pooled connection became free in time.
inline constexpr unsigned kPoolExhausted = 9001;

/// A statement or connection failed. `code()` is the MariaDB errno (0 for failures raised by Velmo).
class DbError : public std::runtime_error {
  public:
    /// `message` is the server's text, `sql` the statement text (placeholders only, never values).
    DbError(unsigned code, std::string sqlState, std::string message, std::string sql = {})
        : std::runtime_error(describe(code, message, sql)),
          code_(code),
          sqlState_(std::move(sqlState)),
          serverMessage_(std::move(message)),
          sql_(std::move(sql)) {}

    /// MariaDB error number.
    unsigned code() const { return code_; }
    /// Five-character SQLSTATE ("" when unknown).
    const std::string& sqlState() const { return sqlState_; }
    /// The server's (or client library's) message alone.
    const std::string& serverMessage() const { return serverMessage_; }
    /// The statement that failed, with its placeholders.
    const std::string& sql() const { return sql_; }

    /// A unique or primary key already holds the value.
    bool isDuplicateKey() const { return code_ == kErDupEntry; }
    /// Deadlock or lock wait timeout: the transaction may be retried as a whole.
    bool isLockConflict() const { return code_ == kErLockDeadlock || code_ == kErLockWaitTimeout; }
    /// A foreign key refused the change.
    bool isForeignKey() const { return code_ == kErNoReferencedRow || code_ == kErRowIsReferenced; }
    /// The connection is gone; the pool reconnects it on its next use.
    bool isConnectionLost() const {
        return code_ == kCrServerGoneError || code_ == kCrServerLost || code_ == kErConnectionKilled;
    }
    /// Every pooled connection stayed in use for the whole wait.
    bool isPoolExhausted() const { return code_ == kPoolExhausted; }
    /// The server could not be reached at all.
    bool isConnectFailure() const { return code_ == kCrConnectionError || code_ == kCrConnHostError; }

  private:
    static std::string describe(unsigned code, const std::string& message, const std::string& sql) {
        std::string out = message + " [" + std::to_string(code) + "]";
        if (!sql.empty()) out += " in: " + sql;
        return out;
    }

    unsigned code_;
    std::string sqlState_;
    std::string serverMessage_;
    std::string sql_;
};

/// The query builder refused to send a statement that would be unsafe (a delete without any condition).
class RefusedStatement : public DbError {
  public:
    /// `why` says which rule refused it.
    explicit RefusedStatement(std::string why) : DbError(0, "", std::move(why)) {}
};

}  // namespace velmo::store
