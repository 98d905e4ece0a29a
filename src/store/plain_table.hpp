#pragma once
// A plain table declared once: its record (each column with, for those a client sets, the parameter
// and the rules), its list filters and order, the fixed messages of its operations and its author
// columns. From that declaration come the table access, the list/get/add/edit/delete service and the
// handler methods the routes bind, one line per route:
//
//     struct SysPost {
//         int64_t postId = 0;
//         std::string postCode;
//         static constexpr auto kColumns = std::make_tuple(
//             store::column("post_id", &SysPost::postId),
//             store::input("post_code", "postCode", &SysPost::postCode, "required#岗位编码不能为空"));
//     };
//     struct PostTable {
//         using Record = SysPost;
//         using Columns = SysPostColumns;
//         static constexpr std::string_view kName = "sys_post";
//         static constexpr auto kKey = store::key("post_id", "postId", &SysPost::postId, "required#id必须");
//         static constexpr auto kFilters = std::make_tuple(store::like("postCode", "post_code"));
//         static constexpr std::array kOrder = {store::asc("post_sort"), store::asc("post_id")};
//         static constexpr store::PlainMessages kMessages{.idMissing = "id必须", ...};
//         static constexpr store::Authors kAuthors{"created_by", "updated_by"};
//         static constexpr frame::PageLayout kLayout{{"total", "list", "page"}, true};
//     };
//     using Posts = store::PlainTable<PostTable>;
//     group.get("/postList", Posts::handler(), &Posts::Handler::list);
//
// Optional: kTimeColumn (the column the list's beginTime/endTime bound) and kClientOrder (the columns
// a client may order the list by through orderBy, "column [asc|desc]"; the declared order otherwise).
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

namespace velmo::store {

/// The key column of a plain table and the parameter an edit names the row by.
template <class Owner, class Member>
struct KeyColumn {
    std::string_view name;
    std::string_view param;
    Member Owner::*member;
    std::string_view rules;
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

/// One list filter: its parameter, its column and how they compare.
struct Filter {
    std::string_view param;
    std::string_view column;
    Match match;
};

constexpr Filter like(std::string_view param, std::string_view column) {
    return {param, column, Match::Contains};
}
constexpr Filter equal(std::string_view param, std::string_view column) {
    return {param, column, Match::Equal};
}
constexpr Filter equalInt(std::string_view param, std::string_view column) {
    return {param, column, Match::EqualInt};
}

/// One column of a list's order, ascending or descending.
struct OrderBy {
    std::string_view column;
    bool descending = false;
};

constexpr OrderBy asc(std::string_view column) { return {column, false}; }
constexpr OrderBy desc(std::string_view column) { return {column, true}; }

/// The fixed texts of the operations: what each answers on failure and on success.
struct PlainMessages {
    std::string_view idMissing;     ///< get without an id
    std::string_view readFailed;    ///< get that cannot read
    std::string_view notFound;      ///< get of no row; empty: the reply data is null
    std::string_view addFailed;     ///< add
    std::string_view added;         ///< add, the data of the success reply
    std::string_view editFailed;    ///< edit
    std::string_view edited;        ///< edit, the data of the success reply
    std::string_view idsMissing;    ///< delete without ids
    std::string_view removeFailed;  ///< delete that fails
    std::string_view removed;       ///< delete, the data of the success reply
};

/// The columns filled from the signed-in user: by add (creator) and by edit (editor); empty: none.
struct Authors {
    std::string_view creator;
    std::string_view editor;
};

/// `q` narrowed by `filter` when `value` is not empty; unchanged otherwise.
Query applyFilter(Query q, const Filter& filter, const std::string& value);

/// The ORDER BY of a client's "column [asc|desc]" when the column is one of `allowed`; nullopt otherwise
/// (no order asked, a column not allowed, more words).
std::optional<std::string> requestedOrder(const std::string& orderBy,
                                          const std::vector<std::string>& allowed);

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

/// The table access, service and handler of the plain table `Decl` declares (see the head of this file).
template <class Decl>
class PlainTable {
  public:
    using Record = typename Decl::Record;
    using Columns = typename Decl::Columns;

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

    /// A new row: the columns a client sets.
    struct AddReq : Record {
        static constexpr auto kFields = inputFields<Record>();
    };

