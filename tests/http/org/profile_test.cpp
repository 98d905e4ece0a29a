// The signed-in user's own profile through the server: the reply with department, roles and posts,
// edits and password changes that leave updated_at alone, and the avatar upload.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "access/policy_store.hpp"
#include "cache/cache.hpp"
#include "cache/cache_keys.hpp"
#include "support/app_fixture.hpp"

namespace velmo::org {
namespace {

namespace fs = std::filesystem;
using test::kAdminPassword;
using test::kAdminUpdatedAt;

Json ok(Json data) { return {{"code", 0}, {"data", std::move(data)}, {"msg", "success"}}; }
Json fail(const std::string& msg) { return {{"code", -1}, {"data", nullptr}, {"msg", msg}}; }

// Each test works on the administrator's own row through the profile routes and reads the columns
// back from the database. Uploads land in a temporary directory that serves as the server root and
// is removed at the end.
class ProfileTest : public test::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        if (HasFatalFailure()) return;
        root_ = test::makeTempDir("velmo_avatar");
        test::AppOptions options;
        // Uploaded files are stored below this root, which lets the avatar test look for the file
        // on disk under the path the reply names.
        options.serverToml = "ServerRoot = \"" + root_.string() + "\"\n";
        options.extraToml =
            "[upload]\ntype = \"local\"\n"
            "[enforcer]\nmodelFile = \"config/rbac_model.conf\"\npolicyFile = \"config/rbac_policy.csv\"\n";
        startApp(options);
        token_ = signIn();
    }
    void TearDown() override {
        AppFixture::TearDown();
        std::error_code ec;
        // The path is empty when SetUp returned before making the directory. The error_code
        // overload keeps a failed removal from throwing out of the teardown.
        if (!root_.empty()) fs::remove_all(root_, ec);
    }

    std::string adminColumn(const std::string& column) {
        auto r = rows("SELECT CAST(" + column + " AS CHAR) AS v FROM sys_user WHERE id = 1");
        return r.empty() ? "<none>" : r[0].getText("v").value_or("<null>");
    }
    Json profile() { return call("GET", "/system/user/profile", token_); }

    fs::path root_;
    std::string token_;
};

TEST_F(ProfileTest, ProfileCarriesDepartmentRolesAndPostsWithoutSecrets) {
    // The seeded administrator without its role and posts, read before the policy store is built.
    exec("DELETE FROM casbin_rule WHERE ptype = 'g'");
    exec("DELETE FROM sys_user_post");
    Json bare = profile();
    ASSERT_EQ(bare["code"], 0) << bare.dump();
    const Json& user = bare["data"];
    EXPECT_EQ(user["id"], 1);
    EXPECT_EQ(user["userName"], "admin");
    // The secret fields are present in the reply but blank, so a client sees the same keys without
    // their contents.
    EXPECT_EQ(user["userPassword"], "");
    EXPECT_EQ(user["userSalt"], "");
    EXPECT_EQ(user["dept"]["deptId"], 100);
    EXPECT_EQ(user["dept"]["deptName"], "Velmo科技");
    EXPECT_EQ(user["roleInfo"], nullptr);
    EXPECT_EQ(user["post"], nullptr);
    std::vector<std::string> tail;
    for (const auto& [k, v] : user.items()) tail.push_back(k);
    // The iterator arithmetic below needs at least three keys, so a shorter reply has to stop the
    // test here.
    ASSERT_GE(tail.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(tail.end() - 3, tail.end()),
              (std::vector<std::string>{"dept", "roleInfo", "post"}));

    // The list order runs against the ids: role 8 has 1 and role 7 has 2, so role 8 must come
    // first. Role 9 would lead the list with 0 but is never given to the user, so it must not
    // appear.
    exec(
        "INSERT INTO sys_role (id, status, list_order, name) VALUES (7, 1, 2, '审计员'), (8, 1, 1, '编辑'), "
        "(9, 1, 0, '访客')");
    exec(
        "INSERT INTO sys_post (post_id, post_code, post_name, status) VALUES (13, 'dev', '开发', '1'), "
        "(14, 'ops', '运维', '1'), (15, 'qa', '测试', '1')");
    // The links are inserted with 15 before 13, yet the reply is expected to give 13 first. Post
    // 14 has no link and must stay out.
    exec("INSERT INTO sys_user_post (user_id, post_id) VALUES (1, 15), (1, 13)");
    // The role list was cached by the first read; rows written behind the application's back need the
    // drop a real change makes.
    app().get<cache::TaggedCache>().removeByTag(cache::kSysAuthTag);
    std::string error;
    // The grouping rules go straight into the running store, as user id and role id in text form,
    // so the next profile request finds the roles without a restart.
    access::PolicyStore* store = app().get<access::Enforcer>().get(error);
    ASSERT_NE(store, nullptr) << error;
    store->addGrouping("1", "7");
    store->addGrouping("1", "8");

    Json full = profile()["data"];
    EXPECT_EQ(full["roleInfo"], Json::parse(R"([{"roleId":8,"name":"编辑"},{"roleId":7,"name":"审计员"}])"))
        << "in role-list order";
    EXPECT_EQ(full["post"],
              Json::parse(R"([{"postId":13,"postName":"开发"},{"postId":15,"postName":"测试"}])"));
}

