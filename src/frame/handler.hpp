#pragma once
// Typed handlers: the one way from a route to a handler method.
//
// A handler method names its request record and returns its reply data; the frame binds and validates
// the record, writes the success envelope {"code": 0, "msg": "success", "data": ...} and turns a thrown
// ApiError into the failure envelope (Router::runChain). A route binds the method directly:
//
//     struct PostHandler {
//         Json list(const SysPostSearchParams& req, const frame::Request& call) const;
//         Json remove(const frame::IdsReq& req) const;
//     };
//     posts.get("/postList", h, &PostHandler::list);
//
// The accepted member signatures, const or not (the record by const reference or by value):
//   Json m(const Req&, const Request&)   record and the request (context, files, client address)
//   Json m(const Req&)                   record only
//   Json m(const Request&)               no record
//   void m(Request&)                     raw: writes its own reply (token replies, the captcha's "ok")
// A typed method may return JsonText instead of Json: data already encoded (a cached value's text).
// The request reaches a typed method read-only, so it cannot write a reply of its own.

#include <functional>
#include <type_traits>
#include <utility>

#include "frame/json.hpp"
#include "frame/record.hpp"
#include "frame/request.hpp"
#include "frame/response.hpp"
#include "frame/route_doc.hpp"

namespace velmo::frame {

using Handler = std::function<void(Request&)>;

namespace detail {

template <class M>
struct MethodOf;
template <class C, class R, class... A>
struct MethodOf<R (C::*)(A...) const> {
    using Class = const C;
    using Result = R;
    using Args = std::tuple<A...>;
};
template <class C, class R, class... A>
struct MethodOf<R (C::*)(A...)> {
    using Class = C;
    using Result = R;
    using Args = std::tuple<A...>;
};

template <class T>
using Bare = std::remove_cvref_t<T>;

}  // namespace detail

/// The route handler that calls `method` on `object` (which must outlive the router) as described above.
template <class Obj, class M>
Handler handlerOf(Obj& object, M method) {
    using Traits = detail::MethodOf<M>;
    using Args = typename Traits::Args;
    static_assert(std::is_convertible_v<Obj&, typename Traits::Class&>, "method of another class");
    constexpr size_t kArity = std::tuple_size_v<Args>;
    if constexpr (kArity == 1 && std::is_same_v<std::tuple_element_t<0, Args>, Request&>) {
        static_assert(std::is_void_v<typename Traits::Result>, "a raw handler returns nothing");
        return [&object, method](Request& request) { (object.*method)(request); };
    } else {
        static_assert(std::is_convertible_v<typename Traits::Result, Json> ||
                          std::is_same_v<typename Traits::Result, JsonText>,
                      "a typed handler returns its data");
        // The data as the method's own type: a JsonText goes into the envelope as it is.
        using Data = std::conditional_t<std::is_same_v<typename Traits::Result, JsonText>, JsonText, Json>;
        if constexpr (kArity == 1 && std::is_same_v<std::tuple_element_t<0, Args>, const Request&>) {
            return [&object, method](Request& request) {
                Data data = (object.*method)(std::as_const(request));
                susJson(request, "success", std::move(data));
            };
        } else if constexpr (kArity == 1) {
            using Req = detail::Bare<std::tuple_element_t<0, Args>>;
            return [&object, method](Request& request) {
                Req req = bindRecord<Req>(request);
                Data data = (object.*method)(std::move(req));
                susJson(request, "success", std::move(data));
            };
        } else {
            static_assert(kArity == 2 && std::is_same_v<std::tuple_element_t<1, Args>, const Request&>,
                          "a typed handler takes (const Req&, const Request&)");
            using Req = detail::Bare<std::tuple_element_t<0, Args>>;
            return [&object, method](Request& request) {
                Req req = bindRecord<Req>(request);
                Data data = (object.*method)(std::move(req), std::as_const(request));
                susJson(request, "success", std::move(data));
            };
        }
    }
}

/// What the API description says about a route bound to `method`: the fields of its request record
/// (none for a method without one; unknown for a raw method, which reads its parameters itself).
template <class M>
RouteDoc docOf() {
    using Args = typename detail::MethodOf<M>::Args;
    constexpr size_t kArity = std::tuple_size_v<Args>;
    if constexpr (kArity == 1 && std::is_same_v<std::tuple_element_t<0, Args>, Request&>) {
        return RouteDoc{};
    } else if constexpr (kArity == 1 && std::is_same_v<std::tuple_element_t<0, Args>, const Request&>) {
        return takesNothing();
    } else {
        return takes<detail::Bare<std::tuple_element_t<0, Args>>>();
    }
}

/// The signed-in user of a request (id 0 when none).
inline const CtxUser& signedInUser(const Request& request) {
    static const CtxUser kNobody;
    return request.context ? request.context->user : kNobody;
}

}  // namespace velmo::frame
