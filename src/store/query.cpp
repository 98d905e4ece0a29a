/*
 * Builds parameterised MySQL statements from a table description and runs them on a connection.
 * Chained steps each return a changed copy of the query, the statement methods turn that state
 * into text plus a value list, and the terminals at the end execute the result. Values are bound
 * by position, so text and values must grow in the same order: SET or VALUES first, then WHERE,
 * then LIMIT and OFFSET. Raw fragments for select list, ORDER BY, GROUP BY and ON go into the text
 * as given, while identifiers pass through quoteIdent.
 */
#include "store/query.hpp"

#include <algorithm>
#include <stdexcept>

#include "frame/record.hpp"
#include "frame/time_util.hpp"
#include "store/db_error.hpp"
#include "store/db_pool.hpp"

namespace velmo::store {

namespace {

// These names switch on the automatic timestamps and the soft delete. The SQL built below also
// spells `deleted_at` out literally, so changing the constant alone would test for one column and
// filter on another.
constexpr std::string_view kCreatedAt = "created_at";
constexpr std::string_view kUpdatedAt = "updated_at";
constexpr std::string_view kDeletedAt = "deleted_at";

// Counts the `?` of a fragment outside quoted text and quoted identifiers.
size_t countPlaceholders(std::string_view sql) {
    size_t count = 0;
    char quote = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote != 0) {
            // A backslash escapes the next character in '...' and "..." but is an ordinary
            // character between backticks. A doubled quote such as 'it''s ?' needs no case of its
            // own: the first closes the text and the second reopens it at once, so the ? stays
            // uncounted.
            if (c == '\\' && quote != '`') {
                ++i;
            } else if (c == quote) {
                quote = 0;
            }
        } else if (c == '\'' || c == '"' || c == '`') {
            quote = c;
        } else if (c == '?') {
            ++count;
        }
    }
    return count;
}

std::string joinList(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += sep;
        out += parts[i];
    }
    return out;
}

// Yields "?, ?, ?" for n = 3 and an empty string for n = 0.
std::string placeholders(size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += i == 0 ? "?" : ", ?";
    return out;
}

}  // namespace

// ---- TableMeta ----

TableMeta::TableMeta(std::string name, std::vector<std::string> columns, std::vector<std::string> primaryKey,
                     std::string autoIncrement)
    : name_(std::move(name)),
      columns_(std::move(columns)),
      primaryKey_(std::move(primaryKey)),
      autoIncrement_(std::move(autoIncrement)) {
    // The parameters have been moved from by now, so the body reads the members. The flags are
    // worked out once here because each statement consults them.
    hasCreatedAt_ = hasColumn(kCreatedAt);
    hasUpdatedAt_ = hasColumn(kUpdatedAt);
    hasDeletedAt_ = hasColumn(kDeletedAt);
    // The auto-increment column wins over the primary key. With neither that nor a single-column
    // key, keyColumn_ is not assigned, since no one column identifies a row.
    if (!autoIncrement_.empty()) {
        keyColumn_ = autoIncrement_;
    } else if (primaryKey_.size() == 1) {
        keyColumn_ = primaryKey_.front();
    }
    for (const auto& k : primaryKey_) {
        if (!hasColumn(k)) throw std::invalid_argument("table " + name_ + " has no key column " + k);
    }
    if (!autoIncrement_.empty() && !hasColumn(autoIncrement_)) {
        throw std::invalid_argument("table " + name_ + " has no column " + autoIncrement_);
    }
}

// Compares the whole name exactly, including case, by a linear scan.
bool TableMeta::hasColumn(std::string_view column) const {
    return std::find(columns_.begin(), columns_.end(), column) != columns_.end();
}

// Quotes each dot-separated part on its own: "u.name" becomes `u`.`name` and "u.*" becomes `u`.*.
// A part that is empty or holds a backtick throws, so "a..b", "a." and an empty name are rejected,
// and no name can end its own quoting early.
std::string quoteIdent(std::string_view name) {
    std::string out;
    size_t start = 0;
    for (;;) {
        const size_t dot = name.find('.', start);
        const std::string_view part = name.substr(start, dot == std::string_view::npos ? dot : dot - start);
        const bool last = dot == std::string_view::npos;
        if (!out.empty()) out += '.';
        // The star stays bare only as the last part after a dot, where it means the columns of
        // that table. Between backticks it would name a column called *.
        if (part == "*" && last && start > 0) {
            out += '*';
        } else {
            if (part.empty() || part.find('`') != std::string_view::npos) {
                throw std::invalid_argument("not an identifier: " + std::string(name));
            }
            out += '`';
            out += part;
            out += '`';
        }
        if (last) break;
        start = dot + 1;
    }
    return out;
}

