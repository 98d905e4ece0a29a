// The own-profile writes against a real database: each fails with its own message and writes nothing
// when the account was deleted while its holder was still signed in, and succeeds for a live account
// even when it stores the values already there.

#include "org/user_profile_service.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "access/policy_store.hpp"
#include "access/role_service.hpp"
#include "cache/cache.hpp"
#include "crypto/crypto.hpp"
#include "support/api_failure.hpp"
#include "support/test_db.hpp"

namespace velmo::org {
namespace {

using velmo::test::failureOf;

constexpr uint64_t kUserId = 5;

class UserProfileServiceTest : public test::DbTest {
  protected:
    void SetUp() override {
        test::DbTest::SetUp();
        if (IsSkipped()) return;
        cache_ = std::make_unique<cache::TaggedCache>(std::make_unique<cache::MemoryCacheStore>());
        enforcer_ = std::make_unique<access::Enforcer>("config/rbac_model.conf", "config/rbac_policy.csv");
        roles_ = std::make_unique<access::RoleService>(*cache_, *enforcer_);
        profiles_ = std::make_unique<UserProfileService>(*roles_, *enforcer_);
        exec(
            "INSERT INTO sys_user (id, user_name, mobile, user_nickname, user_salt, user_password, avatar) "
            "VALUES (?, 'li', '13800000001', '李', 'salt000001', ?, 'old.png')",
            {kUserId, crypto::encryptPassword("old-pass", "salt000001")});
    }

    void exec(std::string_view sql, const std::vector<store::Value>& params = {}) {
        db().acquire()->exec(sql, params);
    }
    /// The stored account as one text, to see that a failed write left it alone.
    std::string stored() {
        auto rows = db().acquire()->query(
            "SELECT CONCAT_WS('/', user_nickname, mobile, avatar, user_salt, user_password) AS v FROM "
            "sys_user "
            "WHERE id = ?",
            {kUserId});
        return rows.empty() ? "<none>" : rows[0].getText("v").value_or("<null>");
    }

    std::unique_ptr<cache::TaggedCache> cache_;
    std::unique_ptr<access::Enforcer> enforcer_;
    std::unique_ptr<access::RoleService> roles_;
    std::unique_ptr<UserProfileService> profiles_;
};

TEST_F(UserProfileServiceTest, WritesOfADeletedAccountFailAndChangeNothing) {
    const struct {
        const char* name;
        std::function<void(const UserProfileService&)> write;
        const char* failure;
    } cases[] = {
        {"avatar", [](const UserProfileService& p) { p.setAvatar(kUserId, "new.png"); }, "设置头像失败"},
        {"profile edit",
         [](const UserProfileService& p) {
             p.profileEdit(ProfileUpReq{kUserId, "新", "13900000002", "a@b.cn", 1});
         },
         "修改用户信息失败"},
        {"password change",
         [](const UserProfileService& p) {
             p.profileUpdatePwd(ProfileUpdatePwdReq{kUserId, "old-pass", "new"});
         },
         "用户不存在"},
    };
    exec("UPDATE sys_user SET deleted_at = NOW() WHERE id = ?", {kUserId});
    const std::string before = stored();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf([&] { c.write(*profiles_); }), c.failure);
        EXPECT_EQ(stored(), before);
    }
}

TEST_F(UserProfileServiceTest, WritesOfALiveAccountSucceedAlsoWhenNothingChanges) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);  // the second round stores the same values again: no row changes
        EXPECT_EQ(failureOf([&] { profiles_->setAvatar(kUserId, "new.png"); }), "");
        EXPECT_EQ(failureOf([&] {
                      profiles_->profileEdit(ProfileUpReq{kUserId, "新", "13900000002", "a@b.cn", 1});
                  }),
                  "");
    }
    EXPECT_EQ(stored().substr(0, std::string("新/13900000002/new.png").size()), "新/13900000002/new.png");
}

}  // namespace
}  // namespace velmo::org
