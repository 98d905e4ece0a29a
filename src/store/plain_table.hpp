#pragma once
// A plain table declared once: its record (each column with, for those a client sets, the parameter
// and the rules; the shared audit columns as one piece), its list filters and order, and the messages of
// its operations that differ from the common ones. From that declaration come the table access, the
// list/get/add/edit/delete service (the creator and editor filled from the signed-in user) and the
// handler methods the routes bind, one line per route:
//
//     struct SysPost : store::Audit {
//         int64_t postId = 0;
//         std::string postCode;
//         static constexpr auto kColumns = store::columns(
//             store::column("post_id", &SysPost::postId),
//             store::input("post_code", "postCode", &SysPost::postCode, "required#岗位编码不能为空"),
//             store::auditColumns(store::kCreatedByAudit));
//     };
//     struct PostTable {
//         using Record = SysPost;
//         using Columns = SysPostColumns;
//         static constexpr std::string_view kName = "sys_post";
//         static constexpr auto kKey = store::key("post_id", "postId", &SysPost::postId, "required#id必须");
//         static constexpr auto kFilters = std::make_tuple(store::like("postCode"));
//         static constexpr std::array kOrder = {store::asc("post_sort"), store::asc("post_id")};
//         static constexpr store::PlainMessages kMessages{.idMissing = "id必须", .removed = "删除信息成功"};
//         static constexpr frame::PageLayout kLayout{{"total", "list", "page"}, true};
//     };
//     using Posts = store::PlainTable<PostTable>;
//     group.get("/postList", Posts::handler(), &Posts::Handler::list, returns(Posts::pageSchema()));
//
// Optional members of the declaration:
// - kAuthors: the creator and editor columns the signed-in user fills, where the record has no audit
//   piece (store::Audit) naming them.
// - kTimeColumn: the column the list's beginTime/endTime bound.
// - kClientOrder: the columns a client may order the list by through orderBy ("column [asc|desc]").
// - ListRecord: the record the list reads (a subset of the columns); Record otherwise.
// - kKey's readBy / deletedBy: the parameter of get ("id") and of delete ("ids").
// - kCheckOrder: the parameters of add and edit in the order their rules are checked, where that is not
//   the column order (key first); those not named follow in that order.
// - kUnique (store::unique): a column no two live rows share; add and edit refuse a taken value with
//   its own message.
// - kCascade (store::cascade): rows of another table that refer to a row by one of its columns; an edit
//   carries them to the column's new value and a delete deletes them, each in one transaction.
// - kCache (store::dropsTag / store::dropsKeyed): the cache entries a successful change drops. The
//   service of such a table is built with the cache (Service(cache), Handler(service)).
// Tables with logic of their own keep their own services on the same column declarations.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "frame/api_error.hpp"
#include "frame/handler.hpp"
#include "frame/record.hpp"
#include "store/mapping.hpp"
#include "store/paging.hpp"
#include "store/service_error.hpp"
#include "store/table_dao.hpp"
#include "store/tx.hpp"

namespace velmo::cache {
class TaggedCache;
}

namespace velmo::store {

/// The key column of a plain table, the parameter an edit names the row by, and those of get ("id") and
/// delete ("ids").
template <class Owner, class Member>
struct KeyColumn {
    std::string_view name;
    std::string_view param;
    Member Owner::*member;
    std::string_view rules;
    std::string_view getParam = "id";
    std::string_view idsParam = "ids";

