#pragma once
// The one translation of database failures in services: the failure is logged once, with its context,
// and the caller sees only the fixed message of the operation.
//
//     return store::orFail("获取数据失败", [&] { return sysPostDao().all(q); });
//
// Services own their transactions and their cache drops; handlers never catch a DbError.

#include <string_view>
#include <utility>

#include "frame/api_error.hpp"
#include "store/db_error.hpp"

namespace velmo::store {

/// Logs `error` at error level under `message` and returns the ApiError of `message` (without a detail,
/// so the frame does not log it a second time).
frame::ApiError dbFailure(std::string_view message, const DbError& error);

/// Runs `work`; a DbError it throws becomes dbFailure(message, ...). Other exceptions pass unchanged.
template <class Work>
decltype(auto) orFail(std::string_view message, Work&& work) {
    try {
        return std::forward<Work>(work)();
    } catch (const DbError& e) {
        throw dbFailure(message, e);
    }
}

}  // namespace velmo::store
