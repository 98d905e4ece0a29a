#pragma once
// The one mechanism behind every table-access object.
//
// A table-access object names its table, its record and its column-name record; everything else comes
// from here:
//
//     class SysPostDao : public store::TableDao<SysPostDao, SysPost, SysPostColumns> {
//     public:
//         SysPostDao() : TableDao(store::tableMeta<SysPost>("sys_post", {"post_id"}, "post_id")) {}
//     };
//
// It holds no per-request state: query() hands out a fresh Query, and every chained step copies it.

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "store/db_pool.hpp"
#include "store/mapping.hpp"
#include "store/query.hpp"

namespace velmo::store {

/// The name of the one database link every table lives on.
inline constexpr std::string_view kDefaultLink = "default";

/// Base of the access object `Derived` of one table, read as `Record`, its columns named by `Columns`.
template <class Derived, Mapped Record, class Columns>
class TableDao {
  public:
    /// The record typed reads return.
    using RecordType = Record;
    /// The column-name record.
    using ColumnsType = Columns;

    /// The table's description.
    const TableMeta& table() const { return *meta_; }
    /// The shared description (for joins and queries built elsewhere).
    const std::shared_ptr<const TableMeta>& tablePtr() const { return meta_; }
    /// The column-name record: one member per column holding its name.
    static const Columns& columns() {
        static const Columns instance{};
        return instance;
    }
    /// The database link, always "default".
    std::string_view link() const { return kDefaultLink; }

    /// A fresh query on the table (unscoped when this object is).
    Query query() const {
        Query q(meta_);
        return unscoped_ ? q.unscoped() : q;
    }
    /// An access object over the same table whose queries skip the automatic columns and soft deletion.
    Derived unscoped() const {
        Derived copy(static_cast<const Derived&>(*this));
        copy.unscoped_ = true;
        return copy;
    }
    /// Whether queries of this object are unscoped.
    bool isUnscoped() const { return unscoped_; }

    /// The first row of `q` as a record; nullopt when no row matches. Throws DbError when the query fails.
    std::optional<Record> findOne(Conn& conn, const Query& q) const {
        std::optional<Row> row = q.one(conn);
        if (!row) return std::nullopt;
        return fromRow<Record>(*row);
    }
    std::optional<Record> findOne(const Query& q) const {
        auto h = db().acquire();
        return findOne(*h, q);
    }
    /// The row whose key column (auto-increment or one-column primary key) equals `key`.
    template <class K>
    requires(!std::is_convertible_v<K, const Query&> &&
             requires(K k) { toValue(k); }) std::optional<Record> findOne(Conn& conn, K&& key)
    const { return findOne(conn, byKey(std::forward<K>(key))); }
    template <class K>
    requires(!std::is_convertible_v<K, const Query&> &&
             requires(K k) { toValue(k); }) std::optional<Record> findOne(K&& key)
    const { return findOne(byKey(std::forward<K>(key))); }

    /// All rows of `q` as records, possibly none.
    std::vector<Record> all(Conn& conn, const Query& q) const { return fromRows<Record>(q.all(conn)); }
    std::vector<Record> all(const Query& q) const { return fromRows<Record>(q.all()); }
    /// Every row of the table (soft-deleted ones excluded unless unscoped).
    std::vector<Record> all() const { return all(query()); }

    /// A query for the row whose key column equals `key`; throws std::logic_error for tables that have
    /// no single key column.
    template <class K>
    Query byKey(K&& key) const {
        if (meta_->keyColumn().empty())
            throw std::logic_error("table " + meta_->name() + " has no key column");
        return query().whereEq(meta_->keyColumn(), std::forward<K>(key));
    }

  protected:
    explicit TableDao(std::shared_ptr<const TableMeta> meta) : meta_(std::move(meta)) {}

  private:
    std::shared_ptr<const TableMeta> meta_;
    bool unscoped_ = false;
};

}  // namespace velmo::store