// ---- Cond ----

Cond Cond::make(std::string sql, std::vector<Value> values) {
    const size_t expected = countPlaceholders(sql);
    if (expected != values.size()) {
        throw std::invalid_argument("condition has " + std::to_string(expected) + " placeholders but " +
                                    std::to_string(values.size()) + " values: " + sql);
    }
    return Cond{std::move(sql), std::move(values)};
}

// An operator cannot be bound as a value and has to go into the SQL text, so it must match one of
// the listed spellings exactly. Even " =" with a leading space throws.
std::string Cond::checkedOperator(std::string_view op) {
    static constexpr std::string_view kAllowed[] = {"=", "<>", "!=", "<", "<=", ">", ">="};
    for (auto a : kAllowed) {
        if (a == op) return std::string(op);
    }
    throw std::invalid_argument("not a comparison operator: " + std::string(op));
}

// The pattern is bound unchanged, so % and _ in it keep their wildcard meaning.
Cond Cond::like(std::string_view column, std::string pattern) {
    return make(quoteIdent(column) + " LIKE ?", {std::move(pattern)});
}

Cond Cond::in(std::string_view column, std::vector<Value> values) {
    // "IN ()" is no valid SQL; an empty list can match nothing.
    if (values.empty()) return Cond{"1 = 0", {}};
    // Three values give "`id` IN (?, ?, ?)". The count matches by construction, which is why this
    // does not go through make().
    std::string sql = quoteIdent(column) + " IN (" + placeholders(values.size()) + ")";
    return Cond{std::move(sql), std::move(values)};
}

Cond Cond::isNull(std::string_view column) { return Cond{quoteIdent(column) + " IS NULL", {}}; }

Cond Cond::notNull(std::string_view column) { return Cond{quoteIdent(column) + " IS NOT NULL", {}}; }

namespace {

// Wraps each condition and then the whole group in parentheses, so a and b joined by OR become
// "((a) OR (b))" and precedence inside or around the group cannot change its meaning. Values are
// moved over in the same order as the text. An empty list yields whenEmpty.
Cond group(std::vector<Cond> conds, std::string_view sep, const char* whenEmpty) {
    if (conds.empty()) return Cond{whenEmpty, {}};
    Cond out;
    out.sql = "(";
    for (size_t i = 0; i < conds.size(); ++i) {
        if (i > 0) out.sql += sep;
        out.sql += "(" + conds[i].sql + ")";
        for (auto& v : conds[i].values) out.values.push_back(std::move(v));
    }
    out.sql += ")";
    return out;
}

}  // namespace

// With no alternatives nothing can match, hence the false condition; allOf with an empty list is
// true instead, as it sets no requirement.
Cond Cond::anyOf(std::vector<Cond> conds) { return group(std::move(conds), " OR ", "1 = 0"); }

Cond Cond::allOf(std::vector<Cond> conds) { return group(std::move(conds), " AND ", "1 = 1"); }

// ---- Data ----

Data::Data(std::initializer_list<DataItem> items) {
    for (const auto& item : items) put(item.column, item.value);
}

// Replaces the value in place when the column is already there, so put keeps column names unique
// and their order stable. For a = 1, b = 2, a = 3 the result is a = 3, b = 2.
void Data::put(std::string_view column, Value v) {
    for (auto& item : items_) {
        if (item.column == column) {
            item.value = std::move(v);
            return;
        }
    }
    items_.emplace_back(column, std::move(v));
}

Data& Data::erase(std::string_view column) {
    std::erase_if(items_, [&](const DataItem& item) { return item.column == column; });
    return *this;
}

// The result points into items_, so it must not be kept across a change to this object. A null
// pointer means the column is not listed, which differs from a listed column holding a null value.
const Value* Data::find(std::string_view column) const {
    for (const auto& item : items_) {
        if (item.column == column) return &item.value;
    }
    return nullptr;
}

// ---- Query: chained steps ----

Query::Query(std::shared_ptr<const TableMeta> table) : table_(std::move(table)) {
    if (!table_) throw std::invalid_argument("query without table");
}

// Copies the table description, so the query does not depend on the lifetime of the caller's
// object.
Query::Query(const TableMeta& table) : Query(std::make_shared<const TableMeta>(table)) {}

