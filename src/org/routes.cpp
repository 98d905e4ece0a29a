#include "org/routes.hpp"

#include "org/dept_handler.hpp"
#include "org/post.hpp"
#include "org/user_handler.hpp"
#include "org/user_profile_handler.hpp"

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

void bindDeptRoutes(const frame::Group& authGroup, DeptHandler& h) {
    authGroup.get("/deptList", h, &DeptHandler::list);
    authGroup.post("/deptAdd", h, &DeptHandler::add);
    authGroup.get("/deptGet", h, &DeptHandler::get);
    authGroup.put("/deptEdit", h, &DeptHandler::edit);
    authGroup.del("/deptDelete", h, &DeptHandler::remove);
    authGroup.get("/deptTreeSelect", h, &DeptHandler::treeSelect);
    authGroup.get("/roleDeptTreeSelect", h, &DeptHandler::roleDeptTreeSelect);
}

void bindPostRoutes(const frame::Group& authGroup) {
    const Posts::Handler& h = Posts::handler();
    authGroup.get("/postList", h, &Posts::Handler::list);
    authGroup.get("/postGet", h, &Posts::Handler::get);
    authGroup.post("/postAdd", h, &Posts::Handler::add);
    authGroup.put("/postEdit", h, &Posts::Handler::edit);
    authGroup.del("/postDelete", h, &Posts::Handler::remove);
}

void bindProfileRoutes(const frame::Group& user, const frame::Group& uploadLimited, UserProfileHandler& h) {
    user.get("/profile", h, &UserProfileHandler::profile);
    uploadLimited.post("/avatar", h, &UserProfileHandler::avatar);
    user.put("/edit", h, &UserProfileHandler::edit);
    user.put("/updatePwd", h, &UserProfileHandler::updatePwd);
}

}  // namespace velmo::org
