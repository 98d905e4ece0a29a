#include "store/conn.hpp"

#include <mysql.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "store/db_error.hpp"

namespace velmo::store {

namespace {

// Connector/C wants mysql_library_init before any other call when threads are involved, and
// mysql_thread_init/mysql_thread_end around the use of the library on every thread.
struct ThreadRegistration {
    ThreadRegistration() { mysql_thread_init(); }
    ~ThreadRegistration() { mysql_thread_end(); }
};

void initLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (mysql_library_init(0, nullptr, nullptr) != 0) {
            throw std::runtime_error("could not initialise the MariaDB client library");
        }
    });
    thread_local ThreadRegistration registration;
}

DbError stmtError(MYSQL_STMT* st, std::string_view sql) {
    return DbError(mysql_stmt_errno(st), mysql_stmt_sqlstate(st), mysql_stmt_error(st), std::string(sql));
}

bool lostConnection(unsigned code) {
    return code == kCrServerGoneError || code == kCrServerLost || code == kErConnectionKilled;
}

// A statement that only reads may be sent again after a lost connection: running it twice does no harm.
bool readsOnly(std::string_view sql) {
    size_t i = 0;
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
    auto startsWith = [&](std::string_view word) {
        if (sql.size() - i < word.size()) return false;
        for (size_t k = 0; k < word.size(); ++k) {
            if (std::toupper(static_cast<unsigned char>(sql[i + k])) != word[k]) return false;
        }
        return sql.size() - i == word.size() ||
               !std::isalnum(static_cast<unsigned char>(sql[i + word.size()]));
    };
    return startsWith("SELECT") || startsWith("SHOW");
}

std::string formatTime(const MYSQL_TIME& t) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return buf;
}

// Result column buffer; the layout of `data` depends on `kind`.
struct ColumnBuffer {
    enum class Kind { kSigned, kUnsigned, kDouble, kDecimal, kTime, kText } kind = Kind::kText;
    int64_t i64 = 0;
    double f64 = 0;
    MYSQL_TIME time{};
    std::vector<char> text;
    unsigned long length = 0;
    my_bool isNull = 0;
    my_bool error = 0;
};

void prepareColumn(const MYSQL_FIELD& field, ColumnBuffer& col, MYSQL_BIND& bind) {
    std::memset(&bind, 0, sizeof bind);
    bind.is_null = &col.isNull;
    bind.length = &col.length;
    bind.error = &col.error;
    switch (field.type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_LONGLONG:
        case MYSQL_TYPE_YEAR:
            col.kind =
                (field.flags & UNSIGNED_FLAG) ? ColumnBuffer::Kind::kUnsigned : ColumnBuffer::Kind::kSigned;
            bind.buffer_type = MYSQL_TYPE_LONGLONG;
            bind.buffer = &col.i64;
            bind.is_unsigned = (field.flags & UNSIGNED_FLAG) ? 1 : 0;
            return;
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
            col.kind = ColumnBuffer::Kind::kDouble;
            bind.buffer_type = MYSQL_TYPE_DOUBLE;
            bind.buffer = &col.f64;
            return;
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE:
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_DATETIME2:
        case MYSQL_TYPE_TIMESTAMP:
        case MYSQL_TYPE_TIMESTAMP2:
            col.kind = ColumnBuffer::Kind::kTime;
            bind.buffer_type = MYSQL_TYPE_DATETIME;
            bind.buffer = &col.time;
            bind.buffer_length = sizeof col.time;
            return;
        default:
            // DECIMAL comes as its exact text and is read as double afterwards; TIME, strings,
            // blobs, JSON, ENUM and SET stay text.
            col.kind = (field.type == MYSQL_TYPE_DECIMAL || field.type == MYSQL_TYPE_NEWDECIMAL)
                           ? ColumnBuffer::Kind::kDecimal
                           : ColumnBuffer::Kind::kText;
            col.text.assign(static_cast<size_t>(field.max_length) + 1, '\0');
            bind.buffer_type = MYSQL_TYPE_STRING;
            bind.buffer = col.text.data();
            bind.buffer_length = static_cast<unsigned long>(col.text.size());
            return;
    }
}

