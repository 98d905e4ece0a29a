#pragma once
// One generic mapping between typed records and rows.
//
// A record lists its columns once, in table order, and this file derives reading from a row, the JSON
// form and insert data from that list:
//
//     struct SysPost {
//         int64_t postId = 0;
//         std::string postCode;
//         store::Time createdAt;
//         static constexpr auto kColumns = std::make_tuple(
//             store::column("post_id", &SysPost::postId),
//             store::column("post_code", &SysPost::postCode),
//             store::column("created_at", &SysPost::createdAt));
//     };
//
// Members are uint64_t (u64), int64_t (i64), double (f64), std::string (text) or store::Time (time).
// store::tableColumn<Owner>("name") marks a column that the table has and the record does not carry.
// store::input("name", "param", &Record::member, "rules") marks a column a client sets: its parameter and
// rules are declared there once, and store::inputField<&Record::member>() is its request field
// (store::inputFieldsOf<&Record::a, &Record::b>() those of several, in a request's own order).

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "frame/json.hpp"
#include "frame/record.hpp"
#include "frame/route_doc.hpp"
#include "store/query.hpp"
#include "store/row.hpp"
#include "store/value.hpp"

namespace velmo::store {

/// A time column: "YYYY-MM-DD hh:mm:ss", absent for NULL.
using Time = std::optional<std::string>;

/// A column carried by member `member` of `Owner`.
template <class Owner, class Member>
struct ColumnDef {
    std::string_view name;
    Member Owner::*member;
    std::string_view key = {};  ///< its key in the record's JSON form; empty: lowerCamel of the name

    std::string jsonKey() const { return key.empty() ? frame::lowerCamel(name) : std::string(key); }
};

/// A column carried by member `member` that a client sets by parameter `param`, checked by `rules`
/// (frame/record.hpp); plain_table.hpp derives the request fields of add and edit from these.
template <class Owner, class Member>
struct InputColumnDef {
    std::string_view name;
    std::string_view param;
    Member Owner::*member;
    std::string_view rules;