    /// The same key, get naming it by `p`.
    constexpr KeyColumn readBy(std::string_view p) const {
        KeyColumn out = *this;
        out.getParam = p;
        return out;
    }
    /// The same key, delete naming its list by `p`.
    constexpr KeyColumn deletedBy(std::string_view p) const {
        KeyColumn out = *this;
        out.idsParam = p;
        return out;
    }
};

template <class Owner, class Member>
constexpr KeyColumn<Owner, Member> key(std::string_view name, std::string_view param, Member Owner::*member,
                                       std::string_view rules = {}) {
    return {name, param, member, rules};
}

/// How a list filter compares its parameter with its column; each applies only when the parameter is not
/// empty.
enum class Match {
    Contains,  ///< the column contains the text (pattern characters literal)
    Equal,     ///< the column equals the text
    EqualInt,  ///< the column equals the text read as a whole number (0 when it is none)
};

/// One list filter: its parameter, its column and how they compare. Without a column it filters the
/// column a client sets by the same parameter (store::input).
struct Filter {
    std::string_view param;
    std::string_view column;
    Match match;
};

constexpr Filter like(std::string_view param, std::string_view column = {}) {
    return {param, column, Match::Contains};
}
constexpr Filter equal(std::string_view param, std::string_view column = {}) {
    return {param, column, Match::Equal};
}
constexpr Filter equalInt(std::string_view param, std::string_view column = {}) {
    return {param, column, Match::EqualInt};
}

/// One column of a list's order, ascending or descending.
struct OrderBy {
    std::string_view column;
    bool descending = false;
};

constexpr OrderBy asc(std::string_view column) { return {column, false}; }
constexpr OrderBy desc(std::string_view column) { return {column, true}; }

/// The texts of the operations: what each answers on failure and on success. The defaults are the
/// common texts; a table writes only those that differ.
struct PlainMessages {
    std::string_view idMissing = {};             ///< get without an id; empty: an id of 0 is looked up
    std::string_view readFailed = kReadFailed;   ///< get that cannot read
    std::string_view notFound = {};              ///< get of no row; empty: the reply data is null
    std::string_view addFailed = "添加失败";     ///< add
    std::string_view added = "添加成功";         ///< add, the data of the success reply
    std::string_view editFailed = "修改失败";    ///< edit
    std::string_view edited = "修改成功";        ///< edit, the data of the success reply
    std::string_view idsMissing = "删除失败";    ///< delete without ids
    std::string_view removeFailed = "删除失败";  ///< delete that fails
    std::string_view removed = "删除成功";       ///< delete, the data of the success reply
    bool nullReplies = false;                    ///< success replies carry null instead of the texts
};

/// The columns filled from the signed-in user: by add (creator) and by edit (editor); empty: none.
struct Authors {
    std::string_view creator;
    std::string_view editor;
};

/// A column carried by a record member, as the hooks below name it.
template <class Owner, class Member>
struct ColumnRef {
    std::string_view name;
    Member Owner::*member;
};

/// A column no two live rows share: add and edit answer `taken` for a value another live row holds
/// (found by a check before the write, or refused by the table's unique key at the write), and
/// `checkFailed` when the check cannot read (empty: the operation's own failure message).
template <class Owner, class Member>
struct Unique {
    ColumnRef<Owner, Member> column;
    std::string_view taken;
    std::string_view checkFailed;
};

template <class Owner, class Member>
constexpr Unique<Owner, Member> unique(std::string_view name, Member Owner::*member, std::string_view taken,
                                       std::string_view checkFailed = {}) {
    return {{name, member}, taken, checkFailed};
}

/// Rows of the plain table `Child` refer to a row by the value of `column`, in their `childColumn`: an
/// edit of the row moves them to the column's new value (writing them even when it stays, so their
/// updated_at follows the row's change) and fails with the edit message when the row does not exist; a
/// delete deletes them with their rows. Each in one transaction.
template <class Child, class Owner, class Member>
struct Cascade {
    using ChildTable = Child;
    ColumnRef<Owner, Member> column;
    std::string_view childColumn;
};

template <class Child, class Owner, class Member>
constexpr Cascade<Child, Owner, Member> cascade(std::string_view name, Member Owner::*member,
                                                std::string_view childColumn) {
    return {{name, member}, childColumn};
}

/// The cache entries of a table: all filed under `tag`, dropped whole by every successful change.
struct CacheTag {
    std::string_view tag;
};

constexpr CacheTag dropsTag(std::string_view tag) { return {tag}; }

/// The cache entries of a table, one a value of `column`, each under the key entryOf(value) and filed
/// under `tag`: an add drops the entry of its value, an edit those of the former and the new value, a
/// delete the whole tag.
template <class Owner, class Member>
struct KeyedCache {
    std::string_view tag;
    ColumnRef<Owner, Member> column;

