#pragma once
// Database failures as one exception type carrying the server's error number.
//
// The text of a DbError is for the log only: services catch it, log it and answer the fixed message of
// their operation, so nothing of the database (SQL, key names, values) reaches a client.

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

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

/// Counts a database error for the figures, by kind: "pool", "connection" or "statement".
void countDbError(unsigned code) noexcept;

/// A statement or connection failed. `code()` is the MariaDB errno (0 for failures raised by Velmo).
class DbError : public std::runtime_error {
  public:
    /// `message` is the server's text, `sql` the statement text (placeholders only, never values).
    DbError(unsigned code, std::string sqlState, std::string message, std::string sql = {})
        : std::runtime_error(describe(code, message, sql)),
          code_(code),
          sqlState_(std::move(sqlState)),
          serverMessage_(std::move(message)),
          sql_(std::move(sql)) {
        countDbError(code_);
    }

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

    /// Words after which the server quotes a name (of a key, column, table, database or account), not a
    /// value.
    static constexpr std::string_view kNamePrefixes[] = {"key ",      "column ", "able ",
                                                         "database ", "user ",   "@"};

    /// `message` with every quoted value replaced by "?", keeping the names of keys and constraints
    /// ("Duplicate entry '?' for key 'user_name'"): the server quotes the values it refused, and those
    /// may be tokens, passwords or personal data that must not reach the log.
    static std::string redactValues(const std::string& message) {
        std::string out;
        size_t pos = 0;
        while (pos < message.size()) {
            const size_t open = message.find('\'', pos);
            if (open == std::string::npos) break;
            const size_t close = message.find('\'', open + 1);
            if (close == std::string::npos) break;
            out.append(message, pos, open + 1 - pos);
            const bool isName =
                std::any_of(std::begin(kNamePrefixes), std::end(kNamePrefixes), [&](std::string_view p) {
                    return open >= p.size() && message.compare(open - p.size(), p.size(), p) == 0;
                });
            if (isName) {
                out.append(message, open + 1, close - open - 1);
            } else {
                out += '?';
            }
            out += '\'';
            pos = close + 1;
        }
        out.append(message, pos, std::string::npos);
        return out;
    }

  private:
    static std::string describe(unsigned code, const std::string& message, const std::string& sql) {
        std::string out = redactValues(message) + " [" + std::to_string(code) + "]";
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
