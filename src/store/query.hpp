#pragma once
// The query builder: table descriptions, conditions, column data and the chained Query value.
//
// A Query is a value. Every chained step returns a modified copy and leaves the instance it was called
// on untouched, so the shared query of a table-access object can be used by all threads at once.
//
// Identifiers (table and column names) are written into the SQL backtick-quoted, and come only from
// TableMeta and the column-name records of the table-access objects, never from a request. Values
// always travel as bound `?` parameters. The raw SQL taken by where(), order(), group(), fieldsRaw()
// and join ON clauses must be text written in code: request input never goes there. A sort column
// chosen by the client must first be checked against a fixed list of allowed columns.
//
// The automatic time columns and soft deletion apply to every query that is not unscoped():
//   1. insert sets created_at and updated_at to now, replacing any value given;
//   2. update sets updated_at to now;
//   3. delete on a table with deleted_at becomes an update setting deleted_at to now;
//   4. delete on a table without deleted_at removes rows;
//   5. select, count, update and delete skip rows whose deleted_at is set, for every table of the
//      query that has deleted_at (joined tables included);
//   6. "now" is velmo::frame::nowDateTime(), "YYYY-MM-DD hh:mm:ss" in the process zone.
// unscoped() switches all of them off. Independently of scope, a delete without any condition is
// refused with RefusedStatement: wiping a whole table is never what a service means.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "store/conn.hpp"
#include "store/row.hpp"
#include "store/value.hpp"

namespace velmo::store {

/// Name, columns and keys of one table.
class TableMeta {
  public:
    /// `columns` in table order; `autoIncrement` is the column the database assigns, or empty.
    TableMeta(std::string name, std::vector<std::string> columns, std::vector<std::string> primaryKey = {},
              std::string autoIncrement = {});

    /// The table name, e.g. "sys_user".
    const std::string& name() const { return name_; }
    /// All columns, in table order.
    const std::vector<std::string>& columns() const { return columns_; }
    /// The primary-key columns, in key order (empty for a table without primary key).
    const std::vector<std::string>& primaryKey() const { return primaryKey_; }
    /// The auto-increment column, or "".
    const std::string& autoIncrement() const { return autoIncrement_; }
    /// The one column that identifies a row: the auto-increment column, else a one-column primary key,
    /// else "".
    const std::string& keyColumn() const { return keyColumn_; }
    /// Whether the table has this column.
    bool hasColumn(std::string_view column) const;
    /// Whether inserts fill created_at.
    bool hasCreatedAt() const { return hasCreatedAt_; }
    /// Whether inserts and updates fill updated_at.
    bool hasUpdatedAt() const { return hasUpdatedAt_; }
    /// Whether rows are soft-deleted through deleted_at.
    bool hasDeletedAt() const { return hasDeletedAt_; }

  private:
    std::string name_;
    std::vector<std::string> columns_;
    std::vector<std::string> primaryKey_;
    std::string autoIncrement_;
    std::string keyColumn_;
    bool hasCreatedAt_ = false;
    bool hasUpdatedAt_ = false;
    bool hasDeletedAt_ = false;
};

/// `name` backtick-quoted; "a.b" becomes `a`.`b` and a trailing "*" stays bare. Throws
/// std::invalid_argument for an empty part or one that contains a backtick.
std::string quoteIdent(std::string_view name);

/// A condition: SQL written in code with `?` placeholders, and one value per placeholder.
struct Cond {
    std::string sql;
    std::vector<Value> values;

    /// Raw condition; throws std::invalid_argument when the placeholders and values differ in count.
    template <class... Vs>
    static Cond raw(std::string sql, Vs&&... values) {
        return make(std::move(sql), {toValue(std::forward<Vs>(values))...});
    }
    /// Raw condition with its values as a list.
    static Cond make(std::string sql, std::vector<Value> values);
    /// `column` = value.
    template <class V>
    static Cond eq(std::string_view column, V&& v) {
        return make(quoteIdent(column) + " = ?", {toValue(std::forward<V>(v))});
    }
    /// `column` op value, op one of = <> != < <= > >= (anything else throws std::invalid_argument).
    template <class V>
    static Cond cmp(std::string_view column, std::string_view op, V&& v) {
        return make(quoteIdent(column) + " " + checkedOperator(op) + " ?", {toValue(std::forward<V>(v))});
    }
    /// `column` LIKE pattern; the pattern carries its own % (see likeContains for user text).
    static Cond like(std::string_view column, std::string pattern);
    /// `column` IN (...); an empty list matches no row.
    static Cond in(std::string_view column, std::vector<Value> values);
    /// `column` IN (...) of any list of values toValue() accepts.
    template <class T>
    static Cond in(std::string_view column, const std::vector<T>& values) {
        std::vector<Value> vs;
        vs.reserve(values.size());
        for (const auto& v : values) vs.push_back(toValue(v));
        return in(column, std::move(vs));
    }
    /// `column` BETWEEN low AND high.
    template <class A, class B>
    static Cond between(std::string_view column, A&& low, B&& high) {
        return make(quoteIdent(column) + " BETWEEN ? AND ?",
                    {toValue(std::forward<A>(low)), toValue(std::forward<B>(high))});
    }
    /// `column` IS NULL.
    static Cond isNull(std::string_view column);
    /// `column` IS NOT NULL.
    static Cond notNull(std::string_view column);
    /// The conditions joined by OR, as one group; an empty list matches no row.
    static Cond anyOf(std::vector<Cond> conds);
    /// The conditions joined by AND, as one group; an empty list matches every row.
    static Cond allOf(std::vector<Cond> conds);