    /// The key of the entry of `value`: the tag followed directly by the value.
    std::string entryOf(std::string_view value) const { return std::string(tag) + std::string(value); }
};

template <class Owner, class Member>
constexpr KeyedCache<Owner, Member> dropsKeyed(std::string_view tag, std::string_view name,
                                               Member Owner::*member) {
    return {tag, {name, member}};
}

/// `q` narrowed by `filter` when `value` is not empty; unchanged otherwise.
Query applyFilter(Query q, const Filter& filter, const std::string& value);

/// The ORDER BY of a client's "column [asc|desc]" when the column is one of `allowed`; nullopt otherwise
/// (no order asked, a column not allowed, more words).
std::optional<std::string> requestedOrder(const std::string& orderBy,
                                          const std::vector<std::string>& allowed);

/// Drops every cache entry filed under `tag`.
void dropCacheTag(cache::TaggedCache& cache, std::string_view tag);
/// Drops the cache entry of `key`.
void dropCacheEntry(cache::TaggedCache& cache, const std::string& key);

namespace detail {

template <class Def>
constexpr auto inputFieldOf(const Def& def) {
    if constexpr (requires { def.param; }) {
        return std::make_tuple(frame::field(def.param, def.member, def.rules));
    } else {
        return std::tuple<>{};
    }
}

template <class Record, class Def>
void addInput(Data& out, const Record& record, const Def& def) {
    if constexpr (requires { def.param; }) out.set(def.name, record.*(def.member));
}

/// The positions of `fields` with those named in `order` first, in that order, the others after them
/// in theirs.
template <size_t N, class Fields, class Order>
constexpr std::array<size_t, N> checkPositions(const Fields& fields, const Order& order) {
    std::array<std::string_view, N> names{};
    size_t at = 0;
    std::apply([&](const auto&... f) { ((names[at++] = f.name), ...); }, fields);
    std::array<size_t, N> out{};
    std::array<bool, N> placed{};
    size_t next = 0;
    for (std::string_view wanted : order) {
        for (size_t j = 0; j < N; ++j) {
            if (!placed[j] && names[j] == wanted) {
                out[next++] = j;
                placed[j] = true;
            }
        }
    }
    for (size_t j = 0; j < N; ++j) {
        if (!placed[j]) out[next++] = j;
    }
    return out;
}

template <auto Positions, class Fields, size_t... I>
constexpr auto pick(const Fields& fields, std::index_sequence<I...>) {
    return std::make_tuple(std::get<Positions[I]>(fields)...);
}

/// `filter` with its column: its own, or that of the input column of its parameter (empty when none).
template <class Record>
constexpr Filter resolved(Filter filter) {
    if (filter.column.empty()) {
        std::apply(
            [&](const auto&... defs) {
                (
                    [&](const auto& def) {
                        if constexpr (requires { def.param; }) {
                            if (def.param == filter.param) filter.column = def.name;
                        }
                    }(defs),
                    ...);
            },
            Record::kColumns);
    }
    return filter;
}

template <class Record, class Filters>
constexpr bool allResolve(const Filters& filters) {
    return std::apply([](const auto&... f) { return (!resolved<Record>(f).column.empty() && ...); }, filters);
}

}  // namespace detail

/// The request fields of the columns of `Record` a client sets (store::input), in column order.
template <Mapped Record>
constexpr auto inputFields() {
    return std::apply([](const auto&... defs) { return std::tuple_cat(detail::inputFieldOf(defs)...); },
                      Record::kColumns);
}

/// The columns of `record` a client sets, with their values.
template <Mapped Record>
Data inputData(const Record& record) {
    Data out;
    std::apply([&](const auto&... defs) { (detail::addInput(out, record, defs), ...); }, Record::kColumns);
    return out;
}

namespace detail {

template <class Decl>
struct ListedOf {
    using type = typename Decl::Record;
};
template <class Decl>
requires requires { typename Decl::ListRecord; }
struct ListedOf<Decl> {
    using type = typename Decl::ListRecord;
};

/// The creator and editor columns: the declared ones, else those the record's audit piece names.
template <class Decl>
constexpr Authors authors() {
    if constexpr (requires { Decl::kAuthors; }) {
        return Decl::kAuthors;
    } else {
        Authors out;
        std::apply(
            [&](const auto&... defs) {
                (
                    [&](const auto& def) {
                        if constexpr (std::is_same_v<decltype(def.member), uint64_t Audit::*>) {
                            if (def.member == &Audit::createdBy) out.creator = def.name;
                            if (def.member == &Audit::updatedBy) out.editor = def.name;
                        }
                    }(defs),
                    ...);
            },
            Decl::Record::kColumns);
        return out;
    }
}

/// The request fields of add (the columns a client sets) or, `withKey`, of edit (the key first), in the
/// declared check order.
template <class Decl, bool withKey>
constexpr auto checkedFields() {
    using Record = typename Decl::Record;
    constexpr auto fields = [] {
        if constexpr (withKey) {
            return std::tuple_cat(
                std::make_tuple(frame::field(Decl::kKey.param, Decl::kKey.member, Decl::kKey.rules)),
                inputFields<Record>());
        } else {
            return inputFields<Record>();
        }
    }();
    if constexpr (requires { Decl::kCheckOrder; }) {
        constexpr size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;
        constexpr auto positions = checkPositions<n>(fields, Decl::kCheckOrder);
        return pick<positions>(fields, std::make_index_sequence<n>());
    } else {
        return fields;
    }
}

}  // namespace detail

/// The table access, service and handler of the plain table `Decl` declares (see the head of this file).
template <class Decl>
class PlainTable {
  public:
    using Record = typename Decl::Record;
    using Columns = typename Decl::Columns;

