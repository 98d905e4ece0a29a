#pragma once
// The one translation of database failures in services: the failure is logged once, with its context,
// and the caller sees only the fixed message of the operation.
//
//     return store::orFail("获取数据失败", [&] { return sysPostDao().all(q); });
//     store::orFail("修改菜单失败", "菜单名称已经存在", [&] { sysAuthRuleDao().byKey(id).update(data); });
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

/// Logs `error` at info level under `message` and returns the ApiError of `message`.
frame::ApiError duplicateFailure(std::string_view message, const DbError& error);

/// Runs `work`; a DbError it throws becomes dbFailure(message, ...). Other exceptions pass unchanged.
template <class Work>
decltype(auto) orFail(std::string_view message, Work&& work) {
    try {
        return std::forward<Work>(work)();
    } catch (const DbError& e) {
        throw dbFailure(message, e);
    }
}

/// As orFail, except that a duplicate key answers `duplicateMessage`: a unique key refused a value the
/// client chose (one a check before the write could not see, such as a soft-deleted row's), which is
/// not a fault of the server, so it is logged at info level only.
template <class Work>
decltype(auto) orFail(std::string_view message, std::string_view duplicateMessage, Work&& work) {
    try {
        return std::forward<Work>(work)();
    } catch (const DbError& e) {
        if (e.isDuplicateKey()) throw duplicateFailure(duplicateMessage, e);
        throw dbFailure(message, e);
    }
}

}  // namespace velmo::store
