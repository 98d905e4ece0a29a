#pragma once
// Routes of the organisation: accounts, and the signed-in user's own data.
// Routes of the organisation: departments and posts.

#include "frame/router.hpp"

namespace velmo::org {

class UserHandler;

/// <user>/{getInfo,getRouters} and <auth>/{userList,userGet,addUser,getEditUser,editUser,resetUserPwd,
/// changeUserStatus,deleteUser}.
void bindUserRoutes(const frame::Group& userGroup, const frame::Group& authGroup, UserHandler& handler);
class DeptHandler;
class PostHandler;

/// The department routes of the /system/auth group: deptList, deptAdd, deptGet, deptEdit, deptDelete,
/// deptTreeSelect and roleDeptTreeSelect.
void bindDeptRoutes(const frame::Group& authGroup, DeptHandler& handler);

/// The post routes of the /system/auth group: postList, postGet, postAdd, postEdit and postDelete.
void bindPostRoutes(const frame::Group& authGroup, PostHandler& handler);

}  // namespace velmo::org