    /// The record the list reads: Decl::ListRecord where declared, Record otherwise.
    using Listed = typename detail::ListedOf<Decl>::type;

    static_assert(detail::allResolve<Record>(Decl::kFilters),
                  "a list filter names neither a column nor an input");

    /// Whether the table's service drops cache entries, and so is built with the cache.
    static constexpr bool kCached = requires { Decl::kCache; };

    /// The table access of the plain table.
    class Dao : public TableDao<Dao, Record, Columns> {
      public:
        Dao()
            : TableDao<Dao, Record, Columns>(
                  tableMeta<Record>(std::string(Decl::kName), {Decl::kKey.name}, Decl::kKey.name)) {}
    };

    /// The shared table access; thread-safe, created on first use.
    static const Dao& dao() {
        static const Dao instance;
        return instance;
    }

    /// The list parameters: one text per filter, then the paging fields.
    struct ListReq {
        static constexpr size_t kSlots = 6;
        std::string v0, v1, v2, v3, v4, v5;
        frame::PageReq page;

        static constexpr auto kFields = [] {
            constexpr std::array<std::string ListReq::*, kSlots> slots = {
                &ListReq::v0, &ListReq::v1, &ListReq::v2, &ListReq::v3, &ListReq::v4, &ListReq::v5};
            return [&]<size_t... I>(std::index_sequence<I...>) {
                return std::make_tuple(frame::field(std::get<I>(Decl::kFilters).param, slots[I])...,
                                       frame::embed(&ListReq::page));
            }
            (std::make_index_sequence<std::tuple_size_v<decltype(Decl::kFilters)>>());
        }();
        static_assert(std::tuple_size_v<decltype(Decl::kFilters)> <= kSlots, "at most six list filters");

