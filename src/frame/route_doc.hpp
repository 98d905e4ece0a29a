#pragma once
// What the API description says about a route: its parameters, taken from its request record when the
// route is bound, and the data its success reply carries, so the description cannot drift from the code.
//
// Group binding collects the parameters by itself for typed handler methods (handler.hpp); a raw method
// or a plain function that binds a record itself names it with `takes<Req>()`, an upload names its form
// fields with `takesForm()`:
//
//     group.any("/login", h, &LoginHandler::login, frame::takes<LoginParamsReq>().returns(tokenSchema));
//     posts.get("/postList", h, &PostHandler::list, frame::returns(frame::pageSchema(layout, rowSchema)));
//
// Reply data is described by JSON Schema values (OpenAPI 3.0 dialect: "nullable" marks null as allowed);
// `named()` gives one a name under which the description lists it once.

#include <initializer_list>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "frame/json.hpp"
#include "frame/validation.hpp"

namespace velmo::frame {

/// One parameter of a request record, or one field of an upload form.
struct ParamDoc {
    std::string name;         ///< parameter name
    std::string type;         ///< "string", "integer", "number", "boolean", "array", "object" or "file"
    std::string itemType;     ///< element type of an array, else ""
    bool required = false;    ///< has the rule `required`
    std::string rules;        ///< rule words as written, without the messages ("required|length:1,30")
    std::string message;      ///< the rules' messages joined by "; " ("" when none)
    Json keywords;            ///< the JSON Schema keywords the rules mean ({"minLength": 1, "enum": [...]})
    Json messages;            ///< per keyword the message of the rule behind it ({"minLength": "..."})
    Json example;             ///< a value every rule accepts, for a required parameter; else null
    std::string description;  ///< text of its own (form fields), "" for record fields
};

/// The description of one route.
struct RouteDoc {
    bool known = false;  ///< false for a route bound to a plain function without a record
    std::vector<ParamDoc> params;
    bool form = false;      ///< the parameters are multipart form fields (uploads)
    Json reply;             ///< schema of the success envelope's data; null: not described
    bool ownReply = false;  ///< `reply` is the whole reply body: the handler answers without the envelope

    /// The same description with the success reply's data described by `schema`.
    RouteDoc returns(Json schema) && {
        reply = std::move(schema);
        return std::move(*this);
    }
    /// The same description for a handler whose reply body, described by `schema`, is no envelope.
    RouteDoc answersOwnForm(Json schema) && {
        reply = std::move(schema);
        ownReply = true;
        return std::move(*this);
    }
};

/// The data of a typed route's success reply, given at binding beside the handler method.
struct Returns {
    Json schema;
};
inline Returns returns(Json schema) { return {std::move(schema)}; }

// ---- schemas of reply data ----

/// A text, such as the confirmation of a change ("添加成功").
Json textSchema();
/// A whole number / any number / true or false.
Json integerSchema();
Json numberSchema();
Json booleanSchema();
/// Any JSON value (data the handler passes through unchanged, such as stored settings).
Json anySchema();
/// Null only: the data of a success that has nothing to say.
Json nullSchema();
/// `schema` or null.
Json nullable(Json schema);
/// A list of `item`.
Json arrayOf(Json item);
/// A list of values that are all `item`, keyed by texts (a JSON object used as a map).
Json mapOf(Json item);
/// An object with exactly these members, all present, in this order.
Json objectSchema(std::initializer_list<std::pair<std::string, Json>> members);
/// `schema` with the members of `extra` added (present too).
Json withMembers(Json schema, std::initializer_list<std::pair<std::string, Json>> extra);
/// `schema` under a name of its own: the description lists it once and refers to it by that name.
Json named(std::string name, Json schema);
/// A reference to the schema named `name` elsewhere (for a record that contains itself, such as a tree).
Json refTo(std::string name);
/// The unqualified name of a C++ type ("SysPost" for velmo::org::SysPost), for named().
std::string recordName(const std::type_info& type);
/// The schema with which a JSON value of C++ type T is written (numbers, texts, lists, optionals).
template <class T>
Json schemaFor();

/// A form field holding one uploaded file; `description` says what it takes.
ParamDoc fileField(std::string name, std::string description, bool required = true);
/// A form field holding a text limited to `values`.
ParamDoc choiceField(std::string name, std::vector<std::string> values, std::string description,
                     bool required = true);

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

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

Json scalarSchema(std::string_view type);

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

template <class T>
Json schemaFor() {
    if constexpr (detail::IsOptional<T>::value) {
        return nullable(schemaFor<typename T::value_type>());
    } else if constexpr (detail::IsVector<T>::value) {
        return arrayOf(schemaFor<typename T::value_type>());
    } else if constexpr (std::is_same_v<T, Json>) {
        return anySchema();
    } else {
        return detail::scalarSchema(detail::DocType<T>::name());
    }
}

/// The description of a route that reads record Req.
template <class Req>
RouteDoc takes() {
    RouteDoc doc;
    doc.known = true;
    detail::collectDocs<Req>(doc.params);
    return doc;
}

/// The description of a route without parameters.
inline RouteDoc takesNothing() {
    RouteDoc doc;
    doc.known = true;
    return doc;
}

/// The description of a route that reads a multipart form with these fields.
RouteDoc takesForm(std::vector<ParamDoc> fields);

}  // namespace velmo::frame