TEST_F(ProfileTest, EditChangesTheFieldsAndLeavesUpdatedAtAlone) {
    // The body also names another user and another id. Neither may have an effect: the row to
    // change comes from the token, and the user name is not an editable field.
    const Json edit = {{"userNickname", "新昵称"},      {"mobile", "13912345678"},
                       {"userEmail", "me@example.com"}, {"sex", 1},
                       {"userName", "hijack"},          {"id", 99}};
    EXPECT_EQ(call("PUT", "/system/user/edit", token_, edit), ok("修改成功"));
    EXPECT_EQ(adminColumn("user_nickname"), "新昵称");
    EXPECT_EQ(adminColumn("mobile"), "13912345678");
    EXPECT_EQ(adminColumn("user_email"), "me@example.com");
    EXPECT_EQ(adminColumn("sex"), "1");
    EXPECT_EQ(adminColumn("user_name"), "admin") << "no other column changes";
    EXPECT_EQ(adminColumn("updated_at"), kAdminUpdatedAt);

    // Each body satisfies the rules of the cases before it and fails at the next one: nickname,
    // mobile present, mobile format, then email format.
    const struct {
        Json body;
        std::string message;
    } refused[] = {
        {{{"mobile", "13912345678"}}, "用户昵称不能为空"},
        {{{"userNickname", "n"}}, "手机号不能为空"},
        {{{"userNickname", "n"}, {"mobile", "12345"}}, "手机号格式错误"},
        {{{"userNickname", "n"}, {"mobile", "13912345678"}, {"userEmail", "not-mail"}}, "邮箱格式错误"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.body.dump());
        EXPECT_EQ(call("PUT", "/system/user/edit", token_, c.body), fail(c.message));
    }

    addUser("other", "Other-2024", 1, 1);
    exec("UPDATE sys_user SET mobile = '13800000000' WHERE user_name = 'other'");
    // The number is well formed and belongs to the other account, so the refusal can only come
    // from the check for duplicates.
    EXPECT_EQ(call("PUT", "/system/user/edit", token_, {{"userNickname", "n"}, {"mobile", "13800000000"}}),
              fail("手机号已经存在"));
    EXPECT_EQ(adminColumn("mobile"), "13912345678");
    // The check for duplicates has to leave out the user's own row, or nobody could save a profile
    // without changing the mobile.
    EXPECT_EQ(call("PUT", "/system/user/edit", token_, {{"userNickname", "n"}, {"mobile", "13912345678"}}),
              ok("修改成功"))
        << "the own mobile is fine";
    EXPECT_EQ(adminColumn("updated_at"), kAdminUpdatedAt);
}

