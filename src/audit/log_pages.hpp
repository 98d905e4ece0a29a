#pragma once
// The pages of a log declared once: its list (filters, the client's order, the time range, paged by
// readLogPage), one row, delete by ids and clear, the last two through the log's hourly counts so its
// totals stay exact. The rows are written by the log's own writer, not here.
//
//     struct LoginLogPages {
//         using Record = SysLoginLog;
//         static const SysLoginLogDao& dao() { return sysLoginLogDao(); }
//         static const LogCounts& counts() { return loginLogCounts(); }
//         static constexpr auto kParams = std::make_tuple(
//             store::like("userName", kSysLoginLogColumns.loginName),
//             audit::orderParams("orderByColumn", "isAsc"),
//             store::equalInt("status", kSysLoginLogColumns.status));
//         static constexpr LogMessages kMessages{...};
//         static constexpr frame::PageLayout kLayout = frame::kPageLayout;
//         static constexpr std::string_view kName = "login log";
//     };
//     using LoginLogs = LogPages<LoginLogPages>;
//     class LoginLogHandler : public LoginLogs::Handler {};
//     log.get("/list", handler, &LoginLogHandler::list, frame::returns(LoginLogs::listSchema()));
//
// kParams lists the list's parameters in the order the API description shows them: the filters and,
// where it stands, the pair that names the client's order (any column of the log; newest row first
// otherwise). The time range is the log's counted time column; the id column breaks ties. kName names
// the log in the log line of a refused order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "audit/log_counts.hpp"
#include "audit/log_page.hpp"
#include "frame/api_error.hpp"
#include "frame/handler.hpp"
#include "frame/record.hpp"
#include "store/db_pool.hpp"
#include "store/paging.hpp"
#include "store/plain_table.hpp"
#include "store/service_error.hpp"

namespace velmo::audit {

/// The two list parameters of the client's order: the column and the direction ("asc" or "desc" in
/// any letter case; empty: descending).
struct OrderParams {
    std::string_view column;
    std::string_view direction;
};

constexpr OrderParams orderParams(std::string_view column, std::string_view direction) {
    return {column, direction};
}

/// The fixed texts of a log's pages: what each answers on failure and on success (those of get may
/// stay empty for a log without a detail page).
struct LogMessages {
    std::string_view idMissing{};     ///< get without an id
    std::string_view readFailed{};    ///< get of no row, or one that cannot be read
    std::string_view idsMissing{};    ///< delete without ids
    std::string_view removeFailed{};  ///< delete that fails
    std::string_view removed{};       ///< delete, the data of the success reply
    std::string_view clearFailed{};   ///< clear that fails
    std::string_view cleared{};       ///< clear, the data of the success reply
};

/// `order` as the list's order when `column` names one of `allowed` (see clientLogOrder); ApiError
/// "获取数据失败" otherwise, logged as a refusal of `log`'s list.
void applyClientOrder(LogOrder& order, std::string_view column, std::string_view direction,
                      const std::vector<std::string>& allowed, std::string_view log);

namespace detail {

template <class T>
inline constexpr bool kIsFilter = std::is_same_v<T, store::Filter>;

/// The number of filters among the first `N` entries of the tuple `Params`.
template <class Params, size_t N>
constexpr size_t filtersBefore() {
    return [&]<size_t... J>(std::index_sequence<J...>) {
        return (size_t{0} + ... + (kIsFilter<std::tuple_element_t<J, Params>> ? 1 : 0));
    }
    (std::make_index_sequence<N>());
}

}  // namespace detail

/// The list, get, delete and clear of the log `Decl` declares (see the head of this file).
template <class Decl>
class LogPages {
    using Params = std::remove_cvref_t<decltype(Decl::kParams)>;
    static constexpr size_t kParamCount = std::tuple_size_v<Params>;

  public:
    using Record = typename Decl::Record;

    /// The list parameters: one text per filter, the client's order, then the paging fields.
    struct ListReq {
        static constexpr size_t kSlots = 6;
        std::string v0, v1, v2, v3, v4, v5;
        std::string orderColumn;
        std::string orderDirection;
        frame::PageReq page;