// Works on a copy and leaves this query as it was, so one base query can serve several variants.
// Repeated calls add up and are joined with AND by whereClause().
Query Query::where(Cond cond) const {
    Query q(*this);
    q.conds_.push_back(std::move(cond));
    return q;
}

Query Query::whereLike(std::string_view column, std::string pattern) const {
    return where(Cond::like(column, std::move(pattern)));
}

Query Query::whereNull(std::string_view column) const { return where(Cond::isNull(column)); }

Query Query::whereNotNull(std::string_view column) const { return where(Cond::notNull(column)); }

Query Query::whereOr(std::vector<Cond> alternatives) const {
    return where(Cond::anyOf(std::move(alternatives)));
}

// Replaces an earlier select list rather than adding to it, as does fieldsRaw.
Query Query::fields(std::vector<std::string_view> columns) const {
    std::vector<std::string> quoted;
    quoted.reserve(columns.size());
    for (auto c : columns) quoted.push_back(quoteIdent(c));
    return fieldsRaw(joinList(quoted, ", "));
}

Query Query::fieldsRaw(std::string selectList) const {
    Query q(*this);
    q.fields_ = std::move(selectList);
    return q;
}

// The qualifier is decided from the alias and joins present at this moment, so as() and the joins
// have to come first. Otherwise the names stay unqualified and can become ambiguous beside a
// joined table with the same columns. Names in the argument that the table lacks have no effect.
Query Query::fieldsExcept(std::vector<std::string_view> columns) const {
    const bool qualify = !alias_.empty() || !joins_.empty();
    std::vector<std::string> kept;
    for (const auto& c : table_->columns()) {
        if (std::find(columns.begin(), columns.end(), c) != columns.end()) continue;
        kept.push_back(qualify ? qualifier() + "." + quoteIdent(c) : quoteIdent(c));
    }
    return fieldsRaw(joinList(kept, ", "));
}

// Later calls append lower-ranking sort keys: orderAsc("a") followed by orderDesc("b") gives "`a`
// ASC, `b` DESC". An empty string leaves the order unchanged.
Query Query::order(std::string orderBy) const {
    Query q(*this);
    if (!q.order_.empty() && !orderBy.empty()) q.order_ += ", ";
    q.order_ += orderBy;
    return q;
}

Query Query::orderAsc(std::string_view column) const { return order(quoteIdent(column) + " ASC"); }

Query Query::orderDesc(std::string_view column) const { return order(quoteIdent(column) + " DESC"); }

Query Query::group(std::string groupBy) const {
    Query q(*this);
    q.group_ = std::move(groupBy);
    return q;
}

Query Query::page(int64_t pageNum, int64_t pageSize) const {
    // Clamped before the offset is computed, so that the offset is derived from the same size that
    // limit() receives.
    if (pageSize < 0) pageSize = 0;
    return limit(pageSize, frame::PageReq::pageOffset(pageNum, pageSize));
}

// Negative numbers become 0. A count of 0 is still a limit and returns no rows; only an unset
// limit_ means unlimited.
Query Query::limit(int64_t count, int64_t offset) const {
    Query q(*this);
    q.limit_ = std::max<int64_t>(count, 0);
    q.offset_ = std::max<int64_t>(offset, 0);
    return q;
}

Query Query::forceIndex(std::string index) const {
    Query q(*this);
    q.forcedIndex_ = std::move(index);
    return q;
}

Query Query::as(std::string alias) const {
    Query q(*this);
    q.alias_ = std::move(alias);
    return q;
}

// Copies the joined table's description so it lives as long as the query. The ON text carries no
// values with it, so it must not contain a placeholder.
Query Query::withJoin(std::string kind, const TableMeta& table, std::string alias, std::string on) const {
    Query q(*this);
    q.joins_.push_back(
        Join{std::move(kind), std::make_shared<const TableMeta>(table), std::move(alias), std::move(on)});
    return q;
}

Query Query::join(const TableMeta& table, std::string alias, std::string on) const {
    return withJoin("INNER JOIN", table, std::move(alias), std::move(on));
}

Query Query::leftJoin(const TableMeta& table, std::string alias, std::string on) const {
    return withJoin("LEFT JOIN", table, std::move(alias), std::move(on));
}

// Turns off the automatic behaviour as a whole: the deleted_at filter on the main and joined
// tables, the timestamps of insert, update and save, and the soft delete, so that remove() issues
// a real DELETE.
Query Query::unscoped() const {
    Query q(*this);
    q.unscoped_ = true;
    return q;
}

