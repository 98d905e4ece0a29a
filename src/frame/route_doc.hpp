#pragma once
// What the API description says about a route's parameters, taken from its request record when the
// route is bound, so the description cannot drift from the code.
//
// Group binding collects it by itself for typed handler methods (handler.hpp); a raw method or a plain
// function that binds a record itself names it with `takes<Req>()`:
//
//     group.any("/login", h, &LoginHandler::login, frame::takes<LoginParamsReq>());

#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "frame/json.hpp"
#include "frame/validation.hpp"

namespace velmo::frame {

/// One parameter of a request record.
struct ParamDoc {
    std::string name;       ///< parameter name
    std::string type;       ///< "string", "integer", "number", "boolean", "array" or "object"
    std::string itemType;   ///< element type of an array, else ""
    bool required = false;  ///< has the rule `required`
    std::string rules;      ///< rule words as written, without the messages ("required|length:1,30")
    std::string message;    ///< the rules' messages joined by "; " ("" when none)
};

/// The parameters of one route; `known` is false for a route bound to a plain function without a record.
struct RouteDoc {
    bool known = false;
    std::vector<ParamDoc> params;
};

namespace detail {

template <class T>
struct DocType {
    static constexpr const char* name() {
        if constexpr (std::is_same_v<T, bool>)
            return "boolean";
        else if constexpr (std::is_integral_v<T>)
            return "integer";
        else if constexpr (std::is_floating_point_v<T>)
            return "number";
        else if constexpr (std::is_same_v<T, Json>)
            return "object";
        else
            return "string";
    }
    static constexpr const char* item() { return ""; }
};
template <class T>
struct DocType<std::optional<T>> : DocType<T> {};
template <class T>
struct DocType<std::vector<T>> {
    static constexpr const char* name() { return "array"; }
    static constexpr const char* item() { return DocType<T>::name(); }
};

ParamDoc paramDoc(std::string_view name, const char* type, const char* item, std::string_view rules);

template <class T>
void collectDocs(std::vector<ParamDoc>& out) {
    std::apply(
        [&](const auto&... defs) {
            (
                [&](const auto& def) {
                    using Member = std::remove_cvref_t<decltype(std::declval<T&>().*(def.member))>;
                    if constexpr (requires { def.rules; }) {
                        out.push_back(
                            paramDoc(def.name, DocType<Member>::name(), DocType<Member>::item(), def.rules));
                    } else {
                        collectDocs<Member>(out);
                    }
                }(defs),
                ...);
        },
        T::kFields);
}

}  // namespace detail

/// The description of a route that reads record Req.
template <class Req>
RouteDoc takes() {
    RouteDoc doc;
    doc.known = true;
    detail::collectDocs<Req>(doc.params);
    return doc;
}

/// The description of a route without parameters.
inline RouteDoc takesNothing() { return RouteDoc{true, {}}; }

}  // namespace velmo::frame
