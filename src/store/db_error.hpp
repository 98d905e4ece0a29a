#pragma once
// Database failures as one exception type carrying the server's error number.
//
// The text of a DbError is for the log only: services catch it, log it and answer the fixed message of
// their operation, so nothing of the database (SQL, key names, values) reaches a client.

#include <algorithm>
#include <cctype>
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
inline constexpr unsigned kErStatementTimeout = 1969;  // MariaDB: max_statement_time exceeded
inline constexpr unsigned kErQueryTimeout = 3024;      // MySQL: max_execution_time exceeded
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
    /// The statement ran past the connection's time limit and was stopped by the server.
    bool isStatementTimeout() const { return code_ == kErStatementTimeout || code_ == kErQueryTimeout; }
    /// Every pooled connection stayed in use for the whole wait.
    bool isPoolExhausted() const { return code_ == kPoolExhausted; }
    /// The server could not be reached at all.
    bool isConnectFailure() const { return code_ == kCrConnectionError || code_ == kCrConnHostError; }

    /// The database cannot take the statement now, though it may later as it is: the server is
    /// unreachable, gone, shutting down, overloaded or read-only, refuses the account, a lock was not
    /// granted in time, or no pooled connection became free. Anything else is a fault of the statement
    /// or of its values.
    bool isServerFault() const {
        constexpr unsigned kErConCount = 1040, kErAccessDenied = 1044, kErAccessDeniedUser = 1045,
                           kErServerShutdown = 1053, kErNetErrors = 1152, kErNetErrorsEnd = 1161,
                           kErReadOnly = 1290, kErQueryInterrupted = 1317, kErReadOnlyTx = 1792,
                           kErTooManyConnections = 1203, kErClientFirst = 2000, kErClientLast = 2999;
        return (code_ >= kErClientFirst && code_ <= kErClientLast) ||
               (code_ >= kErNetErrors && code_ <= kErNetErrorsEnd) || isLockConflict() ||
               isConnectionLost() || isPoolExhausted() || code_ == kErConCount || code_ == kErAccessDenied ||
               code_ == kErAccessDeniedUser || code_ == kErServerShutdown || code_ == kErReadOnly ||
               code_ == kErQueryInterrupted || code_ == kErReadOnlyTx || code_ == kErTooManyConnections;
    }

    /// Words after which the server quotes a name (of a key, column, table, database, account or the
    /// database server's host), not a value.
    static constexpr std::string_view kNamePrefixes[] = {"key ",  "column ",    "able ", "database ",
                                                         "user ", "server on ", "host ", "@"};

    /// `message` with every quoted value replaced by "?", keeping the names of keys and constraints
    /// ("Duplicate entry '?' for key 'user_name'"): the server quotes the values it refused, and those
    /// may be tokens, passwords or personal data that must not reach the log. Only balanced quotes count:
    /// an opening quote follows no letter or digit and a closing one is followed by none, so the
    /// apostrophe of the server's own words ("Can't connect to server on '10.0.0.1' (115)") stays as it
    /// is, while a value holding one ('O'Brien') is hidden whole. A quote that never closes is kept.
    static std::string redactValues(const std::string& message) {
        std::string out;
        size_t pos = 0;
        while (pos < message.size()) {
            const size_t open =
                nextQuote(message, pos, [&](size_t i) { return i == 0 || !isWordChar(message[i - 1]); });
            if (open == std::string::npos) break;
            const size_t close = nextQuote(message, open + 1, [&](size_t i) {
                return i + 1 == message.size() || !isWordChar(message[i + 1]);
            });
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
    static bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

    /// The first "'" at or after `from` that `fits`; npos when none.
    template <class Fits>
    static size_t nextQuote(const std::string& text, size_t from, Fits fits) {
        for (size_t i = text.find('\'', from); i != std::string::npos; i = text.find('\'', i + 1)) {
            if (fits(i)) return i;
        }
        return std::string::npos;
    }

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