  private:
    static std::string checkedOperator(std::string_view op);
};

/// One column and its value for insert, update and save.
struct DataItem {
    std::string column;
    Value value;

    /// Any value toValue() accepts, so that `{"status", true}` and `{"id", 5u}` work.
    template <class V>
    DataItem(std::string_view c, V&& v) : column(c), value(toValue(std::forward<V>(v))) {}
};

/// Column values in order, each column at most once.
class Data {
  public:
    /// No columns.
    Data() = default;
    /// The items in order; a repeated column keeps its first place and its last value.
    Data(std::initializer_list<DataItem> items);

    /// Sets `column` to `v`, replacing an earlier value of the same column in its place.
    template <class V>
    Data& set(std::string_view column, V&& v) {
        put(column, toValue(std::forward<V>(v)));
        return *this;
    }
    /// Removes `column` if present.
    Data& erase(std::string_view column);
    /// The value of `column`, nullptr when absent.
    const Value* find(std::string_view column) const;
    /// Whether `column` has a value.
    bool has(std::string_view column) const { return find(column) != nullptr; }
    /// Whether no column is set.
    bool empty() const { return items_.empty(); }
    /// Number of columns set.
    size_t size() const { return items_.size(); }
    /// The items in order.
    std::vector<DataItem>::const_iterator begin() const { return items_.begin(); }
    std::vector<DataItem>::const_iterator end() const { return items_.end(); }

  private:
    void put(std::string_view column, Value v);
    std::vector<DataItem> items_;
};

/// A statement with its values, as the builder generated it (for logs and tests).
struct Statement {
    std::string sql;
    std::vector<Value> values;
};

/// A query on one table, optionally joined with others. See the top of this file for the rules.
class Query {
  public:
    /// A query on `table` (shared, so that copies of the query stay cheap).
    explicit Query(std::shared_ptr<const TableMeta> table);
    /// A query on a copy of `table`.
    explicit Query(const TableMeta& table);

    /// The main table.
    const TableMeta& table() const { return *table_; }
    /// Whether the automatic columns and soft deletion are switched off.
    bool isUnscoped() const { return unscoped_; }

    // ---- chained steps: each returns a modified copy ----

    /// Adds a condition written in code, with one value per `?`; conditions are joined by AND.
    template <class... Vs>
    Query where(std::string sql, Vs&&... values) const {
        return where(Cond::raw(std::move(sql), std::forward<Vs>(values)...));
    }
    /// Adds a prepared condition.
    Query where(Cond cond) const;
    /// `column` = value.
    template <class V>
    Query whereEq(std::string_view column, V&& v) const {
        return where(Cond::eq(column, std::forward<V>(v)));
    }
    /// `column` op value (op one of = <> != < <= > >=).
    template <class V>
    Query whereOp(std::string_view column, std::string_view op, V&& v) const {
        return where(Cond::cmp(column, op, std::forward<V>(v)));
    }
    /// `column` LIKE pattern (the caller supplies the %; likeContains() escapes user text).
    Query whereLike(std::string_view column, std::string pattern) const;
    /// `column` IN (values); an empty list matches no row.
    template <class T>
    Query whereIn(std::string_view column, const std::vector<T>& values) const {
        return where(Cond::in(column, values));
    }
    /// `column` BETWEEN low AND high.
    template <class A, class B>
    Query whereBetween(std::string_view column, A&& low, B&& high) const {
        return where(Cond::between(column, std::forward<A>(low), std::forward<B>(high)));
    }
    /// `column` IS NULL.
    Query whereNull(std::string_view column) const;
    /// `column` IS NOT NULL.
    Query whereNotNull(std::string_view column) const;
    /// One group of alternatives joined by OR; an empty list matches no row.
    Query whereOr(std::vector<Cond> alternatives) const;

