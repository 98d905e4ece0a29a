#pragma once
// Routes of the organisation: accounts and the signed-in user's own data, departments and posts.

#include "frame/router.hpp"

namespace velmo::org {

class UserHandler;

/// <user>/{getInfo,getRouters} and <auth>/{userList,userGet,addUser,getEditUser,editUser,resetUserPwd,
/// changeUserStatus,deleteUser}.
void bindUserRoutes(const frame::Group& userGroup, const frame::Group& authGroup, UserHandler& handler);
class DeptHandler;

/// The department routes of the /system/auth group: deptList, deptAdd, deptGet, deptEdit, deptDelete,
/// deptTreeSelect and roleDeptTreeSelect.
void bindDeptRoutes(const frame::Group& authGroup, DeptHandler& handler);

/// The post routes of the /system/auth group: postList, postGet, postAdd, postEdit and postDelete.
void bindPostRoutes(const frame::Group& authGroup);
class UserProfileHandler;

/// <userGroup>/profile (GET), /edit and /updatePwd (PUT); /avatar (POST) goes into `uploadLimited`, the
/// same group with the upload body limit.
void bindProfileRoutes(const frame::Group& userGroup, const frame::Group& uploadLimited,
                       UserProfileHandler& handler);

}  // namespace velmo::org
