#pragma once
// Departments: the lookups other modules need (department administration joins later).

#include <optional>
#include <string>

#include "frame/context.hpp"
#include "org/dept.hpp"

namespace velmo::org {

/// A department read for a signed-in user, or the reason it could not be read.
struct UserDept {
    std::optional<std::string> error;  ///< set when the read failed (then `dept` is empty)
    SysDept dept;                      ///< dept_id and dept_name of the user's department; empty when none
};

/// The department of the user's DeptId (dept_id and dept_name only). No such department gives an empty
/// record and no error; a read error is returned (and logged) with an empty record.
UserDept getDept(const frame::CtxUser& user);

}  // namespace velmo::org
