#pragma once
// Request records: a struct declares its parameters once, with names and validation rules, and one
// template reads every record from the request.
//
//     struct AddPostReq {
//         std::string postCode;
//         int64_t postSort = 0;
//         static constexpr auto kFields = std::make_tuple(
//             velmo::frame::field("postCode", &AddPostReq::postCode, "required#岗位编码不能为空"),
//             velmo::frame::field("postSort", &AddPostReq::postSort));
//     };
//     auto req = velmo::frame::bindRecord<AddPostReq>(request);  // throws ApiError with the first failure
//
// A member declared with `field` has a parameter name of its own and takes exactly that parameter; one
// declared with `byName` has none and takes the parameter whose name equals the member's name ignoring
// letter case and non-alphanumerics.
// `embed` places the fields of a member record (such as PageReq) at that point of the order.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "frame/api_error.hpp"
#include "frame/json.hpp"
#include "frame/request.hpp"
#include "frame/route_doc.hpp"
#include "frame/validation.hpp"

namespace velmo::frame {

template <class Owner, class Member>
struct FieldDef {
    std::string_view name;
    Member Owner::*member;
    std::string_view rules;
    bool loose = false;  ///< matched ignoring letter case and punctuation

    const Json* find(const Params& params) const {
        return loose ? params.findByName(name) : params.find(name);
    }
};

template <class Owner, class Member>
struct EmbedDef {
    Member Owner::*member;
};

/// A parameter of a request record: its parameter name, the member it fills, its rules.
template <class Owner, class Member>
constexpr FieldDef<Owner, Member> field(std::string_view name, Member Owner::*member,
                                        std::string_view rules = {}) {
    return {name, member, rules, false};
}

/// A member without a parameter name of its own: `name` is the member's name, and the parameter whose
/// name equals it ignoring letter case and punctuation fills it.
template <class Owner, class Member>
constexpr FieldDef<Owner, Member> byName(std::string_view name, Member Owner::*member,
                                         std::string_view rules = {}) {
    return {name, member, rules, true};
}

/// The fields of a member record, checked and filled in place.
template <class Owner, class Member>
constexpr EmbedDef<Owner, Member> embed(Member Owner::*member) {
    return {member};
}

// ---- conversions of one parameter value into a member ----

/// Reads a whole decimal integer; nullopt for anything else (including overflow).
std::optional<int64_t> parseInt64(std::string_view text);
std::optional<uint64_t> parseUint64(std::string_view text);
std::optional<double> parseDouble(std::string_view text);

void convertParam(const Json& v, std::string& out);
void convertParam(const Json& v, bool& out);
void convertParam(const Json& v, double& out);
void convertParam(const Json& v, float& out);
void convertParam(const Json& v, Json& out);
void convertSigned(const Json& v, int64_t& out);
void convertUnsigned(const Json& v, uint64_t& out);

template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) void convertParam(const Json& v, T& out) {
    if constexpr (std::is_signed_v<T>) {
        int64_t wide = 0;
        convertSigned(v, wide);
        out = (wide < std::numeric_limits<T>::min() || wide > std::numeric_limits<T>::max())
                  ? T{0}
                  : static_cast<T>(wide);
    } else {
        uint64_t wide = 0;
        convertUnsigned(v, wide);
        out = wide > std::numeric_limits<T>::max() ? T{0} : static_cast<T>(wide);
    }
}

template <class T>
void convertParam(const Json& v, std::vector<T>& out);

template <class T>
void convertParam(const Json& v, std::optional<T>& out) {
    T value{};
    convertParam(v, value);
    out = std::move(value);
}

template <class T>
void convertParam(const Json& v, std::vector<T>& out) {
    out.clear();
    if (v.is_array()) {
        for (const auto& item : v) {
            T value{};
            convertParam(item, value);
            out.push_back(std::move(value));
        }
    } else if (!v.is_null() && !(v.is_string() && v.get_ref<const std::string&>().empty())) {
        T value{};
        convertParam(v, value);
        out.push_back(std::move(value));
    }
}

namespace detail {

template <class T, class = void>
struct HasFields : std::false_type {};
template <class T>
struct HasFields<T, std::void_t<decltype(T::kFields)>> : std::true_type {};

/// Parsed rules of every field of T, in declaration order (embedded records flattened).
template <class T>
const std::vector<std::vector<Rule>>& compiledRules();

template <class T>
void collectRules(std::vector<std::vector<Rule>>& out) {
    std::apply(
        [&](const auto&... defs) {
            (
                [&](const auto& def) {
                    using Def = std::decay_t<decltype(def)>;
                    if constexpr (requires { def.rules; }) {
                        out.push_back(parseRules(def.rules));
                    } else {
                        using Inner = std::decay_t<decltype(std::declval<T&>().*(def.member))>;
                        static_assert(HasFields<Inner>::value, "embed() needs a record with kFields");
                        collectRules<Inner>(out);
                        (void)sizeof(Def);
                    }
                }(defs),
                ...);
        },
        T::kFields);
}

template <class T>
const std::vector<std::vector<Rule>>& compiledRules() {
    static const std::vector<std::vector<Rule>> rules = [] {
        std::vector<std::vector<Rule>> out;
        collectRules<T>(out);
        return out;
    }();
    return rules;
}

/// Validates (first failure throws) and fills `record` from `params`; `index` walks the compiled rules.
template <class T>
void fill(T& record, const Params& params, const std::vector<std::vector<Rule>>& rules, size_t& index) {
    std::apply(
        [&](const auto&... defs) {
            (
                [&](const auto& def) {
                    if constexpr (requires { def.rules; }) {
                        const Json* value = def.find(params);
                        const auto& fieldRules = rules[index++];
                        if (!fieldRules.empty()) {
                            if (auto failure = validateValue(fieldRules, def.name, value, params)) {
                                throw ApiError(*failure);
                            }
                        }
                        if (value != nullptr) convertParam(*value, record.*(def.member));
                    } else {
                        fill(record.*(def.member), params, rules, index);
                    }
                }(defs),
                ...);
        },
        T::kFields);
}

/// Appends the message of every failing rule of T's fields to `out`; `index` walks the compiled rules.
template <class T>
void collectFailures(const Params& params, const std::vector<std::vector<Rule>>& rules, size_t& index,
                     std::vector<std::string>& out) {
    std::apply(
        [&](const auto&... defs) {
            (
                [&](const auto& def) {
                    if constexpr (requires { def.rules; }) {
                        const Json* value = def.find(params);
                        for (const Rule& rule : rules[index]) {
                            // One rule at a time: a field reports every rule it breaks, not the first only.
                            if (auto failure = validateValue({rule}, def.name, value, params)) {
                                out.push_back(std::move(*failure));
                            }
                        }
                        ++index;
                    } else {
                        using Inner = std::decay_t<decltype(std::declval<T&>().*(def.member))>;
                        collectFailures<Inner>(params, rules, index, out);
                    }
                }(defs),
                ...);
        },
        T::kFields);
}

}  // namespace detail