// ---- Query: SQL generation ----

std::string Query::qualifier() const { return quoteIdent(alias_.empty() ? table_->name() : alias_); }

// The order of the pieces follows MySQL's grammar: name, alias, index hint, then joins, as in
// "`user` AS `u` FORCE INDEX (`idx`) LEFT JOIN ...".
std::string Query::fromClause() const {
    std::string sql = quoteIdent(table_->name());
    if (!alias_.empty()) sql += " AS " + quoteIdent(alias_);
    if (!forcedIndex_.empty()) sql += " FORCE INDEX (" + quoteIdent(forcedIndex_) + ")";
    for (const Join& j : joins_) {
        sql += " " + j.kind + " " + quoteIdent(j.table->name());
        if (!j.alias.empty()) sql += " AS " + quoteIdent(j.alias);
        // The parentheses keep an OR in the caller's text from splitting off the deleted_at test
        // appended next.
        sql += " ON (" + j.on + ")";
        // In the ON clause rather than WHERE, so that a LEFT JOIN to a soft-deleted row yields NULLs
        // instead of dropping the main row.
        if (!unscoped_ && j.table->hasDeletedAt()) {
            sql +=
                " AND " + quoteIdent(j.alias.empty() ? j.table->name() : j.alias) + ".`deleted_at` IS NULL";
        }
    }
    return sql;
}

// Appends its values to the list it is given, so call it when the values of the text before WHERE
// are already in and those of LIMIT are not. Returns an empty string when there is neither a
// condition nor a soft-delete filter.
std::string Query::whereClause(std::vector<Value>& values) const {
    std::vector<std::string> parts;
    for (const Cond& c : conds_) {
        // Parentheses are needed because a raw condition may hold an OR, which binds weaker than
        // the AND joining the parts.
        parts.push_back("(" + c.sql + ")");
        values.insert(values.end(), c.values.begin(), c.values.end());
    }
    if (!unscoped_ && table_->hasDeletedAt()) parts.push_back(qualifier() + ".`deleted_at` IS NULL");
    if (parts.empty()) return {};
    return " WHERE " + joinList(parts, " AND ");
}

void Query::appendTail(std::string& sql, std::vector<Value>& values, bool allowOffset) const {
    if (!order_.empty()) sql += " ORDER BY " + order_;
    if (limit_) {
        sql += " LIMIT ?";
        values.emplace_back(*limit_);
        if (offset_ > 0) {
            // In MySQL, UPDATE and DELETE accept a row count after LIMIT but no offset. Throwing
            // keeps the offset from being dropped silently, which would change other rows than
            // those asked for.
            if (!allowOffset) throw std::logic_error("an offset is only allowed on select");
            sql += " OFFSET ?";
            values.emplace_back(offset_);
        }
    } else if (offset_ > 0) {
        throw std::logic_error("an offset needs a limit");
    }
}

// Write statements name the main table without alias or joins, so conditions written for those
// would refer to something absent from the statement.
void Query::requireSingleTable(const char* what) const {
    if (!joins_.empty() || !alias_.empty()) {
        throw std::logic_error(std::string(what) + " works on the main table alone, without joins or alias");
    }
}

// Rejects unknown columns before any SQL is built, and hands the data back so callers can go on
// with it.
Data Query::checkedData(Data data) const {
    for (const auto& item : data) {
        if (!table_->hasColumn(item.column)) {
            throw std::invalid_argument("table " + table_->name() + " has no column " + item.column);
        }
    }
    return data;
}

Statement Query::selectStatement() const {
    Statement st;
    // Without a chosen select list the columns of the main table and of the joined tables are
    // returned.
    st.sql = "SELECT " + (fields_.empty() ? std::string("*") : fields_) + " FROM " + fromClause();
    st.sql += whereClause(st.values);
    if (!group_.empty()) st.sql += " GROUP BY " + group_;
    appendTail(st.sql, st.values, true);
    return st;
}

// Leaves out order, limit and offset, so a paged query still reports its full number of matches.
Statement Query::countStatement() const {
    Statement st;
    if (group_.empty()) {
        st.sql = "SELECT COUNT(*) FROM " + fromClause() + whereClause(st.values);
    } else {
        // COUNT(*) beside GROUP BY would return one number per group. Counting the rows of a
        // subquery gives the number of groups instead. The select list is replaced by a constant
        // there, so the grouping cannot refer to an alias defined in fields_.
        st.sql = "SELECT COUNT(*) FROM (SELECT 1 AS `one` FROM " + fromClause() + whereClause(st.values) +
                 " GROUP BY " + group_ + ") AS `grouped`";
    }
    return st;
}

