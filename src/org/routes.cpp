#include "org/routes.hpp"

#include "org/user_handler.hpp"

namespace velmo::org {

void bindUserRoutes(const frame::Group& userGroup, const frame::Group& authGroup, UserHandler& h) {
    userGroup.get("/getInfo", h, &UserHandler::getInfo);
    userGroup.get("/getRouters", h, &UserHandler::getRouters);

    authGroup.get("/userList", h, &UserHandler::userList);
    authGroup.get("/userGet", h, &UserHandler::get);
    authGroup.post("/addUser", h, &UserHandler::addUser);
    authGroup.get("/getEditUser", h, &UserHandler::getEditUser);
    authGroup.put("/editUser", h, &UserHandler::editUser);
    authGroup.put("/resetUserPwd", h, &UserHandler::resetUserPwd);
    authGroup.put("/changeUserStatus", h, &UserHandler::changeUserStatus);
    authGroup.del("/deleteUser", h, &UserHandler::deleteUser);
}

}  // namespace velmo::org