TEST_F(ProfileTest, PasswordChangeChecksTheOldOneAndDrawsANewSalt) {
    // The salt is read before any attempt, as the value that the refused changes must keep and the
    // accepted one must replace.
    const std::string salt = adminColumn("user_salt");
    EXPECT_EQ(call("PUT", "/system/user/updatePwd", token_, {{"newPassword", "x"}}), fail("旧密码不能为空"));
    EXPECT_EQ(call("PUT", "/system/user/updatePwd", token_, {{"oldPassword", kAdminPassword}}),
              fail("新密码不能为空"));
    EXPECT_EQ(call("PUT", "/system/user/updatePwd", token_, {{"oldPassword", "wrong"}, {"newPassword", "x"}}),
              fail("原始密码错误!"));
    EXPECT_EQ(adminColumn("user_salt"), salt) << "a refused change changes nothing";

    EXPECT_EQ(call("PUT", "/system/user/updatePwd", token_,
                   {{"oldPassword", kAdminPassword}, {"newPassword", "x"}}),
              ok("修改成功"));
    // A new salt means the stored hash is not simply recomputed with the old one. Its length stays
    // at ten characters.
    EXPECT_NE(adminColumn("user_salt"), salt);
    EXPECT_EQ(adminColumn("user_salt").size(), 10u);
    EXPECT_EQ(adminColumn("updated_at"), kAdminUpdatedAt);
    EXPECT_EQ(profile()["code"], 0) << "the token in use stays valid";

    // Only the new password signs in now.
    Json refused =
        client()
            .request("GET", "/system/login?username=admin&password=" + test::urlEncode(kAdminPassword) +
                                "&verifyCode=1")
            .json();
    EXPECT_EQ(refused["code"], -1) << refused.dump();
    EXPECT_FALSE(signIn("admin", "x").empty());
}

TEST_F(ProfileTest, AvatarIsStoredAsAnImageAndRecorded) {
    // The multipart body is written by hand. Each part starts with "--" and the boundary, a blank
    // line ends the part's headers, and the closing boundary has "--" on both sides. Lines end in
    // CRLF, as the format demands.
    auto send = [&](const std::string& field, const std::string& name) {
        std::string body = "--b\r\nContent-Disposition: form-data; name=\"" + field + "\"; filename=\"" +
                           name + "\"\r\nContent-Type: image/png\r\n\r\npng-bytes\r\n--b--\r\n";
        return client()
            .request(
                "POST", "/system/user/avatar", body,
                {{"Authorization", "Bearer " + token_}, {"Content-Type", "multipart/form-data; boundary=b"}})
            .json();
    };
    // A file under another field name counts as no upload at all.
    EXPECT_EQ(send("file", "me.png"), fail("上传失败，未上传任何文件"));
    // rfind with position 0 can match only at the start, so this tests for a prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(send("avatarfile", "me.exe")["msg"].get<std::string>().rfind("上传失败，上传文件类型错误", 0),
              0u);
    EXPECT_EQ(adminColumn("avatar"), "");

    Json done = send("avatarfile", "me.png");
    ASSERT_EQ(done["code"], 0) << done.dump();
    // The reply, the file below the server root, the avatar column and the next profile must all
    // agree on this one relative path.
    const std::string url = done["data"]["fileInfo"]["fileUrl"];
    EXPECT_EQ(url.rfind("pub_upload/", 0), 0u);
    EXPECT_TRUE(fs::is_regular_file(root_ / url));
    EXPECT_EQ(adminColumn("avatar"), url);
    EXPECT_EQ(adminColumn("updated_at"), kAdminUpdatedAt);
    EXPECT_EQ(profile()["data"]["avatar"], url);
}

}  // namespace
}  // namespace velmo::org
