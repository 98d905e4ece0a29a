/*
 * Attaches handler methods to paths and declares beside each one the schema of its reply data. The
 * caller passes in the groups, so the paths here are relative: "/userList" on a "/system/auth"
 * group becomes "/system/auth/userList". The schemas are written apart from the handler code that
 * builds the replies, so a change to a reply's keys has to be made in both places. Accounts,
 * departments, posts and the profile have a function each, which lets a module bind only its own.
 */
#include "org/routes.hpp"

#include "access/role.hpp"
#include "access/user_menu_service.hpp"
#include "org/dept_handler.hpp"
#include "org/post.hpp"
#include "org/user_handler.hpp"
#include "org/user_profile_handler.hpp"
#include "store/paging.hpp"
#include "upload/file_info.hpp"

namespace velmo::org {

namespace {

using frame::returns;

// Schema for replies whose data is one plain message, such as the "删除成功" that deleteUser returns.
Json text() { return frame::textSchema(); }

}  // namespace

void bindUserRoutes(const frame::Group& userGroup, const frame::Group& authGroup, UserHandler& h) {
    userGroup.get("/getInfo", h, &UserHandler::getInfo, returns(UserHandler::infoSchema()));
    userGroup.get("/getRouters", h, &UserHandler::getRouters,
                  returns(access::UserMenuService::routerTreeSchema()));

    // The layout is the same kUserPageLayout that UserHandler::userList passes to pageReply, which
    // keeps the declared page keys and the sent ones together.
    authGroup.get("/userList", h, &UserHandler::userList,
                  returns(frame::pageSchema(kUserPageLayout, userRowSchema())));
    // Despite its path this returns no account: it supplies the choices for the add form, and
    // "roleList" and "posts" must match the keys set in UserHandler::get.
    authGroup.get(
        "/userGet", h, &UserHandler::get,
        returns(frame::objectSchema({{"roleList", frame::arrayOf(store::schemaOf<access::SysRole>())},
                                     {"posts", frame::arrayOf(store::schemaOf<SysPost>())}})));
    authGroup.post("/addUser", h, &UserHandler::addUser, returns(text()));
    // The edit form loads through this GET route and is saved through the PUT route "/editUser".
    authGroup.get("/getEditUser", h, &UserHandler::getEditUser, returns(editUserSchema()));
    authGroup.put("/editUser", h, &UserHandler::editUser, returns(text()));
    authGroup.put("/resetUserPwd", h, &UserHandler::resetUserPwd, returns(text()));
    authGroup.put("/changeUserStatus", h, &UserHandler::changeUserStatus, returns(text()));
    authGroup.del("/deleteUser", h, &UserHandler::deleteUser, returns(text()));
}

void bindDeptRoutes(const frame::Group& authGroup, DeptHandler& h) {
    // Built once because both tree routes below declare the same department tree; the role variant
    // adds the integer ids to be ticked under "checkedKeys".
    const Json tree = frame::arrayOf(SysDeptTreeRes::schema());
    authGroup.get("/deptList", h, &DeptHandler::list, returns(frame::arrayOf(store::schemaOf<SysDept>())));
    authGroup.post("/deptAdd", h, &DeptHandler::add, returns(text()));
    // Declared nullable, so a client has to expect null in place of a department.
    authGroup.get("/deptGet", h, &DeptHandler::get, returns(frame::nullable(store::schemaOf<SysDept>())));
    authGroup.put("/deptEdit", h, &DeptHandler::edit, returns(text()));
    authGroup.del("/deptDelete", h, &DeptHandler::remove, returns(text()));
    authGroup.get("/deptTreeSelect", h, &DeptHandler::treeSelect,
                  returns(frame::objectSchema({{"depts", tree}})));
    authGroup.get("/roleDeptTreeSelect", h, &DeptHandler::roleDeptTreeSelect,
                  returns(frame::objectSchema(
                      {{"depts", tree}, {"checkedKeys", frame::arrayOf(frame::integerSchema())}})));
}

// Takes no handler argument, unlike its neighbours: the generic table behind Posts supplies the
// handler as well as the schemas, so a new column in SysPost::kColumns needs no edit here.
void bindPostRoutes(const frame::Group& authGroup) {
    const Posts::Handler& h = Posts::handler();
    authGroup.get("/postList", h, &Posts::Handler::list, returns(Posts::pageSchema()));
    authGroup.get("/postGet", h, &Posts::Handler::get, returns(Posts::rowSchema()));
    authGroup.post("/postAdd", h, &Posts::Handler::add, returns(Posts::doneSchema()));
    authGroup.put("/postEdit", h, &Posts::Handler::edit, returns(Posts::doneSchema()));
    authGroup.del("/postDelete", h, &Posts::Handler::remove, returns(Posts::doneSchema()));
}

void bindProfileRoutes(const frame::Group& user, const frame::Group& uploadLimited, UserProfileHandler& h) {
    user.get("/profile", h, &UserProfileHandler::profile, returns(userRowSchema()));
    // Registered on the group with the upload limit, while the other three profile routes keep the
    // ordinary one. The request is a form whose file part is named "avatarfile", and the reply
    // holds the stored file's details under "fileInfo".
    uploadLimited.post("/avatar", h, &UserProfileHandler::avatar,
                       frame::takesForm({frame::fileField("avatarfile", "头像图片")})
                           .returns(frame::objectSchema({{"fileInfo", upload::FileInfo::schema()}})));
    user.put("/edit", h, &UserProfileHandler::edit, returns(text()));
    user.put("/updatePwd", h, &UserProfileHandler::updatePwd, returns(text()));
}

}  // namespace velmo::org
