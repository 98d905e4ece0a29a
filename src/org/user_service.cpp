/*
 * Signs users in and administers their accounts. Sign-in finds the account by name, verifies the
 * password and may renew the stored hash; administration lists, adds, edits, freezes and deletes
 * accounts. Roles live as grouping lines in the policy store and posts as table rows, so addUser,
 * editUser and deleteUser write them in one store::Tx, with an access::PolicyTx on top of it for
 * the lines, whose commit ends both. Sessions are ended through an optional hook of the account
 * settings, after the write that calls for it. Database steps run in store::orFail, which names
 * the message of a failure.
 */
#include "org/user_service.hpp"

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "access/policy_store.hpp"
#include "access/role_service.hpp"
#include "access/user_menu_service.hpp"
#include "crypto/crypto.hpp"
#include "frame/api_error.hpp"
#include "frame/log.hpp"
#include "frame/time_util.hpp"
#include "org/dept_dao.hpp"
#include "org/post.hpp"
#include "org/user_dao.hpp"
#include "org/user_post_dao.hpp"
#include "store/db_error.hpp"
#include "store/plain_table.hpp"
#include "store/service_error.hpp"
#include "store/tx.hpp"

namespace velmo::org {

namespace {

constexpr std::string_view kListFailed = "获取用户列表数据失败";
constexpr std::string_view kDeptsFailed = "获取部门数据失败";
constexpr std::string_view kTxBeginFailed = "事务开启失败";
constexpr std::string_view kNameTaken = "用户名已经存在";
constexpr std::string_view kMobileTaken = "手机号已经存在";
constexpr std::string_view kAddFailed = "添加用户失败";
constexpr std::string_view kGrantFailed = "设置用户权限失败";
constexpr std::string_view kPostsFailed = "设置用户岗位信息失败";
constexpr std::string_view kUserMissing = "获取用户信息失败";
constexpr std::string_view kEditFailed = "修改用户信息失败";
constexpr std::string_view kResetFailed = "重置用户密码失败";
constexpr std::string_view kStatusFailed = "设置用户状态失败";
constexpr std::string_view kDeleteFailed = "删除失败";
constexpr std::string_view kUserReadFailed = "获取用户数据失败";
constexpr std::string_view kRolesFailed = "获取角色数据失败";
constexpr std::string_view kRoleIdsFailed = "获取用户角色数据失败";
constexpr std::string_view kUsedPostsFailed = "获取岗位数据失败";
constexpr std::string_view kUserPostsFailed = "获取用户岗位信息失败";
constexpr const char* kPostInUse = "1";
constexpr const char* kDeptEnabled = "1";

frame::ApiError apiError(std::string_view message) { return frame::ApiError(std::string(message)); }

/// The live accounts other than `exceptId` (0: none) that hold `value` in `column`.
store::Query holders(std::string_view column, const std::string& value, uint64_t exceptId = 0) {
    store::Query q = sysUserDao().query().whereEq(column, value);
    // An edit passes its own account here, so that keeping the same mobile does not count as a
    // clash.
    if (exceptId != 0) q = q.whereOp(kSysUserColumns.id, "<>", exceptId);
    return q.fields({kSysUserColumns.id});
}

/// The post rows of an account.
store::Query postRowsOf(uint64_t userId) {
    const auto& c = kSysUserPostColumns;
    return sysUserPostDao().query().whereEq(c.userId, userId).fields({c.postId});
}

std::vector<int64_t> postIdsOf(const std::vector<store::Row>& rows) {
    std::vector<int64_t> ids;
    ids.reserve(rows.size());
    for (const auto& row : rows) ids.push_back(row.getI64(kSysUserPostColumns.postId).value_or(0));
    return ids;
}

/// AddUserPost: the account's post rows replaced by one row per id, inserted in one statement.
void replacePosts(store::Conn& conn, uint64_t userId, const std::vector<int64_t>& postIds) {
    const auto& c = kSysUserPostColumns;
    // The old rows go first, on the caller's connection, so inside a transaction a failing insert
    // also brings them back.
    sysUserPostDao().query().whereEq(c.userId, userId).remove(conn);
    std::vector<store::Data> rows;
    rows.reserve(postIds.size());
    for (int64_t postId : postIds) rows.push_back(store::Data{{c.userId, userId}, {c.postId, postId}});
    sysUserPostDao().query().insertAll(conn, rows);
}

// Grouping lines store role ids as text, so {3, 12} becomes {"3", "12"} for writeRoles.
std::vector<std::string> idTexts(const std::vector<int64_t>& ids) {
    std::vector<std::string> out;
    out.reserve(ids.size());
    for (int64_t id : ids) out.push_back(std::to_string(id));
    return out;
}

/// {"roleId", "name"} of each role, or null for none.
Json roleInfoJson(const std::vector<access::SysRole>& roles) {
    if (roles.empty()) return nullptr;
    Json out = Json::array();
    for (const auto& role : roles) out.push_back(Json{{"roleId", role.id}, {"name", role.name}});
    return out;
}

/// {"postId", "postName"} of each post, or null for none.
Json postJson(const std::vector<SysPost>& posts) {
    if (posts.empty()) return nullptr;
    Json out = Json::array();
    for (const auto& post : posts) out.push_back(Json{{"postId", post.postId}, {"postName", post.postName}});
    return out;
}

}  // namespace

// Describes the rows that getUsersRoleDept and getUserRoleDeptPost build. The three added members
// are nullable because those methods give null for an unknown department, for no roles and for no
// posts; a change to either side needs the same change here.
Json userRowSchema() {
    Json role = frame::objectSchema({{"roleId", frame::integerSchema()}, {"name", frame::textSchema()}});
    Json post = frame::objectSchema({{"postId", frame::integerSchema()}, {"postName", frame::textSchema()}});
    Json row = frame::withMembers(store::schemaOf<SysUser>(),
                                  {{"dept", frame::nullable(store::schemaOf<SysDept>())},
                                   {"roleInfo", frame::nullable(frame::arrayOf(std::move(role)))},
                                   {"post", frame::nullable(frame::arrayOf(std::move(post)))}});
    return frame::named("SysUserRoleDeptRes", std::move(row));
}

// Mirrors the object getEditUser builds; userInfo is nullable because that method answers null
// there when the account is not found.
Json editUserSchema() {
    return frame::objectSchema({{"roleList", frame::arrayOf(store::schemaOf<access::SysRole>())},
                                {"userInfo", frame::nullable(store::schemaOf<SysUser>())},
                                {"checkedRoleIds", frame::arrayOf(frame::integerSchema())},
                                {"posts", frame::arrayOf(store::schemaOf<SysPost>())},
                                {"checkedPosts", frame::arrayOf(frame::integerSchema())}});
}

// Takes the record by value, so clearing the two fields leaves the caller's copy intact.
Json publicUserJson(SysUser user) {
    // Cleared here rather than trusted to every read's field list: no reply ever carries them.
    user.userPassword.clear();
    user.userSalt.clear();
    return store::toJson(user);
}

UserService::UserService(access::RoleService& roles, access::UserMenuService& menus,
                         access::Enforcer& enforcer, AccountSettings accounts)
    : roles_(roles), menus_(menus), enforcer_(enforcer), accounts_(std::move(accounts)) {}

// ---- sign-in ----

LoginUserRes UserService::getUserByUsernamePassword(std::string_view userName,
                                                    std::string_view password) const {
    std::optional<LoginUserRes> user =
        store::orFail(kUserMissing, [&] { return sysUserDao().findByUsername(userName); });
    // An unknown name and a wrong password answer alike, and take as long.
    if (!user) {
        accounts_.passwords.verifyNothing(password);
        throw frame::ApiError(kWrongCredentials);
    }
    if (!accounts_.passwords.verify(password, user->userPassword, user->userSalt)) {
        throw frame::ApiError(kWrongCredentials);
    }
    // Only here is the plain password both known and proven right, which is what a new hash needs.
    // The renewal catches its own failures, so the sign-in goes on either way.
    if (accounts_.passwords.outdated(user->userPassword)) upgradePassword(*user, password);
    return *user;
}

// Stores the password again in the current form. `user` must still carry the hash that was just
// verified, since that value is the condition of the update.
void UserService::upgradePassword(LoginUserRes& user, std::string_view password) const {
    const auto& c = kSysUserColumns;
    try {
        StoredPassword stored = accounts_.passwords.make(password);
        // Unscoped, like the sign-in record: a new form of the same password is no edit of the account.
        // Only the hash just verified is replaced, so a password changed meanwhile stays.
        const uint64_t changed =
            sysUserDao()
                .unscoped()
                .query()
                .whereEq(c.id, user.id)
                .whereEq(c.userPassword, user.userPassword)
                .update(store::Data{{c.userSalt, stored.salt}, {c.userPassword, stored.hash}});
        // The record in memory follows the row only if the row was replaced. With 0 changed rows,
        // as after a password change in between, `user` keeps the hash it was read with.
        if (changed == 1) {
            user.userPassword = std::move(stored.hash);
            user.userSalt = std::move(stored.salt);
        }
    } catch (const std::exception& e) {
        // Logged and not rethrown: the old form was verified a moment ago and remains stored, so
        // the user can still sign in with it.
        VLOG_ERROR("password of user {} stays in its old form: {}", user.id, e.what());
    }
}

// Turns a hashing error into an ApiError under the message of the calling operation, keeping the
// cause as detail. The callers run it before their first write.
StoredPassword UserService::newPassword(std::string_view password, std::string_view failure) const {
    try {
        return accounts_.passwords.make(password);
    } catch (const std::runtime_error& e) {
        throw frame::ApiError(std::string(failure), e.what());
    }
}

LoginUserRes UserService::getAdminUserByUsernamePassword(std::string_view userName,
                                                         std::string_view password) const {
    // The password comes first: a caller without the right one gets the wrong-credentials reply
    // and learns neither that the account is frozen nor that it is no administrator.
    LoginUserRes user = getUserByUsernamePassword(userName, password);
    if (user.userStatus == 0) throw frame::ApiError("账号已被冻结");
    if (user.isAdmin != 1) throw frame::ApiError("抱歉!您不属于后台管理员!");
    return user;
}

// Has three answers: true for an account whose status is not 0, false for a frozen or absent one,
// and nullopt when the read failed. Callers must keep the last apart from false, since it says
// nothing about the account.
std::optional<bool> UserService::accountActive(uint64_t id) const {
    const auto& c = kSysUserColumns;
    try {
        const auto row = sysUserDao().byKey(id).fields({c.userStatus}).one();
        // A null status counts as 0, so such an account is reported as not active.
        return row.has_value() && row->getI64(c.userStatus).value_or(0) != 0;
    } catch (const std::exception& e) {
        VLOG_WARN("state of account {} cannot be read: {}", id, e.what());
        return std::nullopt;
    }
}

// Throws if the list holds the caller or a super administrator. A callerId of 0 switches the first
// test off. It must run before any write, as its callers do, because one held id refuses the whole
// list.
void UserService::refuseHeldAccounts(const std::vector<uint64_t>& ids, uint64_t callerId,
                                     const char* selfMessage, const char* adminMessage) const {
    // The whole list is searched for the caller before any role is looked up. With ids {5, 7} and
    // caller 7 the reply is selfMessage, even if 5 is a super administrator.
    for (uint64_t id : ids) {
        if (callerId != 0 && id == callerId) throw frame::ApiError(selfMessage);
    }
    for (uint64_t id : ids) {
        if (menus_.isSuperAdmin(id)) throw frame::ApiError(adminMessage);
    }
}

void UserService::endSessions(uint64_t userId) const {
    // The null request means no session is kept, unlike a user's own password change, which passes
    // its request to keep that session.
    if (accounts_.endSessions) accounts_.endSessions(userId, nullptr);
}

// A sign-in that cannot be recorded still counts: the failure is logged and the caller sees
// nothing of it.
void UserService::updateLoginInfo(uint64_t id, std::string_view ip) const {
    try {
        sysUserDao().upLoginInfo(id, ip, frame::nowDateTime());
    } catch (const std::exception& e) {
        VLOG_ERROR("recording the sign-in of user {} failed: {}", id, e.what());
    }
}

// ---- administration ----

access::PolicyStore& UserService::policyStore(std::string_view message) const {
    std::string error;
    access::PolicyStore* store = enforcer_.get(error);
    if (store == nullptr) throw frame::ApiError(std::string(message), "policy store unavailable: " + error);
    return *store;
}

// Expands deptId into deptIds, the department itself followed by the enabled ones below it, which
// getUserList then filters by. It has to run before getUserList, which does not look at deptId. An
// empty deptId adds nothing, so the list is not narrowed.
void UserService::writeDeptIdsOfSearchReq(SysUserSearchReq& req) const {
    if (req.deptId.empty()) return;
    const auto& c = kSysDeptColumns;
    const std::vector<SysDept> enabled = store::orFail(kDeptsFailed, [&] {
        const auto& dao = sysDeptDao();
        // Since only enabled departments are loaded, a disabled one below the root is not reached,
        // and neither is what hangs under it.
        return dao.all(dao.query().whereEq(c.status, kDeptEnabled).fields({c.deptId, c.parentId}));
    });
    // Text that is not a number becomes 0. The root goes into the list without a look at its
    // status.
    const int64_t root = frame::parseInt64(req.deptId).value_or(0);
    req.deptIds.push_back(root);
    // Pre-order walk over the enabled departments; each is taken once, so parent links that loop end
    // the walk instead of repeating it.
    std::unordered_map<int64_t, std::vector<int64_t>> children;
    for (const SysDept& d : enabled) children[d.parentId].push_back(d.deptId);
    std::unordered_set<int64_t> seen{root};
    std::vector<int64_t> stack;
    auto pushChildren = [&](int64_t parent) {
        const auto found = children.find(parent);
        if (found == children.end()) return;
        // Pushed in reverse because the stack hands back the last one first. If 1 has children 2
        // and 3, and 2 has child 4, the list becomes 1, 2, 4, 3.
        for (auto it = found->second.rbegin(); it != found->second.rend(); ++it) stack.push_back(*it);
    };
    pushChildren(root);
    while (!stack.empty()) {
        const int64_t id = stack.back();
        stack.pop_back();
        // The root is in `seen` from the start, so a loop leading back to it does not add it
        // twice.
        if (!seen.insert(id).second) continue;
        req.deptIds.push_back(id);
        pushChildren(id);
    }
}

// Each filter that is filled in narrows the result further; the keyword alone is an either-or,
// matching the user name or the nickname. Empty filters are left out.
store::Page<SysUser> UserService::getUserList(const SysUserSearchReq& req) const {
    const auto& c = kSysUserColumns;
    store::Query q = sysUserDao().query();
    if (!req.keyWords.empty()) {
        const std::string pattern = store::likeContains(req.keyWords);
        q = q.whereOr({store::Cond::like(c.userName, pattern), store::Cond::like(c.userNickname, pattern)});
    }
    if (!req.deptIds.empty()) q = q.whereIn(c.deptId, req.deptIds);
    // Emptiness is tested on the text, so "0" does filter, for frozen accounts. Text that is not a
    // number counts as 0 too.
    if (!req.status.empty()) q = q.whereEq(c.userStatus, frame::parseInt64(req.status).value_or(0));
    if (!req.phonenumber.empty()) q = q.whereLike(c.mobile, store::likeContains(req.phonenumber));
    q = store::withTimeRange(q, store::kStampNames.created, req.page);
    // Hash and salt are not even read for the list. Ordering by id gives the pages a fixed
    // sequence.
    q = q.fieldsExcept({c.userPassword, c.userSalt}).orderAsc(c.id);
    return store::readPage<SysUser>(q, req.page, kListFailed, kListFailed);
}

// Reads the role list and the departments once for the whole page; only the role lookup runs per
// user. The result has one row per user, in the order given.
Json UserService::getUsersRoleDept(const std::vector<SysUser>& users) const {
    const std::vector<access::SysRole> allRoles = roles_.getRoleList();
    const std::vector<SysDept> depts = store::orFail(kDeptsFailed, [] { return sysDeptDao().all(); });
    // The map points into `depts`, which must therefore stay alive and unchanged until the loop
    // ends.
    std::unordered_map<int64_t, const SysDept*> deptById;
    for (const SysDept& d : depts) deptById.emplace(d.deptId, &d);
    Json out = Json::array();
    for (const SysUser& user : users) {
        Json row = publicUserJson(user);
        const auto dept = deptById.find(static_cast<int64_t>(user.deptId));
        row["dept"] = dept == deptById.end() ? Json(nullptr) : store::toJson(*dept->second);
        row["roleInfo"] = roleInfoJson(menus_.getAdminRole(user.id, allRoles));
        // Posts are not read here, to spare a query per user; getUserRoleDeptPost fills the member
        // in for a single account.
        row["post"] = nullptr;
        out.push_back(std::move(row));
    }
    return out;
}

Json UserService::getUserRoleDeptPost(const SysUser& user) const {
    Json rows = getUsersRoleDept({user});
    // One user went in, so exactly one row comes back and at(0) exists.
    Json row = std::move(rows.at(0));
    row["post"] = postJson(getPostsByUserId(user.id));
    return row;
}

// Replaces the account's whole role set: with lines for roles 2 and 3 and roleIds {"3", "5"}, it
// ends with 3 and 5. An empty list removes them all. Nothing lasts until the caller commits
// `lines`.
void UserService::writeRoles(access::PolicyTx& lines, uint64_t userId,
                             const std::vector<std::string>& roleIds) {
    const std::string user = std::to_string(userId);
    store::orFail(kGrantFailed, [&] {
        lines.removeGroupingsOf(user);
        for (const auto& role : roleIds) lines.addGrouping(user, role);
    });
}

void UserService::addUser(const AddUserReq& req) const {
    const auto& c = kSysUserColumns;
    const StoredPassword password = newPassword(req.password, kAddFailed);
    // Known before anything is written: without roles the store is not needed.
    access::PolicyStore* store = req.user.roleIds.empty() ? nullptr : &policyStore(kGrantFailed);
    store::Tx tx = store::orFail(kTxBeginFailed, [] { return store::Tx(); });
    // Both lookups use the transaction's connection and come before the insert, so that each clash
    // gets its own message instead of the general kAddFailed.
    if (store::orFail(kAddFailed, [&] { return holders(c.userName, req.userName).one(tx).has_value(); })) {
        throw apiError(kNameTaken);
    }
    if (store::orFail(kAddFailed, [&] { return holders(c.mobile, req.user.mobile).one(tx).has_value(); })) {
        throw apiError(kMobileTaken);
    }
    store::Data data = store::inputData<SysUser>(req.user);
    // These three are not among the fields of req.user that are copied above; the plain password
    // itself does not reach the row.
    data.set(c.userName, req.userName).set(c.userSalt, password.salt).set(c.userPassword, password.hash);
    // The new id is needed below as the key of the grouping lines and the post rows, hence the
    // insert comes first.
    const uint64_t id =
        store::orFail(kAddFailed, [&] { return sysUserDao().query().insert(tx, std::move(data)); });
    // The grouping lines are rows of the same transaction: a failure of any step leaves neither the
    // account nor any of its lines behind.
    std::optional<access::PolicyTx> lines;
    if (store != nullptr) {
        lines.emplace(*store, tx);
        writeRoles(*lines, id, idTexts(req.user.roleIds));
    }
    store::orFail(kPostsFailed, [&] { replacePosts(tx, id, req.user.postIds); });
    // With roles, the commit has to go through `lines`, which also covers tx; without them there
    // is no PolicyTx and tx commits itself.
    store::orFail(kAddFailed, [&] { lines ? lines->commit() : tx.commit(); });
}

void UserService::editUser(const EditUserReq& req, uint64_t callerId) const {
    const auto& c = kSysUserColumns;
    const auto id = static_cast<uint64_t>(req.userId);
    const bool freezes = req.user.userStatus == 0;
    // The guard applies only to an edit that sets status 0; the caller may still edit their own
    // account otherwise.
    if (freezes) refuseHeldAccounts({id}, callerId, kCannotFreezeSelf, kCannotFreezeSystemAdmin);
    const bool mobileTaken =
        store::orFail(kEditFailed, [&] { return holders(c.mobile, req.user.mobile, id).one().has_value(); });
    if (mobileTaken) throw apiError(kMobileTaken);
    // An unavailable store is only noted here and reported after the account was looked up, so an
    // absent account is answered with kUserMissing first.
    std::string storeError;
    access::PolicyStore* store = enforcer_.get(storeError);
    store::Tx tx = store::orFail(kTxBeginFailed, [] { return store::Tx(); });
    auto user = store::orFail(kUserMissing, [&] { return sysUserDao().findOne(tx, id); });
    if (!user) throw frame::ApiError::refusal(std::string(kUserMissing), "no user " + std::to_string(id));
    if (store == nullptr)
        throw frame::ApiError(std::string(kGrantFailed), "policy store unavailable: " + storeError);
    store::orFail(kEditFailed,
                  [&] { sysUserDao().byKey(id).update(tx, store::inputData<SysUser>(req.user)); });
    // Columns, grouping lines and posts change together or not at all.
    access::PolicyTx lines(*store, tx);
    writeRoles(lines, id, idTexts(req.user.roleIds));
    store::orFail(kPostsFailed, [&] { replacePosts(tx, id, req.user.postIds); });
    // Commits tx as well, which is why no tx.commit() follows. An exception before this point
    // leaves columns, roles and posts as they were.
    store::orFail(kEditFailed, [&] { lines.commit(); });
    // Placed after the commit, so a failed edit does not sign the user out.
    if (freezes) endSessions(id);
}

// Needs no old password, unlike the user's own change. The hash is made before the update, so a
// hashing failure leaves the old password in force.
void UserService::resetUserPwd(const SysUserResetPwdReq& req) const {
    const auto& c = kSysUserColumns;
    const StoredPassword password = newPassword(req.password, kResetFailed);
    store::Data data{{c.userSalt, password.salt}, {c.userPassword, password.hash}};
    store::orFail(kResetFailed, [&] { sysUserDao().byKey(req.id).update(std::move(data)); });
    // Whoever is signed in with the former password has to sign in again, with no session kept.
    endSessions(req.id);
}

void UserService::changeUserStatus(const SysUserStatusReq& req, uint64_t callerId) const {
    const auto& c = kSysUserColumns;
    const bool freezes = req.userStatus == 0;
    // Only freezing is guarded; setting any other status runs for the caller and for super
    // administrators too.
    if (freezes) refuseHeldAccounts({req.id}, callerId, kCannotFreezeSelf, kCannotFreezeSystemAdmin);
    store::orFail(kStatusFailed, [&] {
        sysUserDao().byKey(req.id).update({{c.userStatus, req.userStatus}});
    });
    if (freezes) endSessions(req.id);
}

void UserService::deleteUser(const std::vector<int64_t>& ids, uint64_t callerId) const {
    std::vector<uint64_t> accounts;
    for (int64_t id : ids) {
        // A negative id would turn into a huge number as uint64_t, so only positive ids go to the
        // guard and to the ending of sessions.
        if (id > 0) accounts.push_back(static_cast<uint64_t>(id));
    }
    refuseHeldAccounts(accounts, callerId, kCannotDeleteSelf, kCannotDeleteSystemAdmin);
    // Fetched before the transaction opens, so an unavailable store fails the call with nothing
    // removed.
    access::PolicyStore& store = policyStore(kDeleteFailed);
    // The accounts, their posts and their grouping lines go together or not at all.
    store::orFail(kDeleteFailed, [&] {
        // Opened inside orFail, so a transaction that cannot start is answered with kDeleteFailed,
        // not with kTxBeginFailed as in addUser.
        store::Tx tx;
        access::PolicyTx lines(store, tx);
        sysUserDao().query().whereIn(kSysUserColumns.id, ids).remove(tx);
        sysUserPostDao().query().whereIn(kSysUserPostColumns.userId, ids).remove(tx);
        // Lines are removed one user at a time, under the same text form of the id that writeRoles
        // uses.
        for (int64_t id : ids) lines.removeGroupingsOf(std::to_string(id));
        lines.commit();
    });
    for (uint64_t id : accounts) endSessions(id);
}

// An absent account is nullopt, not an error; an ApiError means the read failed. Without
// withPassword, the hash and salt are left out of the query and stay empty in the record.
std::optional<SysUser> UserService::getUserInfoById(uint64_t id, bool withPassword) const {
    const auto& c = kSysUserColumns;
    return store::orFail(kUserReadFailed, [&] {
        store::Query q = sysUserDao().byKey(id);
        if (!withPassword) q = q.fieldsExcept({c.userPassword, c.userSalt});
        return sysUserDao().findOne(q);
    });
}

// Gathers the form from five reads. An absent account does not stop it: userInfo becomes null and
// the choices are still returned.
Json UserService::getEditUser(uint64_t id) const {
    const std::optional<SysUser> user = getUserInfoById(id);
    std::vector<access::SysRole> allRoles;
    try {
        allRoles = roles_.getRoleList();
    } catch (const frame::ApiError& e) {
        // The form answers with its own message, while the original message and detail are joined
        // as the new detail for diagnosis.
        throw frame::ApiError(std::string(kRolesFailed), std::string(e.what()) + " " + e.detail());
    }
    std::vector<uint64_t> roleIds;
    try {
        roleIds = menus_.getAdminRoleIds(id);
    } catch (const frame::ApiError& e) {
        throw frame::ApiError(std::string(kRoleIdsFailed), e.what());
    }
    Json posts = store::toJson(getUsedPost());
    Json checkedPosts = Json(getUserPostIds(id));
    Json out = Json::object();
    out["roleList"] = store::toJson(allRoles);
    out["userInfo"] = user ? publicUserJson(*user) : Json(nullptr);
    out["checkedRoleIds"] = Json(roleIds);
    out["posts"] = std::move(posts);
    out["checkedPosts"] = std::move(checkedPosts);
    return out;
}

std::vector<SysPost> UserService::getUsedPost() const {
    const auto& c = kSysPostColumns;
    return store::orFail(kUsedPostsFailed, [&] {
        const auto& dao = sysPostDao();
        // Posts with equal postSort are ordered by id: of two with sort 1 and ids 8 and 3, post 3
        // comes first.
        return dao.all(dao.query().whereEq(c.status, kPostInUse).orderAsc(c.postSort).orderAsc(c.postId));
    });
}

std::vector<int64_t> UserService::getUserPostIds(uint64_t userId) const {
    return store::orFail(kUserPostsFailed, [&] { return postIdsOf(postRowsOf(userId).all()); });
}

std::vector<SysPost> UserService::getPostsByUserId(uint64_t userId) const {
    const std::vector<int64_t> ids = getUserPostIds(userId);
    // Skips the second query, and with it an empty whereIn list; postJson turns the empty result
    // into null.
    if (ids.empty()) return {};
    return store::orFail(kUserPostsFailed, [&] {
        const auto& dao = sysPostDao();
        return dao.all(dao.query().whereIn(kSysPostColumns.postId, ids).orderAsc(kSysPostColumns.postId));
    });
}

}  // namespace velmo::org