        /// The text of filter `i`.
        const std::string& value(size_t i) const {
            const std::string* all[] = {&v0, &v1, &v2, &v3, &v4, &v5};
            return *all[i];
        }
    };

    /// A new row: the columns a client sets (both in the declared check order).
    struct AddReq : Record {
        static constexpr auto kFields = detail::checkedFields<Decl, false>();
    };

    /// The new state of a row: its key and the columns a client sets.
    struct EditReq : Record {
        static constexpr auto kFields = detail::checkedFields<Decl, true>();
    };

    /// The key's type.
    using Key = std::remove_cvref_t<decltype(std::declval<Record&>().*(Decl::kKey.member))>;

    /// The key parameter of get.
    struct IdReq {
        Key id{};
        static constexpr auto kFields = std::make_tuple(frame::field(Decl::kKey.getParam, &IdReq::id));
    };

    /// The key list parameter of delete.
    struct IdsReq {
        std::vector<int64_t> ids;
        static constexpr auto kFields = std::make_tuple(frame::field(Decl::kKey.idsParam, &IdsReq::ids));
    };

    /// The service of the plain table; holds nothing but the cache of a cached table.
    class Service {
      public:
        Service() requires(!kCached) = default;
        /// Drops its entries from `cache`, which must outlive the service.
        explicit Service(cache::TaggedCache& cache) requires kCached : cache_(&cache) {}

        /// One page of the rows the filters match, in the client's order where the table allows one and
        /// the request names it, else in the declared order; the paging messages.
        Page<Listed> list(const ListReq& req) const {
            Query q = dao().query();
            size_t i = 0;
            std::apply(
                [&](const auto&... filter) {
                    ((q = applyFilter(std::move(q), detail::resolved<Record>(filter), req.value(i++))), ...);
                },
                Decl::kFilters);
            if constexpr (requires { Decl::kTimeColumn; }) {
                q = withTimeRange(std::move(q), Decl::kTimeColumn, req.page);
            }
            if constexpr (!std::is_same_v<Listed, Record>) q = q.fields(memberColumns<Listed>());
            return readPage<Listed>(ordered(std::move(q), req.page), req.page);
        }
        /// The live row of `id`, nullopt when none; ApiError of the read message.
        std::optional<Record> get(Key id) const {
            return orFail(Decl::kMessages.readFailed, [&] { return dao().findOne(id); });
        }
        /// Inserts the row, its creator `by`, and returns its key; ApiError of the add message (or the
        /// unique column's).
        uint64_t add(const AddReq& req, uint64_t by) const {
            checkUnique(req, std::nullopt, Decl::kMessages.addFailed);
            const uint64_t id = writing(Decl::kMessages.addFailed, [&] {
                return dao().query().insert(
                    authored(inputData<Record>(req), detail::authors<Decl>().creator, by));
            });
            if constexpr (kCached) added(req);
            return id;
        }
        /// Updates the row of the request's key (a key of no row changes nothing, except where rows of
        /// another table follow it), its editor `by`; ApiError of the edit message (or the unique
        /// column's).
        void edit(const EditReq& req, uint64_t by) const {
            const Key id = req.*(Decl::kKey.member);
            checkUnique(req, id, Decl::kMessages.editFailed);
            std::optional<std::string> former;
            writing(Decl::kMessages.editFailed, [&] {
                if constexpr (requires { Decl::kCascade; }) {
                    former = editWithChildren(req, id, by);
                } else {
                    if constexpr (kKeyedCache) former = readColumn(id, Decl::kCache.column.name);
                    dao().byKey(id).update(
                        authored(inputData<Record>(req), detail::authors<Decl>().editor, by));
                }
            });
            if constexpr (kCached) edited(req, former);
        }
        /// Deletes the rows of `ids` (soft where the table keeps deleted_at), with the rows that follow
        /// them; ApiError of the delete message.
        void remove(const std::vector<int64_t>& ids) const {
            orFail(Decl::kMessages.removeFailed, [&] {
                if constexpr (requires { Decl::kCascade; }) {
                    removeWithChildren(ids);
                } else {
                    dao().query().whereIn(Decl::kKey.name, ids).remove();
                }
            });
            if constexpr (kCached) dropCacheTag(*cache_, Decl::kCache.tag);
        }