    std::string jsonKey() const { return frame::lowerCamel(name); }
};

/// A column of the table without a record member.
template <class Owner>
struct TableOnlyColumn {
    std::string_view name;
};

/// Declares column `name` as carried by `member`.
template <class Owner, class Member>
constexpr ColumnDef<Owner, Member> column(std::string_view name, Member Owner::*member) {
    return {name, member};
}

/// Declares column `name` as carried by `member` and set by the client through `param`.
template <class Owner, class Member>
constexpr InputColumnDef<Owner, Member> input(std::string_view name, std::string_view param,
                                              Member Owner::*member, std::string_view rules = {}) {
    return {name, param, member, rules};
}

/// Declares column `name` as carried by `member`, under `key` in the record's JSON form (a generated
/// record names its keys as its pages do).
template <class Owner, class Member>
constexpr ColumnDef<Owner, Member> column(std::string_view name, Member Owner::*member,
                                          std::string_view key) {
    return {name, member, key};
}

/// Declares column `name` as present in the table but not in the record.
template <class Owner>
constexpr TableOnlyColumn<Owner> tableColumn(std::string_view name) {
    return {name};
}

/// The time columns of a row: when it was created, last edited and soft-deleted. A record whose table
/// has these without a creator and editor inherits them and splices timeColumns() into its kColumns.
struct Stamps {
    Time createdAt;  ///< set on insert
    Time updatedAt;  ///< set on every scoped update
    Time deletedAt;  ///< set by soft deletion
};

/// The audit columns most tables share: who created and last edited the row, and its Stamps. A record
/// inherits them and splices their declarations into its kColumns (the names differ between tables,
/// see AuditNames):
///
///     struct SysPost : store::Audit {
///         ...
///         static constexpr auto kColumns =
///             store::columns(...own columns..., store::auditColumns(store::kCreatedByAudit));
///     };
struct Audit : Stamps {
    uint64_t createdBy = 0;  ///< sys_user.id of the creator
    uint64_t updatedBy = 0;  ///< sys_user.id of the last editor
};

/// The column names of a table's audit columns.
struct AuditNames {
    std::string_view creator;
    std::string_view editor;
    std::string_view created = "created_at";
    std::string_view updated = "updated_at";
    std::string_view deleted = "deleted_at";
};

/// created_by, updated_by and the three times.
inline constexpr AuditNames kCreatedByAudit{"created_by", "updated_by"};
/// create_by, update_by and the three times.
inline constexpr AuditNames kCreateByAudit{"create_by", "update_by"};
/// The three times alone, for a table with Stamps only.
inline constexpr AuditNames kStampNames{};

/// The declarations of the creator and editor columns, for tables that place them apart from the times.
constexpr auto authorColumns(const AuditNames& names) {
    return std::make_tuple(column(names.creator, &Audit::createdBy), column(names.editor, &Audit::updatedBy));
}

/// The declarations of the three time columns (store::Stamps).
constexpr auto timeColumns(const AuditNames& names = kStampNames) {
    return std::make_tuple(column(names.created, &Stamps::createdAt),
                           column(names.updated, &Stamps::updatedAt),
                           column(names.deleted, &Stamps::deletedAt));
}

/// The declarations of all five, authors first.
constexpr auto auditColumns(const AuditNames& names) {
    return std::tuple_cat(authorColumns(names), timeColumns(names));
}

namespace detail {

template <class T>
constexpr auto asTuple(const T& item) {
    if constexpr (requires { std::tuple_size<T>::value; }) {
        return item;
    } else {
        return std::make_tuple(item);
    }
}

}  // namespace detail

/// A kColumns list of column declarations and pieces of them (auditColumns and the like), flattened in
/// order.
template <class... Items>
constexpr auto columns(const Items&... items) {
    return std::tuple_cat(detail::asTuple(items)...);
}

/// A record with a kColumns list.
template <class T>
concept Mapped = requires {
    std::tuple_size<std::remove_cvref_t<decltype(T::kColumns)>>::value;
};

namespace detail {

template <class>
inline constexpr bool kUnsupportedMember = false;

template <class M>
void readInto(const Value& v, M& out) {
    if constexpr (std::is_same_v<M, std::string>) {
        out = asText(v).value_or(std::string());
    } else if constexpr (std::is_same_v<M, Time>) {
        out = asText(v);
    } else if constexpr (std::is_same_v<M, bool>) {
        out = asI64(v).value_or(0) != 0;
    } else if constexpr (std::is_integral_v<M> && std::is_signed_v<M>) {
        out = static_cast<M>(asI64(v).value_or(0));
    } else if constexpr (std::is_integral_v<M>) {
        out = static_cast<M>(asU64(v).value_or(0));
    } else if constexpr (std::is_floating_point_v<M>) {
        out = static_cast<M>(asF64(v).value_or(0));
    } else {
        static_assert(kUnsupportedMember<M>, "record member type has no column mapping");
    }
}

template <class M>
Json jsonOf(const M& m) {
    if constexpr (std::is_same_v<M, Time>) {
        return m ? Json(*m) : Json(nullptr);
    } else {
        return Json(m);
    }
}

template <class M>
void readJsonInto(const Json& v, M& out) {
    if constexpr (std::is_same_v<M, std::string>) {
        if (v.is_string()) out = v.get<std::string>();
    } else if constexpr (std::is_same_v<M, Time>) {
        if (v.is_string()) out = v.get<std::string>();
    } else if constexpr (std::is_integral_v<M>) {
        if (v.is_number_integer()) out = v.get<M>();
    } else if constexpr (std::is_floating_point_v<M>) {
        if (v.is_number()) out = v.get<M>();
    } else {
        static_assert(kUnsupportedMember<M>, "record member type has no JSON reading");
    }
}

template <class T, class F>
void forEachColumn(F&& f) {
    std::apply([&](const auto&... defs) { (f(defs), ...); }, T::kColumns);
}

/// The input declaration (store::input) of the column that `member` carries in Owner's kColumns; a
/// member that is no client-set column does not compile.
template <class Owner, class Member>
constexpr InputColumnDef<Owner, Member> inputOf(Member Owner::*member) {
    std::optional<InputColumnDef<Owner, Member>> found;
    std::apply(
        [&](const auto&... defs) {
            (
                [&](const auto& def) {
                    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(def)>,
                                                 InputColumnDef<Owner, Member>>) {
                        if (def.member == member) found = def;
                    }
                }(defs),
                ...);
        },
        Owner::kColumns);
    if (!found) throw std::logic_error("the member carries no client-set column");
    return *found;
}

}  // namespace detail

/// The request field of the client-set column that `Member` carries: the parameter and rules declared
/// for it in its record's kColumns. A request lists these in the order of its own parameters, which is
/// the order their rules are checked in; the record keeps the table's order.
template <auto Member>
constexpr auto inputField() {
    constexpr auto def = detail::inputOf(Member);
    return frame::field(def.param, Member, def.rules);
}

/// The request fields of the client-set columns that `Members` carry, in that order (inputField).
template <auto... Members>
constexpr auto inputFieldsOf() {
    return std::make_tuple(inputField<Members>()...);
}

/// Calls `f` with the declaration of each client-set column (store::input) of Record, in column order.
template <Mapped Record, class F>
void forEachInput(F&& f) {
    detail::forEachColumn<Record>([&](const auto& def) {
        if constexpr (requires { def.param; }) f(def);
    });
}

/// The record read from `row`; columns the row lacks keep the record's defaults, NULL reads as the
/// empty value (0, "", absent time).
template <Mapped T>
T fromRow(const Row& row) {
    T out{};
    size_t index = 0;
    detail::forEachColumn<T>([&](const auto& def) {
        using Def = std::remove_cvref_t<decltype(def)>;
        const size_t at = index++;
        if constexpr (!std::is_same_v<Def, TableOnlyColumn<T>>) {
            // Rows of "SELECT *" come in table order, so the column is usually at its own position.
            const Value* v = (at < row.size() && row.name(at) == def.name) ? &row.at(at) : row.find(def.name);
            if (v != nullptr) detail::readInto(*v, out.*(def.member));
        }
    });
    return out;
}