    /// Selects these columns (quoted identifiers, "t.col" and "t.*" allowed) instead of "*".
    Query fields(std::vector<std::string_view> columns) const;
    /// Selects a select list written in code (expressions, aliases), instead of "*".
    Query fieldsRaw(std::string selectList) const;
    /// Selects every column of the main table except these.
    Query fieldsExcept(std::vector<std::string_view> columns) const;
    /// Appends an ORDER BY text written in code; client input must pass a whitelist first.
    Query order(std::string orderBy) const;
    /// Appends `column` ASC to the order.
    Query orderAsc(std::string_view column) const;
    /// Appends `column` DESC to the order.
    Query orderDesc(std::string_view column) const;
    /// GROUP BY text written in code.
    Query group(std::string groupBy) const;
    /// Page `pageNum` (from 1; below 1 reads as 1) of `pageSize` rows: LIMIT size OFFSET (n-1)*size.
    Query page(int64_t pageNum, int64_t pageSize) const;
    /// At most `count` rows, skipping `offset`; both bound as values.
    Query limit(int64_t count, int64_t offset = 0) const;
    /// Makes the main table's rows be read through the index `index` (a name written in code): for the
    /// few queries whose best plan depends on numbers the optimizer cannot know.
    Query forceIndex(std::string index) const;
    /// Gives the main table an alias for conditions of joined queries.
    Query as(std::string alias) const;
    /// INNER JOIN `table` AS alias ON on (ON text written in code).
    Query join(const TableMeta& table, std::string alias, std::string on) const;
    /// LEFT JOIN `table` AS alias ON on.
    Query leftJoin(const TableMeta& table, std::string alias, std::string on) const;
    /// Switches off the automatic time columns and soft deletion for this query.
    Query unscoped() const;

    // ---- terminals: each has one overload on a given connection and one on the default link ----

    /// All matching rows.
    std::vector<Row> all(Conn& conn) const;
    std::vector<Row> all() const;
    /// The first matching row, nullopt when none.
    std::optional<Row> one(Conn& conn) const;
    std::optional<Row> one() const;
    /// Number of matching rows (ignores fields, order and limits).
    int64_t count(Conn& conn) const;
    int64_t count() const;
    /// `column` of the first matching row; NULL when there is no row.
    Value value(Conn& conn, std::string_view column) const;
    Value value(std::string_view column) const;
    /// Inserts one row and returns the key the database assigned (0 when the table assigns none).
    uint64_t insert(Conn& conn, Data data) const;
    uint64_t insert(Data data) const;
    /// Inserts all rows with one statement and returns the rows written. Every row must name the same
    /// columns in the same order (std::invalid_argument otherwise); no rows: nothing is sent.
    uint64_t insertAll(Conn& conn, const std::vector<Data>& rows) const;
    uint64_t insertAll(const std::vector<Data>& rows) const;
    /// INSERT IGNORE: a row that would break a unique key is skipped (affected 0).
    ExecResult insertIgnore(Conn& conn, Data data) const;
    ExecResult insertIgnore(Data data) const;
    /// Updates the matching rows with `data`; returns the number of rows changed.
    uint64_t update(Conn& conn, Data data) const;
    uint64_t update(Data data) const;
    /// Inserts, or updates the row holding the same primary or unique key with the given columns
    /// (created_at is kept on update). affected is 1 for an insert and 2 for an update.
    ExecResult save(Conn& conn, Data data) const;
    ExecResult save(Data data) const;
    /// Deletes the matching rows (soft delete where the table has deleted_at); returns rows affected.
    uint64_t remove(Conn& conn) const;
    uint64_t remove() const;

    // ---- the generated statements, for logs and tests ----

    /// The SELECT all() and one() send.
    Statement selectStatement() const;
    /// The SELECT COUNT(*) count() sends.
    Statement countStatement() const;
    /// The INSERT insert() (or insertIgnore()) sends, with the automatic times filled in.
    Statement insertStatement(Data data, bool ignore = false) const;
    /// The UPDATE update() sends.
    Statement updateStatement(Data data) const;
    /// The INSERT ... ON DUPLICATE KEY UPDATE save() sends.
    Statement saveStatement(Data data) const;
    /// The DELETE, or soft-deleting UPDATE, remove() sends; throws RefusedStatement without condition.
    Statement removeStatement() const;

  private:
    struct Join {
        std::string kind;
        std::shared_ptr<const TableMeta> table;
        std::string alias;
        std::string on;
    };

    std::string qualifier() const;
    std::string fromClause() const;
    std::string whereClause(std::vector<Value>& values) const;
    void appendTail(std::string& sql, std::vector<Value>& values, bool allowOffset) const;
    void requireSingleTable(const char* what) const;
    Data checkedData(Data data) const;
    Data withInsertTimes(Data data) const;
    Statement insertOf(const Data& data, bool ignore) const;
    Query withJoin(std::string kind, const TableMeta& table, std::string alias, std::string on) const;

    std::shared_ptr<const TableMeta> table_;
    std::string alias_;
    std::string forcedIndex_;
    std::vector<Join> joins_;
    std::vector<Cond> conds_;
    std::string fields_;
    std::string order_;
    std::string group_;
    std::optional<int64_t> limit_;
    int64_t offset_ = 0;
    bool unscoped_ = false;
};

}  // namespace velmo::store