        static constexpr auto kFields = [] {
            constexpr std::array<std::string ListReq::*, kSlots> slots = {
                &ListReq::v0, &ListReq::v1, &ListReq::v2, &ListReq::v3, &ListReq::v4, &ListReq::v5};
            // The request fields of parameter entry I: a filter's text, or the order's two.
            const auto fieldsOf = [&]<size_t I>(std::integral_constant<size_t, I>) {
                using Entry = std::tuple_element_t<I, Params>;
                constexpr Entry entry = std::get<I>(Decl::kParams);
                if constexpr (detail::kIsFilter<Entry>) {
                    return std::make_tuple(
                        frame::field(entry.param, slots[detail::filtersBefore<Params, I>()]));
                } else {
                    return std::make_tuple(frame::field(entry.column, &ListReq::orderColumn),
                                           frame::field(entry.direction, &ListReq::orderDirection));
                }
            };
            return [&]<size_t... I>(std::index_sequence<I...>) {
                return std::tuple_cat(fieldsOf(std::integral_constant<size_t, I>{})...,
                                      std::make_tuple(frame::embed(&ListReq::page)));
            }
            (std::make_index_sequence<kParamCount>());
        }();
        static_assert(detail::filtersBefore<Params, kParamCount>() <= kSlots, "at most six list filters");

        /// The text of filter `i`.
        const std::string& value(size_t i) const {
            const std::string* all[] = {&v0, &v1, &v2, &v3, &v4, &v5};
            return *all[i];
        }
    };

    /// The "id" parameter of get.
    struct IdReq {
        int64_t id = 0;
        static constexpr auto kFields = std::make_tuple(frame::field("id", &IdReq::id));
    };

    /// One page of the rows the filters and the time range match, in the client's order or newest
    /// first; "获取数据失败" for an order that is not allowed, else readLogPage's messages.
    static store::Page<Record> list(const ListReq& req) {
        const LogCounts& counts = Decl::counts();
        LogListQuery list{&counts, Decl::dao().query(), true, {std::string(counts.log().idColumn), true}};
        forEachFilter([&](const store::Filter& filter, size_t slot) {
            const std::string& value = req.value(slot);
            list.filtered = store::applyFilter(std::move(list.filtered), filter, value);
            if (!value.empty()) list.onlyTimeRange = false;
        });
        list.filtered = store::withTimeRange(std::move(list.filtered), counts.log().timeColumn, req.page);
        if (!req.orderColumn.empty()) {
            applyClientOrder(list.order, req.orderColumn, req.orderDirection, Decl::dao().table().columns(),
                             Decl::kName);
        }
        return readLogPage<Record>(list, req.page);
    }
    /// The row of `id`; ApiError of the read message when there is none or it cannot be read.
    static Record get(int64_t id) {
        auto row = store::orFail(Decl::kMessages.readFailed, [&] { return Decl::dao().findOne(id); });
        if (!row) throw frame::ApiError(std::string(Decl::kMessages.readFailed));
        return *row;
    }
    /// Deletes the rows of `ids` and takes them off their hours; ApiError of the delete message.
    static void remove(const std::vector<int64_t>& ids) {
        store::orFail(Decl::kMessages.removeFailed,
                      [&] { Decl::counts().removeIds(*store::db().acquire(), ids); });
    }
    /// Empties the log and its counts (the numbering restarts); ApiError of the clear message.
    static void clear() {
        store::orFail(Decl::kMessages.clearFailed, [&] { Decl::counts().clear(*store::db().acquire()); });
    }

    /// The handler methods the routes bind.
    class Handler {
      public:
        /// One page in the declared layout.
        Json list(const ListReq& req) const { return LogPages::list(req).toJson(Decl::kLayout); }
        /// {"info": the row of `id`}; the id message without one.
        Json detail(const IdReq& req) const {
            if (req.id == 0) throw frame::ApiError(std::string(Decl::kMessages.idMissing));
            Json out = Json::object();
            out["info"] = store::toJson(get(req.id));
            return out;
        }
        /// Deletes the rows of `ids`; the ids message without any.
        Json remove(const frame::IdsReq& req) const {
            if (req.ids.empty()) throw frame::ApiError(std::string(Decl::kMessages.idsMissing));
            LogPages::remove(req.ids);
            return std::string(Decl::kMessages.removed);
        }
        /// Empties the log.
        Json clear(const frame::Request&) const {
            LogPages::clear();
            return std::string(Decl::kMessages.cleared);
        }
    };

    /// The schemas of list's and detail's replies, for the API description.
    static Json listSchema() { return store::Page<Record>::schema(Decl::kLayout); }
    static Json detailSchema() { return frame::objectSchema({{"info", store::schemaOf<Record>()}}); }

  private:
    /// Calls `f(filter, slot)` for each filter of kParams, `slot` its text's place in ListReq.
    template <class F>
    static void forEachFilter(F&& f) {
        [&]<size_t... I>(std::index_sequence<I...>) {
            (
                [&] {
                    const auto& entry = std::get<I>(Decl::kParams);
                    if constexpr (detail::kIsFilter<std::remove_cvref_t<decltype(entry)>>)
                        f(entry, detail::filtersBefore<Params, I>());
                }(),
                ...);
        }
        (std::make_index_sequence<kParamCount>());
    }
};

}  // namespace velmo::audit