Data Query::withInsertTimes(Data data) const {
    data = checkedData(std::move(data));
    if (!unscoped_ && (table_->hasCreatedAt() || table_->hasUpdatedAt())) {
        // Read once, so that both columns of a new row hold the same time.
        const std::string now = frame::nowDateTime();
        if (table_->hasCreatedAt()) data.set(kCreatedAt, now);
        if (table_->hasUpdatedAt()) data.set(kUpdatedAt, now);
    }
    return data;
}

Statement Query::insertStatement(Data data, bool ignore) const {
    requireSingleTable("insert");
    return insertOf(withInsertTimes(std::move(data)), ignore);
}

// Expects data that is already checked and stamped. Conditions, order and limit of the query play
// no part. Without columns it yields "() VALUES ()", which MySQL takes as a row of defaults.
Statement Query::insertOf(const Data& data, bool ignore) const {
    Statement st;
    std::vector<std::string> cols;
    for (const auto& item : data) {
        cols.push_back(quoteIdent(item.column));
        st.values.push_back(item.value);
    }
    st.sql = std::string(ignore ? "INSERT IGNORE INTO " : "INSERT INTO ") + quoteIdent(table_->name()) +
             " (" + joinList(cols, ", ") + ") VALUES (" + placeholders(cols.size()) + ")";
    return st;
}

Statement Query::updateStatement(Data data) const {
    requireSingleTable("update");
    data = checkedData(std::move(data));
    // Must come before the emptiness check: on a table with updated_at, an update without data is
    // accepted and just renews that time.
    if (!unscoped_ && table_->hasUpdatedAt()) data.set(kUpdatedAt, frame::nowDateTime());
    if (data.empty()) throw std::invalid_argument("update of " + table_->name() + " without columns");
    Statement st;
    std::vector<std::string> sets;
    for (const auto& item : data) {
        sets.push_back(quoteIdent(item.column) + " = ?");
        st.values.push_back(item.value);
    }
    st.sql = "UPDATE " + quoteIdent(table_->name()) + " SET " + joinList(sets, ", ");
    // The SET values are in the list by now. Setting name and the automatic updated_at where id =
    // 7 with limit 1 binds name, time, 7, 1.
    st.sql += whereClause(st.values);
    appendTail(st.sql, st.values, false);
    return st;
}

Statement Query::saveStatement(Data data) const {
    requireSingleTable("save");
    data = withInsertTimes(std::move(data));
    if (data.empty()) throw std::invalid_argument("save into " + table_->name() + " without columns");
    Statement st = insertOf(data, false);
    // On a duplicate key every given column takes its new value, except created_at, which keeps the
    // time of the first insert.
    std::vector<std::string> updates;
    for (const auto& item : data) {
        if (!unscoped_ && item.column == kCreatedAt) continue;
        // VALUES(col) refers to the value the insert would have stored, so nothing has to be bound
        // a second time.
        updates.push_back(quoteIdent(item.column) + " = VALUES(" + quoteIdent(item.column) + ")");
    }
    // Reached when created_at was the sole column. The clause needs at least one assignment, so a
    // column is set to itself and the existing row stays as it is.
    if (updates.empty()) {
        const std::string first = quoteIdent(data.begin()->column);
        updates.push_back(first + " = " + first);
    }
    st.sql += " ON DUPLICATE KEY UPDATE " + joinList(updates, ", ");
    return st;
}

Statement Query::removeStatement() const {
    requireSingleTable("delete");
    // Looks at the caller's conditions alone; the automatic deleted_at filter does not count as
    // one.
    if (conds_.empty()) {
        throw RefusedStatement("delete on " + table_->name() + " without any condition is refused");
    }
    Statement st;
    if (!unscoped_ && table_->hasDeletedAt()) {
        st.sql = "UPDATE " + quoteIdent(table_->name()) + " SET `deleted_at` = ?";
        // This value belongs to the SET part and has to precede those of whereClause(). The filter
        // added there also skips rows already marked, so they keep their first deletion time.
        st.values.emplace_back(frame::nowDateTime());
    } else {
        st.sql = "DELETE FROM " + quoteIdent(table_->name());
    }
    st.sql += whereClause(st.values);
    appendTail(st.sql, st.values, false);
    return st;
}

