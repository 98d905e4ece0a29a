#pragma once
// Handlers of the department pages (dept).

#include <cstdint>
#include <tuple>

#include "frame/handler.hpp"
#include "org/dept_service.hpp"

namespace velmo::access {
class RoleService;
}

namespace velmo::org {

/// The department pages: each binds its record, calls the department service and returns the reply data.
class DeptHandler {
  public:
    /// The "id" parameter of one department (read and delete).
    struct DeptIdReq {
        int64_t id = 0;
        static constexpr auto kFields = std::make_tuple(frame::field("id", &DeptIdReq::id));
    };
    /// The "roleId" parameter of the role's department tree.
    struct RoleIdReq {
        int64_t roleId = 0;
        static constexpr auto kFields = std::make_tuple(frame::field("roleId", &RoleIdReq::roleId));
    };

    /// Serves through `service` and the roles' departments through `roles`; both must outlive the handler.
    DeptHandler(DeptService& service, const access::RoleService& roles) : service_(service), roles_(roles) {}

    /// GET deptList: the matching departments as an array (empty when none).
    Json list(const SysDeptSearchParams& req) const;
    /// POST deptAdd: a new department, created by the signed-in user; data "添加成功".
    Json add(SysDeptAddParams req, const frame::Request& call) const;
    /// GET deptGet: the department of `id`, null when none; "参数错误" without an id.
    Json get(const DeptIdReq& req) const;
    /// PUT deptEdit: the department of `id`, edited by the signed-in user; data "编辑成功".
    Json edit(EditParams req, const frame::Request& call) const;
    /// DELETE deptDelete: the department of `id` with its descendants; "删除失败" without an id or on any
    /// failure; data "删除成功".
    Json remove(const DeptIdReq& req) const;
    /// GET deptTreeSelect: {"depts": the tree of the enabled departments}.
    Json treeSelect(const frame::Request& call) const;
    /// GET roleDeptTreeSelect: {"depts": the enabled tree, "checkedKeys": the role's departments};
    /// "参数错误" without a role id.
    Json roleDeptTreeSelect(const RoleIdReq& req) const;

  private:
    /// The tree of the enabled departments from the roots.
    Json enabledTree() const;

    DeptService& service_;
    const access::RoleService& roles_;
};

}  // namespace velmo::org