    /// The new state of a row: its key, then the columns a client sets.
    struct EditReq : Record {
        static constexpr auto kFields = std::tuple_cat(
            std::make_tuple(frame::field(Decl::kKey.param, Decl::kKey.member, Decl::kKey.rules)),
            inputFields<Record>());
    };

    /// The key's type.
    using Key = std::remove_cvref_t<decltype(std::declval<Record&>().*(Decl::kKey.member))>;

    /// The "id" parameter of get.
    struct IdReq {
        Key id{};
        static constexpr auto kFields = std::make_tuple(frame::field("id", &IdReq::id));
    };

    /// The service of the plain table; holds no state.
    class Service {
      public:
        /// One page of the rows the filters match, in the client's order where the table allows one and
        /// the request names it, else in the declared order; the paging messages.
        Page<Record> list(const ListReq& req) const {
            Query q = dao().query();
            size_t i = 0;
            std::apply(
                [&](const auto&... filter) {
                    ((q = applyFilter(std::move(q), filter, req.value(i++))), ...);
                },
                Decl::kFilters);
            if constexpr (requires { Decl::kTimeColumn; }) {
                q = withTimeRange(std::move(q), Decl::kTimeColumn, req.page);
            }
            return readPage<Record>(ordered(std::move(q), req.page), req.page);
        }
        /// The live row of `id`, nullopt when none; ApiError of the read message.
        std::optional<Record> get(Key id) const {
            return orFail(Decl::kMessages.readFailed, [&] { return dao().findOne(id); });
        }
        /// Inserts the row, its creator `by`; ApiError of the add message.
        void add(const AddReq& req, uint64_t by) const {
            orFail(Decl::kMessages.addFailed, [&] {
                dao().query().insert(authored(inputData<Record>(req), Decl::kAuthors.creator, by));
            });
        }
        /// Updates the row of the request's key (a key of no row changes nothing), its editor `by`; ApiError
        /// of the edit message.
        void edit(const EditReq& req, uint64_t by) const {
            orFail(Decl::kMessages.editFailed, [&] {
                dao()
                    .byKey(req.*(Decl::kKey.member))
                    .update(authored(inputData<Record>(req), Decl::kAuthors.editor, by));
            });
        }
        /// Deletes the rows of `ids` in one statement (soft where the table keeps deleted_at); ApiError of
        /// the delete message.
        void remove(const std::vector<int64_t>& ids) const {
            orFail(Decl::kMessages.removeFailed,
                   [&] { dao().query().whereIn(Decl::kKey.name, ids).remove(); });
        }

      private:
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
    };

    /// The handler methods the routes bind.
    class Handler {
      public:
        /// One page as the declared layout.
        Json list(const ListReq& req) const { return service().list(req).toJson(Decl::kLayout); }
        /// The row of `id`; without one null, or the not-found message where the table declares one.
        Json get(const IdReq& req) const {
            if (req.id == 0) throw frame::ApiError(std::string(Decl::kMessages.idMissing));
            auto row = service().get(req.id);
            if (row) return toJson(*row);
            if (!Decl::kMessages.notFound.empty())
                throw frame::ApiError(std::string(Decl::kMessages.notFound));
            return nullptr;
        }
        /// A new row, created by the signed-in user.
        Json add(const AddReq& req, const frame::Request& call) const {
            service().add(req, frame::signedInUser(call).id);
            return std::string(Decl::kMessages.added);
        }
        /// The row of the request's key, edited by the signed-in user.
        Json edit(const EditReq& req, const frame::Request& call) const {
            service().edit(req, frame::signedInUser(call).id);
            return std::string(Decl::kMessages.edited);
        }
        /// Deletes the rows of `ids`.
        Json remove(const frame::IdsReq& req) const {
            if (req.ids.empty()) throw frame::ApiError(std::string(Decl::kMessages.idsMissing));
            service().remove(req.ids);
            return std::string(Decl::kMessages.removed);
        }
    };

    /// The shared service and handler; stateless.
    static const Service& service() {
        static const Service instance;
        return instance;
    }
    static const Handler& handler() {
        static const Handler instance;
        return instance;
    }
};

}  // namespace velmo::store