// ---- Query: terminals ----

std::vector<Row> Query::all(Conn& conn) const {
    Statement st = selectStatement();
    return conn.query(st.sql, st.values);
}

std::optional<Row> Query::one(Conn& conn) const {
    // Overrides the count of an earlier limit but keeps its offset, so limit(10, 5) followed by
    // one() returns the sixth row.
    std::vector<Row> rows = limit(1, offset_).all(conn);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

int64_t Query::count(Conn& conn) const {
    Statement st = countStatement();
    std::vector<Row> rows = conn.query(st.sql, st.values);
    if (rows.empty()) return 0;
    // A missing row or a value that does not convert to an integer counts as 0.
    return asI64(rows.front().at(0)).value_or(0);
}

// Swaps the select list for this one column and reads the first row. Finding no row gives a null
// value, not an exception.
Value Query::value(Conn& conn, std::string_view column) const {
    std::optional<Row> row = fields({column}).one(conn);
    if (!row || row->size() == 0) return nullptr;
    return row->at(0);
}

uint64_t Query::insert(Conn& conn, Data data) const {
    Statement st = insertStatement(std::move(data), false);
    return conn.exec(st.sql, st.values).insertId;
}

// Sends one statement with a tuple per row. The first row fixes the column list, so the others
// must name the same columns in the same order; {a, b} followed by {b, a} throws. Rows are checked
// before anything is sent, so a mismatch leaves nothing half written.
uint64_t Query::insertAll(Conn& conn, const std::vector<Data>& rows) const {
    if (rows.empty()) return 0;
    // Needed here because this path calls insertOf directly and bypasses the check in
    // insertStatement.
    requireSingleTable("insert");
    const Data head = withInsertTimes(rows.front());
    Statement st = insertOf(head, false);
    const std::string tuple = "(" + placeholders(head.size()) + ")";
    for (size_t r = 1; r < rows.size(); ++r) {
        const Data row = withInsertTimes(rows[r]);
        if (row.size() != head.size() ||
            !std::equal(row.begin(), row.end(), head.begin(),
                        [](const DataItem& a, const DataItem& b) { return a.column == b.column; })) {
            throw std::invalid_argument("rows of one insert into " + table_->name() +
                                        " name different columns");
        }
        for (const auto& item : row) st.values.push_back(item.value);
        st.sql += ", " + tuple;
    }
    return conn.exec(st.sql, st.values).affected;
}

ExecResult Query::insertIgnore(Conn& conn, Data data) const {
    Statement st = insertStatement(std::move(data), true);
    return conn.exec(st.sql, st.values);
}

uint64_t Query::update(Conn& conn, Data data) const {
    Statement st = updateStatement(std::move(data));
    return conn.exec(st.sql, st.values).affected;
}

ExecResult Query::save(Conn& conn, Data data) const {
    Statement st = saveStatement(std::move(data));
    return conn.exec(st.sql, st.values);
}

uint64_t Query::remove(Conn& conn) const {
    Statement st = removeStatement();
    return conn.exec(st.sql, st.values).affected;
}

// The overloads without a connection acquire one from the pool and hold the handle until the
// result is ready. Nothing ties two such calls to the same connection, so statements that belong
// to one transaction need the overloads taking a Conn.
std::vector<Row> Query::all() const {
    auto h = db().acquire();
    return all(*h);
}

std::optional<Row> Query::one() const {
    auto h = db().acquire();
    return one(*h);
}

int64_t Query::count() const {
    auto h = db().acquire();
    return count(*h);
}

Value Query::value(std::string_view column) const {
    auto h = db().acquire();
    return value(*h, column);
}

uint64_t Query::insert(Data data) const {
    auto h = db().acquire();
    return insert(*h, std::move(data));
}

uint64_t Query::insertAll(const std::vector<Data>& rows) const {
    // Checked before acquiring, so an empty list does not occupy a connection.
    if (rows.empty()) return 0;
    auto h = db().acquire();
    return insertAll(*h, rows);
}

ExecResult Query::insertIgnore(Data data) const {
    auto h = db().acquire();
    return insertIgnore(*h, std::move(data));
}

uint64_t Query::update(Data data) const {
    auto h = db().acquire();
    return update(*h, std::move(data));
}

ExecResult Query::save(Data data) const {
    auto h = db().acquire();
    return save(*h, std::move(data));
}

uint64_t Query::remove() const {
    auto h = db().acquire();
    return remove(*h);
}

}  // namespace velmo::store