      private:
        static constexpr bool kKeyedCache = requires { Decl::kCache.column; };
        static_assert(!(kKeyedCache && requires { Decl::kCascade; }),
                      "rows that follow others drop their whole cache tag");

        /// Runs the write `work`: a database failure answers `message`, a refused duplicate of the
        /// unique column its own message.
        template <class Work>
        static decltype(auto) writing(std::string_view message, Work&& work) {
            if constexpr (requires { Decl::kUnique; }) {
                return orFail(message, Decl::kUnique.taken, std::forward<Work>(work));
            } else {
                return orFail(message, std::forward<Work>(work));
            }
        }
        /// Refuses a value of the unique column another live row than `except` holds.
        static void checkUnique(const Record& req, std::optional<Key> except, std::string_view failed) {
            if constexpr (requires { Decl::kUnique; }) {
                const auto& u = Decl::kUnique;
                Query q = dao().query().whereEq(u.column.name, req.*(u.column.member));
                if (except) q = q.whereOp(Decl::kKey.name, "<>", *except);
                const bool taken = orFail(u.checkFailed.empty() ? failed : u.checkFailed,
                                          [&] { return q.fields({Decl::kKey.name}).one().has_value(); });
                if (taken) throw frame::ApiError(std::string(u.taken));
            }
        }
        /// The text of `column` in the live row of `id`, nullopt when there is none.
        template <class... Conn>
        static std::optional<std::string> readColumn(Key id, std::string_view column, Conn&... conn) {
            std::optional<Row> row = dao().byKey(id).fields({column}).one(conn...);
            if (!row) return std::nullopt;
            return row->getText(column).value_or("");
        }
        /// The edit of a table whose rows others follow: the former value of the followed column.
        static std::string editWithChildren(const EditReq& req, Key id, uint64_t by) {
            const auto& c = Decl::kCascade;
            using Child = typename std::remove_cvref_t<decltype(c)>::ChildTable;
            Tx tx;
            std::optional<std::string> former = readColumn(id, c.column.name, tx.conn());
            if (!former) {
                throw frame::ApiError::refusal(
                    std::string(Decl::kMessages.editFailed),
                    "no row " + std::to_string(id) + " in " + std::string(Decl::kName));
            }
            dao().byKey(id).update(tx, authored(inputData<Record>(req), detail::authors<Decl>().editor, by));
            Child::dao()
                .query()
                .whereEq(c.childColumn, *former)
                .update(tx, Data{{c.childColumn, req.*(c.column.member)}});
            tx.commit();
            return *former;
        }
        /// The delete of rows others follow: theirs go with them.
        static void removeWithChildren(const std::vector<int64_t>& ids) {
            const auto& c = Decl::kCascade;
            using Child = typename std::remove_cvref_t<decltype(c)>::ChildTable;
            Tx tx;
            std::vector<std::string> followed;
            for (const Row& row :
                 dao().query().whereIn(Decl::kKey.name, ids).fields({c.column.name}).all(tx)) {
                followed.push_back(row.getText(c.column.name).value_or(""));
            }
            if (followed.empty()) return;
            dao().query().whereIn(Decl::kKey.name, ids).remove(tx);
            Child::dao().query().whereIn(c.childColumn, followed).remove(tx);
            tx.commit();
        }
        void added(const Record& req) const {
            if constexpr (kKeyedCache) {
                dropCacheEntry(*cache_, Decl::kCache.entryOf(req.*(Decl::kCache.column.member)));
            } else {
                dropCacheTag(*cache_, Decl::kCache.tag);
            }
        }
        void edited(const Record& req, const std::optional<std::string>& former) const {
            if constexpr (kKeyedCache) {
                const std::string& now = req.*(Decl::kCache.column.member);
                dropCacheEntry(*cache_, Decl::kCache.entryOf(now));
                if (former && *former != now) dropCacheEntry(*cache_, Decl::kCache.entryOf(*former));
            } else {
                dropCacheTag(*cache_, Decl::kCache.tag);
            }
        }
        static Data authored(Data data, std::string_view column, uint64_t by) {
            if (!column.empty()) data.set(column, by);
            return data;
        }
        static Query ordered(Query q, const frame::PageReq& page) {
            if constexpr (requires { Decl::kClientOrder; }) {
                static const std::vector<std::string> allowed(Decl::kClientOrder.begin(),
                                                              Decl::kClientOrder.end());
                if (auto order = requestedOrder(page.orderBy, allowed)) return q.order(*order);
            }
            for (const OrderBy& o : Decl::kOrder) {
                q = o.descending ? q.orderDesc(o.column) : q.orderAsc(o.column);
            }
            return q;
        }

