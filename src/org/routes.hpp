#pragma once
// Routes of the organisation: accounts, and the signed-in user's own data.

#include "frame/router.hpp"

namespace velmo::org {

class UserHandler;

/// <user>/{getInfo,getRouters} and <auth>/{userList,userGet,addUser,getEditUser,editUser,resetUserPwd,
/// changeUserStatus,deleteUser}.
void bindUserRoutes(const frame::Group& userGroup, const frame::Group& authGroup, UserHandler& handler);

}  // namespace velmo::org