Value columnValue(const ColumnBuffer& col) {
    if (col.isNull) return nullptr;
    switch (col.kind) {
        case ColumnBuffer::Kind::kSigned:
            return col.i64;
        case ColumnBuffer::Kind::kUnsigned:
            return static_cast<uint64_t>(col.i64);
        case ColumnBuffer::Kind::kDouble:
            return col.f64;
        case ColumnBuffer::Kind::kTime:
            return formatTime(col.time);
        case ColumnBuffer::Kind::kDecimal: {
            std::string text(col.text.data(), col.length);
            try {
                return *asF64(Value{text});
            } catch (const std::exception&) {
                return text;
            }
        }
        case ColumnBuffer::Kind::kText:
            break;
    }
    return std::string(col.text.data(), col.length);
}

// Reads every row of an executed statement whose result was stored.
std::vector<Row> fetchRows(MYSQL_STMT* st, MYSQL_RES* meta, std::string_view sql) {
    const unsigned count = mysql_num_fields(meta);
    const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    auto names = std::make_shared<std::vector<std::string>>();
    names->reserve(count);
    for (unsigned i = 0; i < count; ++i) names->emplace_back(fields[i].name, fields[i].name_length);

    std::vector<ColumnBuffer> cols(count);
    std::vector<MYSQL_BIND> binds(count);
    for (unsigned i = 0; i < count; ++i) prepareColumn(fields[i], cols[i], binds[i]);
    if (count > 0 && mysql_stmt_bind_result(st, binds.data()) != 0) throw stmtError(st, sql);

    std::vector<Row> rows;
    rows.reserve(static_cast<size_t>(mysql_stmt_num_rows(st)));
    for (;;) {
        int rc = mysql_stmt_fetch(st);
        if (rc == MYSQL_NO_DATA) break;
        if (rc == 1) throw stmtError(st, sql);
        if (rc == MYSQL_DATA_TRUNCATED) {
            // max_length normally sizes every text buffer; should a value still not fit, widen the
            // buffer, read the column again and bind the wider buffer for the rows that follow.
            bool rebind = false;
            for (unsigned i = 0; i < count; ++i) {
                ColumnBuffer& c = cols[i];
                if (!c.error ||
                    (c.kind != ColumnBuffer::Kind::kText && c.kind != ColumnBuffer::Kind::kDecimal)) {
                    continue;
                }
                c.text.assign(static_cast<size_t>(c.length) + 1, '\0');
                binds[i].buffer = c.text.data();
                binds[i].buffer_length = static_cast<unsigned long>(c.text.size());
                if (mysql_stmt_fetch_column(st, &binds[i], i, 0) != 0) throw stmtError(st, sql);
                rebind = true;
            }
            if (rebind && mysql_stmt_bind_result(st, binds.data()) != 0) throw stmtError(st, sql);
        }
        std::vector<Value> values;
        values.reserve(count);
        for (const ColumnBuffer& c : cols) values.push_back(columnValue(c));
        rows.emplace_back(names, std::move(values));
    }
    return rows;
}

// Owns the result metadata and frees the stored result on every path.
struct StoredResult {
    MYSQL_STMT* st;
    MYSQL_RES* meta;
    ~StoredResult() {
        if (meta != nullptr) mysql_free_result(meta);
        mysql_stmt_free_result(st);
    }
};

}  // namespace

Conn::Conn(DbSettings settings) : settings_(std::move(settings)) {
    initLibrary();
    connect();
}

Conn::~Conn() { disconnect(); }

