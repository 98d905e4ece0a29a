#include "org/dept_service.hpp"

#include "frame/log.hpp"
#include "org/dept_dao.hpp"

namespace velmo::org {

UserDept getDept(const frame::CtxUser& user) {
    const auto& dao = sysDeptDao();
    const auto& c = kSysDeptColumns;
    UserDept out;
    try {
        if (auto dept = dao.findOne(dao.query().fields({c.deptId, c.deptName}).whereEq(c.deptId, user.deptId))) {
            out.dept = std::move(*dept);
        }
    } catch (const std::exception& e) {
        VLOG_ERROR("department {} of user {} cannot be read: {}", user.deptId, user.id, e.what());
        out.error = e.what();
    }
    return out;
}

}  // namespace velmo::org
