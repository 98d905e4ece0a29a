// Passwords stored as argon2id (system.passwordHash = "argon2id"): a sign-in with a salted hash that
// succeeds rewrites it in place, new and reset passwords are stored as argon2id, both forms sign in.

#include <gtest/gtest.h>

#include <string>

#include "org/passwords.hpp"
#include "support/app_fixture.hpp"

namespace velmo::auth {
namespace {

class PasswordFormTest : public test::AppFixture {
  protected:
    void start(const char* form) {
        test::AppOptions o;
        o.systemToml = std::string("passwordHash = \"") + form + "\"\n";
        startApp(o);
    }
    std::string storedHash(std::string_view user) {
        return rows("SELECT user_password FROM sys_user WHERE user_name = ?", {std::string(user)})
            .at(0)
            .getText("user_password")
            .value_or("");
    }
    std::string updatedAt(std::string_view user) {
        return rows("SELECT CAST(updated_at AS CHAR) AS t FROM sys_user WHERE user_name = ?",
                    {std::string(user)})
            .at(0)
            .getText("t")
            .value_or("");
    }
};

TEST_F(PasswordFormTest, ASuccessfulSignInUpgradesASaltedHashInPlace) {
    start("argon2id");
    const std::string salted = storedHash("admin");
    ASSERT_EQ(salted.size(), 32u);
    const std::string edited = updatedAt("admin");

    // A failed sign-in changes nothing.
    EXPECT_EQ(call("GET", "/system/login?username=admin&password=wrong_pass1&verifyCode=1", "")["code"], -1);
    EXPECT_EQ(storedHash("admin"), salted);

    ASSERT_FALSE(signIn().empty());
    const std::string upgraded = storedHash("admin");
    EXPECT_TRUE(upgraded.starts_with("$argon2id$")) << upgraded;
    EXPECT_EQ(updatedAt("admin"), edited);  // a new form of the same password is no edit of the account
    // The upgraded hash signs in, and is not rewritten again.
    ASSERT_FALSE(signIn().empty());
    EXPECT_EQ(storedHash("admin"), upgraded);
}

TEST_F(PasswordFormTest, PasswordsSetUnderArgon2idAreStoredAsArgon2idAndSignIn) {
    start("argon2id");
    const std::string admin = signIn();
    const uint64_t id = addRoleOneUser("clerk", "Clerk_pass1");
    ASSERT_EQ(call("PUT", "/system/auth/resetUserPwd", admin,
                   Json{{"userId", id}, {"password", "Reset_pass2"}})["code"],
              0);
    EXPECT_TRUE(storedHash("clerk").starts_with("$argon2id$"));
    const std::string clerk = signIn("clerk", "Reset_pass2");
    ASSERT_FALSE(clerk.empty());
    ASSERT_EQ(call("PUT", "/system/user/updatePwd", clerk,
                   Json{{"oldPassword", "Reset_pass2"}, {"newPassword", "Own_pass3"}})["code"],
              0);
    EXPECT_TRUE(storedHash("clerk").starts_with("$argon2id$"));
    EXPECT_FALSE(signIn("clerk", "Own_pass3").empty());
}

TEST_F(PasswordFormTest, TheSaltedSettingSignsInWithArgon2idHashesAndKeepsThem) {
    start("salted");
    const std::string admin = signIn();
    const uint64_t id = addRoleOneUser("clerk", "Clerk_pass1");
    // As a server with the argon2id setting left it.
    const org::StoredPassword stored = org::PasswordHasher(org::PasswordForm::Argon2id).make("Clerk_pass1");
    exec("UPDATE sys_user SET user_password = ?, user_salt = ? WHERE id = ?", {stored.hash, stored.salt, id});
    ASSERT_FALSE(signIn("clerk", "Clerk_pass1").empty());
    EXPECT_EQ(storedHash("clerk"), stored.hash);
    EXPECT_EQ(call("GET", "/system/login?username=clerk&password=Clerk_pass2&verifyCode=1", "")["msg"],
              "账号密码错误");
    const std::string argon = storedHash("clerk");
    ASSERT_EQ(call("PUT", "/system/auth/resetUserPwd", admin,
                   Json{{"userId", id}, {"password", "Reset_pass2"}})["code"],
              0);
    EXPECT_EQ(storedHash("clerk").size(), 32u);
    EXPECT_NE(storedHash("clerk"), argon);
    EXPECT_FALSE(signIn("clerk", "Reset_pass2").empty());
}

}  // namespace
}  // namespace velmo::auth