void Conn::connect() {
    mysql_ = mysql_init(nullptr);
    if (mysql_ == nullptr) throw DbError(2008, "HY000", "MariaDB client ran out of memory");
    unsigned int timeout = static_cast<unsigned int>(std::max(1, settings_.connectTimeoutSec));
    unsigned int noLocalInfile = 0;
    mysql_options(mysql_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    mysql_options(mysql_, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    // Without these a stalled server holds every request that reaches it until it resumes; with them a
    // statement fails with a lost-connection error and the request gets its operation's failure reply.
    const unsigned ioTimeout = static_cast<unsigned>(settings_.ioTimeoutSec < 1 ? 1 : settings_.ioTimeoutSec);
    mysql_options(mysql_, MYSQL_OPT_READ_TIMEOUT, &ioTimeout);
    mysql_options(mysql_, MYSQL_OPT_WRITE_TIMEOUT, &ioTimeout);
    mysql_options(mysql_, MYSQL_OPT_LOCAL_INFILE, &noLocalInfile);
    // Stored times are Asia/Shanghai wall-clock times (UTC+8 all year); the session zone makes the
    // server's own times (NOW() in scripts, the information schema's table times) the same zone.
    std::string init = "SET time_zone = '+08:00'";
    if (settings_.lockWaitTimeoutSec > 0) {
        const std::string secs = std::to_string(settings_.lockWaitTimeoutSec);
        init += ", lock_wait_timeout = " + secs + ", innodb_lock_wait_timeout = " + secs;
    }
    mysql_options(mysql_, MYSQL_INIT_COMMAND, init.c_str());

    const bool viaSocket = !settings_.socket.empty();
    const char* host = viaSocket ? "localhost" : settings_.host.c_str();
    const char* db = settings_.name.empty() ? nullptr : settings_.name.c_str();
    if (mysql_real_connect(mysql_, host, settings_.user.c_str(), settings_.pass.c_str(), db,
                           viaSocket ? 0 : static_cast<unsigned>(settings_.port),
                           viaSocket ? settings_.socket.c_str() : nullptr, 0) == nullptr) {
        DbError err(mysql_errno(mysql_), mysql_sqlstate(mysql_), mysql_error(mysql_));
        mysql_close(mysql_);
        mysql_ = nullptr;
        broken_ = true;
        throw err;
    }
    broken_ = false;
    inTx_ = false;
    lastUsed_ = std::chrono::steady_clock::now();
}

void Conn::closeStatements() {
    for (auto& [sql, entry] : stmts_) mysql_stmt_close(entry.stmt);
    stmts_.clear();
}

void Conn::disconnect() {
    closeStatements();
    if (mysql_ != nullptr) {
        mysql_close(mysql_);
        mysql_ = nullptr;
    }
}

void Conn::reconnect() {
    disconnect();
    connect();
}

void Conn::ensureAlive() {
    initLibrary();
    if (inTx_) throw std::logic_error("ensureAlive inside a transaction");
    if (broken_ || mysql_ == nullptr || mysql_ping(mysql_) != 0) reconnect();
}

void Conn::setStatementTimeLimit(std::chrono::milliseconds limit) {
    initLibrary();
    if (broken_ || mysql_ == nullptr) reconnect();
    const long long ms = std::max<long long>(0, limit.count());
    // MariaDB counts seconds (with fractions) for every statement, MySQL milliseconds for reads.
    const bool mariaDb =
        std::string_view(mysql_get_server_info(mysql_)).find("MariaDB") != std::string_view::npos;
    char sql[96];
    if (mariaDb)
        std::snprintf(sql, sizeof sql, "SET SESSION max_statement_time = %lld.%03lld", ms / 1000, ms % 1000);
    else
        std::snprintf(sql, sizeof sql, "SET SESSION max_execution_time = %lld", ms);
    exec(sql);
}

uint64_t Conn::serverThreadId() const { return mysql_ == nullptr ? 0 : mysql_thread_id(mysql_); }

void Conn::failFromConnection(std::string_view sql) {
    DbError err(mysql_errno(mysql_), mysql_sqlstate(mysql_), mysql_error(mysql_), std::string(sql));
    if (err.isConnectionLost()) {
        broken_ = true;
        inTx_ = false;
    }
    throw err;
}

void Conn::dropStatement(std::string_view sql) {
    auto it = stmts_.find(sql);
    if (it == stmts_.end()) return;
    mysql_stmt_close(it->second.stmt);
    stmts_.erase(it);
}

MYSQL_STMT* Conn::prepared(std::string_view sql) {
    auto it = stmts_.find(sql);
    if (it != stmts_.end()) {
        it->second.lastUse = ++useCounter_;
        return it->second.stmt;
    }
    if (stmts_.size() >= kMaxCachedStatements) {
        auto oldest = std::min_element(stmts_.begin(), stmts_.end(), [](const auto& a, const auto& b) {
            return a.second.lastUse < b.second.lastUse;
        });
        mysql_stmt_close(oldest->second.stmt);
        stmts_.erase(oldest);
    }
    MYSQL_STMT* st = prepareNew(sql);
    stmts_.emplace(std::string(sql), CachedStmt{st, ++useCounter_});
    return st;
}

MYSQL_STMT* Conn::prepareNew(std::string_view sql) {
    MYSQL_STMT* st = mysql_stmt_init(mysql_);
    if (st == nullptr) failFromConnection(sql);
    my_bool updateMaxLength = 1;
    mysql_stmt_attr_set(st, STMT_ATTR_UPDATE_MAX_LENGTH, &updateMaxLength);
    if (mysql_stmt_prepare(st, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
        DbError err = stmtError(st, sql);
        mysql_stmt_close(st);
        throw err;
    }
    return st;
}

void Conn::run(std::string_view sql, const std::vector<Value>& params, Want want, Keep keep,
               ExecResult* result, std::vector<Row>* rows) {
    initLibrary();
    if (broken_) {
        // Reconnecting loses a transaction; the caller must learn that instead of writing outside it.
        if (inTx_)
            throw DbError(kCrServerLost, "HY000", "connection lost inside a transaction", std::string(sql));
        reconnect();
    }
    for (int attempt = 0;; ++attempt) {
        const bool mayRetry = attempt == 0 && !inTx_;
        // A statement of this run alone is closed when the attempt ends, after its result (`stored`
        // below) is freed; once its connection is closed, closing it only frees its memory.
        struct ThisRun {
            MYSQL_STMT* st = nullptr;
            ~ThisRun() {
                if (st != nullptr) mysql_stmt_close(st);
            }
        } thisRun;
        MYSQL_STMT* st = nullptr;
        try {
            st = keep == Keep::kCached ? prepared(sql) : (thisRun.st = prepareNew(sql));
        } catch (const DbError& e) {
            if (!e.isConnectionLost()) throw;
            closeStatements();
            broken_ = true;
            // Nothing was executed yet, so sending the statement again is safe.
            if (mayRetry) {
                reconnect();
                continue;
            }
            inTx_ = false;
            throw;
        }

        const unsigned long expected = mysql_stmt_param_count(st);
        if (expected != params.size()) {
            throw std::invalid_argument("statement expects " + std::to_string(expected) + " values, got " +
                                        std::to_string(params.size()) + ": " + std::string(sql));
        }
        std::vector<MYSQL_BIND> binds(params.size());
        std::vector<unsigned long> lengths(params.size());
        for (size_t i = 0; i < params.size(); ++i) {
            MYSQL_BIND& b = binds[i];
            std::memset(&b, 0, sizeof b);
            const Value& v = params[i];
            if (std::holds_alternative<std::nullptr_t>(v)) {
                b.buffer_type = MYSQL_TYPE_NULL;
            } else if (const auto* i64 = std::get_if<int64_t>(&v)) {
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = const_cast<int64_t*>(i64);
            } else if (const auto* u64 = std::get_if<uint64_t>(&v)) {
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = const_cast<uint64_t*>(u64);
                b.is_unsigned = 1;
            } else if (const auto* f64 = std::get_if<double>(&v)) {
                b.buffer_type = MYSQL_TYPE_DOUBLE;
                b.buffer = const_cast<double*>(f64);
            } else {
                const auto& s = std::get<std::string>(v);
                b.buffer_type = MYSQL_TYPE_STRING;
                b.buffer = const_cast<char*>(s.data());
                b.buffer_length = static_cast<unsigned long>(s.size());
                lengths[i] = static_cast<unsigned long>(s.size());
                b.length = &lengths[i];
            }
        }
        if (!binds.empty() && mysql_stmt_bind_param(st, binds.data()) != 0) throw stmtError(st, sql);

        if (mysql_stmt_execute(st) != 0) {
            DbError err = stmtError(st, sql);
            if (err.code() == kErNeedReprepare && attempt == 0) {
                // The server refused the stale handle before running it; prepare afresh.
                dropStatement(sql);
                continue;
            }
            if (lostConnection(err.code())) {
                closeStatements();
                broken_ = true;
                // "Server gone" is raised when the statement could not be sent, so it never ran. After
                // any other loss the server may have run it; then only a read can safely go again.
                // Inside a transaction nothing goes again: the transaction died with the connection.
                const bool neverSent = err.code() == kCrServerGoneError;
                if (mayRetry && (neverSent || readsOnly(sql))) {
                    reconnect();
                    continue;
                }
                inTx_ = false;
            }
            throw err;
        }
        lastUsed_ = std::chrono::steady_clock::now();

        MYSQL_RES* meta = mysql_stmt_result_metadata(st);
        if (meta == nullptr) {
            if (mysql_stmt_field_count(st) != 0) throw stmtError(st, sql);
            if (result != nullptr) {
                const my_ulonglong affected = mysql_stmt_affected_rows(st);
                result->affected = affected == static_cast<my_ulonglong>(-1) ? 0 : affected;
                result->insertId = mysql_stmt_insert_id(st);
            }
            if (rows != nullptr) rows->clear();
            return;
        }
        StoredResult stored{st, meta};
        try {
            if (mysql_stmt_store_result(st) != 0) throw stmtError(st, sql);
            if (want == Want::kRows && rows != nullptr) *rows = fetchRows(st, meta, sql);
        } catch (const DbError& e) {
            // The statement ran; a loss while reading its rows is reported, and the connection is
            // replaced on its next use (its statements are closed then, after `stored` let go of them).
            if (e.isConnectionLost()) {
                broken_ = true;
                inTx_ = false;
            }
            throw;
        }
        if (result != nullptr) *result = ExecResult{};
        return;
    }
}

ExecResult Conn::exec(std::string_view sql, const std::vector<Value>& params) {
    ExecResult result;
    run(sql, params, Want::kNothing, Keep::kCached, &result, nullptr);
    return result;
}

std::vector<Row> Conn::query(std::string_view sql, const std::vector<Value>& params) {
    std::vector<Row> rows;
    run(sql, params, Want::kRows, Keep::kCached, nullptr, &rows);
    return rows;
}

std::vector<Row> Conn::queryFresh(std::string_view sql, const std::vector<Value>& params) {
    std::vector<Row> rows;
    run(sql, params, Want::kRows, Keep::kThisRun, nullptr, &rows);
    return rows;
}

void Conn::rawQuery(std::string_view sql) {
    if (mysql_real_query(mysql_, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
        failFromConnection(sql);
    }
    lastUsed_ = std::chrono::steady_clock::now();
}

void Conn::execScript(std::string_view sql) {
    initLibrary();
    if (broken_) {
        if (inTx_) throw DbError(kCrServerLost, "HY000", "connection lost inside a transaction", "<script>");
        reconnect();
    }
    // Several statements per call are allowed only for the length of the script, so that no other
    // text sent on this connection can ever carry a second statement.
    if (mysql_set_server_option(mysql_, MYSQL_OPTION_MULTI_STATEMENTS_ON) != 0)
        failFromConnection("<script>");
    struct MultiOff {
        MYSQL* m;
        ~MultiOff() { mysql_set_server_option(m, MYSQL_OPTION_MULTI_STATEMENTS_OFF); }
    } off{mysql_};

    if (mysql_real_query(mysql_, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
        failFromConnection("<script>");
    }
    for (;;) {
        if (MYSQL_RES* res = mysql_store_result(mysql_)) {
            mysql_free_result(res);
        } else if (mysql_field_count(mysql_) != 0) {
            failFromConnection("<script>");
        }
        const int next = mysql_next_result(mysql_);
        if (next == -1) break;
        if (next > 0) failFromConnection("<script>");
    }
    lastUsed_ = std::chrono::steady_clock::now();
}

void Conn::begin() {
    initLibrary();
    if (inTx_) throw std::logic_error("a transaction is already open on this connection");
    if (broken_) reconnect();
    static constexpr std::string_view kBegin = "START TRANSACTION";
    if (mysql_real_query(mysql_, kBegin.data(), static_cast<unsigned long>(kBegin.size())) != 0) {
        // Nothing of the transaction has run yet: a lost connection can be replaced once.
        if (!lostConnection(mysql_errno(mysql_))) failFromConnection(kBegin);
        reconnect();
        rawQuery(kBegin);
    }
    lastUsed_ = std::chrono::steady_clock::now();
    inTx_ = true;
}

void Conn::commit() {
    if (!inTx_) throw std::logic_error("commit without an open transaction");
    if (broken_) {
        inTx_ = false;
        throw DbError(kCrServerLost, "HY000", "connection lost inside a transaction", "COMMIT");
    }
    if (mysql_commit(mysql_) != 0) failFromConnection("COMMIT");
    inTx_ = false;
}

void Conn::rollback() {
    if (!inTx_) return;
    inTx_ = false;
    if (broken_) return;  // the server dropped the transaction with the connection
    if (mysql_rollback(mysql_) != 0) {
        // A connection whose rollback failed is in an unknown state: replace it on its next use.
        broken_ = true;
        failFromConnection("ROLLBACK");
    }
}

}  // namespace velmo::store