/// The record read back from its JSON form (the keys toJson writes, as a cache holds it); keys that are
/// missing or of another kind keep the record's defaults. nullopt for anything but an object.
template <Mapped T>
std::optional<T> fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    T out{};
    detail::forEachColumn<T>([&](const auto& def) {
        using Def = std::remove_cvref_t<decltype(def)>;
        if constexpr (!std::is_same_v<Def, TableOnlyColumn<T>>) {
            auto it = json.find(def.jsonKey());
            if (it != json.end()) detail::readJsonInto(*it, out.*(def.member));
        }
    });
    return out;
}

/// Every row read as a record.
template <Mapped T>
std::vector<T> fromRows(const std::vector<Row>& rows) {
    std::vector<T> out;
    out.reserve(rows.size());
    for (const Row& r : rows) out.push_back(fromRow<T>(r));
    return out;
}

/// The record as JSON: lower-camel-case keys of its columns, numbers, text, times as text or null.
template <Mapped T>
Json toJson(const T& record) {
    Json out = Json::object();
    detail::forEachColumn<T>([&](const auto& def) {
        using Def = std::remove_cvref_t<decltype(def)>;
        if constexpr (!std::is_same_v<Def, TableOnlyColumn<T>>) {
            out[def.jsonKey()] = detail::jsonOf(record.*(def.member));
        }
    });
    return out;
}

/// The schema of toJson's output for T, listed in the API description under the record's name.
template <Mapped T>
Json schemaOf() {
    Json out = frame::objectSchema({});
    detail::forEachColumn<T>([&](const auto& def) {
        using Def = std::remove_cvref_t<decltype(def)>;
        if constexpr (!std::is_same_v<Def, TableOnlyColumn<T>>) {
            using Member = std::remove_cvref_t<decltype(std::declval<T&>().*(def.member))>;
            out = frame::withMembers(std::move(out),
                                     {{frame::lowerCamel(def.name), frame::schemaFor<Member>()}});
        }
    });
    return frame::named(frame::recordName(typeid(T)), std::move(out));
}

/// The records as a JSON array.
template <Mapped T>
Json toJson(const std::vector<T>& records) {
    Json out = Json::array();
    for (const T& r : records) out.push_back(toJson(r));
    return out;
}

/// The record's columns and values for insert or update, leaving out the columns named in `skip`
/// (typically the auto-increment key).
template <Mapped T>
Data toData(const T& record, std::initializer_list<std::string_view> skip = {}) {
    Data out;
    detail::forEachColumn<T>([&](const auto& def) {
        using Def = std::remove_cvref_t<decltype(def)>;
        if constexpr (!std::is_same_v<Def, TableOnlyColumn<T>>) {
            for (auto s : skip) {
                if (s == def.name) return;
            }
            out.set(def.name, record.*(def.member));
        }
    });
    return out;
}

/// The column names of the record's list (table-only columns included), in order; as a field list
/// they select exactly what the record carries plus those.
template <Mapped T>
std::vector<std::string_view> columnNames() {
    std::vector<std::string_view> out;
    detail::forEachColumn<T>([&](const auto& def) { out.push_back(def.name); });
    return out;
}

/// The column names of the record's members only, for fields() of a reply record.
template <Mapped T>
std::vector<std::string_view> memberColumns() {
    std::vector<std::string_view> out;
    detail::forEachColumn<T>([&](const auto& def) {
        using Def = std::remove_cvref_t<decltype(def)>;
        if constexpr (!std::is_same_v<Def, TableOnlyColumn<T>>) out.push_back(def.name);
    });
    return out;
}

/// The description of table `name` whose columns are those of record T, in its order.
template <Mapped T>
std::shared_ptr<const TableMeta> tableMeta(std::string name, std::vector<std::string_view> primaryKey,
                                           std::string_view autoIncrement = {}) {
    std::vector<std::string> cols;
    for (auto c : columnNames<T>()) cols.emplace_back(c);
    return std::make_shared<const TableMeta>(std::move(name), std::move(cols),
                                             std::vector<std::string>(primaryKey.begin(), primaryKey.end()),
                                             std::string(autoIncrement));
}

}  // namespace velmo::store

/// Mapped records convert to and from JSON in their row form, so that nlohmann conversions (and the
/// cache's read-through) handle records and lists of records like any other value.
template <velmo::store::Mapped T>
struct nlohmann::adl_serializer<T, void> {
    template <class BasicJson>
    static void to_json(BasicJson& j, const T& record) {
        j = velmo::store::toJson(record);
    }
    template <class BasicJson>
    static void from_json(const BasicJson& j, T& record) {
        auto decoded = velmo::store::fromJson<T>(velmo::Json(j));
        if (!decoded) throw std::invalid_argument("not a record object");
        record = std::move(*decoded);
    }
};