        cache::TaggedCache* cache_ = nullptr;
    };

    /// The handler methods the routes bind.
    class Handler {
      public:
        Handler() requires(!kCached) : service_(PlainTable::service()) {}
        /// Serves through `service`, which must outlive the handler.
        explicit Handler(const Service& service) : service_(service) {}

        /// One page as the declared layout.
        Json list(const ListReq& req) const { return service_.list(req).toJson(Decl::kLayout); }
        /// The row of `id`; without one null, or the not-found message where the table declares one.
        Json get(const IdReq& req) const {
            if (req.id == 0 && !Decl::kMessages.idMissing.empty())
                throw frame::ApiError(std::string(Decl::kMessages.idMissing));
            auto row = service_.get(req.id);
            if (row) return toJson(*row);
            if (!Decl::kMessages.notFound.empty())
                throw frame::ApiError(std::string(Decl::kMessages.notFound));
            return nullptr;
        }
        /// A new row, created by the signed-in user.
        Json add(const AddReq& req, const frame::Request& call) const {
            service_.add(req, frame::signedInUser(call).id);
            return done(Decl::kMessages.added);
        }
        /// The row of the request's key, edited by the signed-in user.
        Json edit(const EditReq& req, const frame::Request& call) const {
            service_.edit(req, frame::signedInUser(call).id);
            return done(Decl::kMessages.edited);
        }
        /// Deletes the rows of `ids`.
        Json remove(const IdsReq& req) const {
            if (req.ids.empty()) throw frame::ApiError(std::string(Decl::kMessages.idsMissing));
            service_.remove(req.ids);
            return done(Decl::kMessages.removed);
        }

      private:
        static Json done(std::string_view text) {
            if (Decl::kMessages.nullReplies) return nullptr;
            return std::string(text);
        }

        const Service& service_;
    };

    /// The shared service and handler of a table without a cache; stateless.
    static const Service& service() requires(!kCached) {
        static const Service instance;
        return instance;
    }
    static const Handler& handler() requires(!kCached) {
        static const Handler instance;
        return instance;
    }

    /// The schemas of the replies, for the routes' descriptions: the list's page, one row (null
    /// allowed where get answers null for no row), and the success of add, edit and delete.
    static Json pageSchema() { return Page<Listed>::schema(Decl::kLayout); }
    static Json rowSchema() {
        Json row = schemaOf<Record>();
        return Decl::kMessages.notFound.empty() ? frame::nullable(std::move(row)) : row;
    }
    static Json doneSchema() {
        return Decl::kMessages.nullReplies ? frame::nullSchema() : frame::textSchema();
    }
};

}  // namespace velmo::store
