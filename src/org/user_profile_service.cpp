/*
 * Reads and changes one account, named by the user id passed in. Reading joins the user row with
 * its department, its roles and its posts into one JSON object; the roles come from the policy
 * store's grouping lines, matched against the role list. The writes are unscoped updates, so each
 * states the live-row condition itself. The avatar and field updates then hand their count of
 * changed rows to requireLive, while the password change loads the live user first.
 */
#include "org/user_profile_service.hpp"

#include <set>

#include "access/policy_store.hpp"
#include "access/role_service.hpp"
#include "crypto/crypto.hpp"
#include "frame/api_error.hpp"
#include "org/dept_dao.hpp"
#include "org/post.hpp"
#include "org/user_dao.hpp"
#include "org/user_post_dao.hpp"
#include "store/service_error.hpp"

namespace velmo::org {

namespace {

constexpr std::string_view kUserReadFailed = "获取用户数据失败";
constexpr std::string_view kNoUser = "用户不存在";

// Separates two failures: an unreadable table gives kUserReadFailed, while a read that finds no
// row gives kNoUser.
SysUser liveUser(uint64_t userId) {
    auto user = store::orFail(kUserReadFailed, [&] { return sysUserDao().findOne(userId); });
    if (!user)
        throw frame::ApiError::refusal(std::string(kNoUser), "user " + std::to_string(userId) + " is gone");
    return *user;
}

/// After an update of the live user `userId` that changed `changed` rows: none changed means the user
/// is gone, or the values were already stored (which changes no row either); a gone user fails the
/// operation with `failure`.
void requireLive(uint64_t changed, uint64_t userId, std::string_view failure) {
    if (changed != 0) return;
    // Saving a nickname that is already stored gives 0 changed rows; this read then finds the user
    // and the call succeeds.
    auto user = store::orFail(failure, [&] { return sysUserDao().findOne(userId); });
    if (!user)
        throw frame::ApiError::refusal(std::string(failure), "user " + std::to_string(userId) + " is gone");
}

}  // namespace

Json UserProfileService::profile(uint64_t userId) const {
    SysUser user = liveUser(userId);
    Json out = store::toJson(user);
    // The row is read with its hash and salt, so both are blanked before the object can leave this
    // method.
    out["userPassword"] = "";
    out["userSalt"] = "";

    auto dept = store::orFail("获取部门数据失败", [&] { return sysDeptDao().findOne(user.deptId); });
    out["dept"] = dept ? store::toJson(*dept) : Json(nullptr);

    std::string enforcerError;
    access::PolicyStore* policies = enforcer_.get(enforcerError);
    if (policies == nullptr) throw frame::ApiError("获取用户角色数据失败", enforcerError);
    // Grouping lines hold ids as text, user first and role second: for user 7 the line {"7", "3"}
    // yields "3". The set drops repeated roles, and shorter lines are skipped.
    std::set<std::string> roleIds;
    for (const auto& line : policies->groupingsOf(std::to_string(userId))) {
        if (line.size() >= 2) roleIds.insert(line[1]);
    }
    Json roleInfo = Json::array();
    // Walking the role list rather than the ids supplies the names and keeps the list's order; an
    // id that is missing from the list adds nothing.
    for (const auto& role : roles_.getRoleList()) {
        if (roleIds.count(std::to_string(role.id)) != 0)
            roleInfo.push_back({{"roleId", role.id}, {"name", role.name}});
    }
    out["roleInfo"] = roleInfo.empty() ? Json(nullptr) : std::move(roleInfo);

    Json posts = store::orFail("获取用户岗位信息失败", [&] {
        const auto& pc = kSysPostColumns;
        std::vector<int64_t> postIds;
        for (const auto& row : sysUserPostDao().query().whereEq(kSysUserPostColumns.userId, userId).all()) {
            postIds.push_back(row.getI64(kSysUserPostColumns.postId).value_or(0));
        }
        Json list = Json::array();
        // Ends here for a user without posts, so whereIn is not given an empty list; the empty
        // array becomes null below.
        if (postIds.empty()) return list;
        for (const auto& post :
             sysPostDao().all(sysPostDao().query().whereIn(pc.postId, postIds).orderAsc(pc.postId))) {
            list.push_back({{"postId", post.postId}, {"postName", post.postName}});
        }
        return list;
    });
    out["post"] = posts.empty() ? Json(nullptr) : std::move(posts);
    return out;
}

void UserProfileService::setAvatar(uint64_t userId, const std::string& avatar) const {
    constexpr std::string_view kFailed = "设置头像失败";
    const uint64_t changed = store::orFail(kFailed, [&] {
        // Being unscoped keeps updated_at unchanged, and the whereNull condition keeps a deleted
        // account from being written.
        return sysUserDao()
            .unscoped()
            .query()
            .whereEq(kSysUserColumns.id, userId)
            .whereNull(store::kStampNames.deleted)
            .update(store::Data{{kSysUserColumns.avatar, avatar}});
    });
    requireLive(changed, userId, kFailed);
}

void UserProfileService::profileEdit(const ProfileUpReq& req) const {
    constexpr std::string_view kFailed = "修改用户信息失败";
    const auto& c = kSysUserColumns;
    // The unique key on mobile: another live account holds the number.
    const uint64_t changed = store::orFail(kFailed, "手机号已经存在", [&] {
        return sysUserDao()
            .unscoped()
            .query()
            .whereEq(c.id, req.userId)
            .whereNull(store::kStampNames.deleted)
            .update(store::Data{{c.userNickname, req.userNickname},
                                {c.mobile, req.mobile},
                                {c.userEmail, req.userEmail},
                                {c.sex, req.sex}});
    });
    requireLive(changed, req.userId, kFailed);
}

void UserProfileService::profileUpdatePwd(const ProfileUpdatePwdReq& req,
                                          const frame::Request* current) const {
    const auto& c = kSysUserColumns;
    SysUser user = liveUser(req.userId);
    // The old password is checked against the stored hash and salt before a new hash is made, so a
    // wrong one changes nothing.
    if (!accounts_.passwords.verify(req.oldPassword, user.userPassword, user.userSalt)) {
        throw frame::ApiError("原始密码错误!");
    }
    StoredPassword password;
    try {
        // Salt and hash come as a pair and are written in one update, because verify needs both to
        // match.
        password = accounts_.passwords.make(req.newPassword);
    } catch (const std::runtime_error& e) {
        throw frame::ApiError("修改密码失败", e.what());
    }
    store::orFail("修改密码失败", [&] {
        sysUserDao()
            .unscoped()
            .query()
            .whereEq(c.id, req.userId)
            .whereNull(store::kStampNames.deleted)
            .update(store::Data{{c.userSalt, password.salt}, {c.userPassword, password.hash}});
    });
    // Comes after the update, so a failed write leaves the sessions alone. The hook is optional
    // and may be empty.
    if (accounts_.endSessions) accounts_.endSessions(req.userId, current);
}

}  // namespace velmo::org