/// The messages of every rule of record T that `params` break, fields in declaration order and each
/// field's rules in written order; empty when bindParams<T> would accept them.
template <class T>
std::vector<std::string> validateAll(const Params& params) {
    std::vector<std::string> failures;
    size_t index = 0;
    detail::collectFailures<T>(params, detail::compiledRules<T>(), index, failures);
    return failures;
}

/// Reads record T from already parsed parameters; throws ApiError with the first failing rule's message,
/// or, for a record that declares `static constexpr bool kAllFailures = true`, with the messages of all
/// failing rules (validateAll) joined by "; ".
template <class T>
T bindParams(const Params& params) {
    if constexpr (requires { T::kAllFailures; }) {
        if (T::kAllFailures) {
            const std::vector<std::string> failures = validateAll<T>(params);
            if (!failures.empty()) {
                std::string joined = failures.front();
                for (size_t i = 1; i < failures.size(); ++i) joined += "; " + failures[i];
                throw ApiError(std::move(joined));
            }
        }
    }
    T record{};
    size_t index = 0;
    detail::fill(record, params, detail::compiledRules<T>(), index);
    return record;
}

/// Reads record T from every parameter of the request.
template <class T>
T bindRecord(Request& request) {
    return bindParams<T>(request.params());
}

// ---- shared paging fields ----

/// Paging and time-range fields embedded in every list request.
struct PageReq {
    std::string beginTime;
    std::string endTime;
    int64_t pageNum = 0;
    int64_t pageSize = 0;
    std::string orderBy;

    static constexpr auto kFields =
        std::make_tuple(field("beginTime", &PageReq::beginTime), field("endTime", &PageReq::endTime),
                        field("pageNum", &PageReq::pageNum), field("pageSize", &PageReq::pageSize),
                        byName("orderBy", &PageReq::orderBy));

    /// The paging rule: a page number of 0 (absent) or below becomes 1, the page read and reported; a size
    /// of 0 (absent) becomes 10, and so does a negative one.
    void normalize() {
        if (pageNum < 1) pageNum = 1;
        if (pageSize <= 0) pageSize = 10;
    }
    /// Offset of the page's first row; a page number below 1 reads as 1.
    int64_t offset() const { return pageOffset(pageNum, pageSize); }

    /// (pageNum - 1) * pageSize with pageNum below 1 read as 1 and a negative size as 0. A product beyond
    /// int64 saturates: such a page lies past every table and reads empty, as any page beyond the data.
    static int64_t pageOffset(int64_t pageNum, int64_t pageSize) {
        const int64_t before = pageNum < 1 ? 0 : pageNum - 1;
        const int64_t size = pageSize < 0 ? 0 : pageSize;
        if (size != 0 && before > std::numeric_limits<int64_t>::max() / size) {
            return std::numeric_limits<int64_t>::max();
        }
        return before * size;
    }
};

/// The `ids` list parameter of delete and bulk operations.
struct IdsReq {
    std::vector<int64_t> ids;
    static constexpr auto kFields = std::make_tuple(field("ids", &IdsReq::ids));
};

/// How one paged list reply names and orders its members.
struct PageLayout {
    /// The members in reply order: "total", the page-number key ("page" or "currentPage") and the rows
    /// key (any other name, such as "list" or "userList").
    std::array<std::string_view, 3> keys;
    bool emptyAsNull = false;  ///< an empty page's rows as null instead of []
};

/// {"currentPage": n, "total": t, "list": [...]}, the most common layout.
inline constexpr PageLayout kPageLayout{{"currentPage", "total", "list"}};
/// {"total": t, "page": n, "list": [...] or null}.
inline constexpr PageLayout kTotalPageListLayout{{"total", "page", "list"}, true};

/// The one builder of every paged list reply; callers add extra members (such as "searchTypes") to it.
Json pageReply(const PageLayout& layout, int64_t page, int64_t total, Json rows);
/// The schema of the replies pageReply builds with `layout`, each row matching `row`.
Json pageSchema(const PageLayout& layout, Json row);

}  // namespace velmo::frame
