// Every operation of the OpenAPI description, called on a small fixture as a console would call it: each
// success reply must match the schema the description declares for it, and no operation is left out.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "support/app_fixture.hpp"
#include "support/schema_check.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using test::urlEncode;

// Stands in the Content-Type header, before each part and in the closing line. All three must
// agree, and the text must not occur inside the data sent.
constexpr const char* kBoundary = "velmo-description-boundary";
// The smallest PNG: a 1x1 image.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "IHDR";

// Builds one file part, from its opening delimiter to the line break after the data. The closing
// delimiter is left to expectUpload, so several parts can simply be joined with +.
std::string filePart(const std::string& field, const std::string& name, const std::string& type,
                     const std::string& data) {
    return std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + field +
           "\"; filename=\"" + name + "\"\r\nContent-Type: " + type + "\r\n\r\n" + data + "\r\n";
}

// The same for a plain form field: no filename and no content type. It can be joined to file
// parts.
std::string textPart(const std::string& field, const std::string& value) {
    return std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + field +
           "\"\r\n\r\n" + value + "\r\n";
}

// Holds what the calls of the one long test share: the running app, its description in doc_, the
// session's token_ and the set covered_. expectDescribed and expectUpload note the operation in
// covered_, send the request with token_ and pass the reply to checkReply, which looks up the
// declared schema in doc_. The test ends by comparing covered_ with doc_.
class ApiDescriptionReplies : public test::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Without this a skipped base setup would go on to run SQL and start the app.
        if (IsSkipped()) return;
        root_ = test::makeTempDir("velmo_docroot");
        // These two settings name the file types the uploads below use, a.png and a.txt. They are
        // written before startApp, so the app finds them from its start.
        exec("UPDATE sys_config SET config_value = 'png' WHERE config_key = 'sys.uploadFile.imageType'");
        exec("UPDATE sys_config SET config_value = 'txt' WHERE config_key = 'sys.uploadFile.fileType'");
        test::AppOptions options;
        // Points the server root at the temporary directory, so that uploaded files land there and
        // go away with it in TearDown.
        options.serverToml = "ServerRoot = \"" + root_.string() + "\"\n";
        options.extraToml =
            "[upload]\ntype = \"local\"\n"
            "[gen]\npackageName = \"velmo/app/system\"\nmoduleName = \"system\"\nauthor = \"velmo\"\n"
            "templatePath = \"templates/gen\"\nfrontDir = \"/nonexistent/velmo-ui\"\n";
        startApp(options);
        // The description comes from the running server, not from a file in the source tree, so
        // the replies are held against what this server declares. If it has no paths object, the
        // assertion below fails and the test body does not run.
        doc_ = client().request("GET", "/swagger/openapi.json").json();
        ASSERT_TRUE(doc_["paths"].is_object());
    }
    void TearDown() override {
        AppFixture::TearDown();
        std::error_code ec;
        // root_ stays empty when SetUp was skipped. The removal comes after the base TearDown and
        // reports its errors through ec instead of throwing.
        if (!root_.empty()) fs::remove_all(root_, ec);
    }

    /// Sends one request and checks that it succeeds and that its reply matches the declared schema.
    Json expectDescribed(const std::string& method, const std::string& target, const Json& body = nullptr,
                         const std::string& docMethod = "") {
        // Paths in the description carry no query: "/system/auth/deptGet?id=7" is looked up as
        // "/system/auth/deptGet". A target without "?" stays whole, as find then returns npos.
        const std::string path = target.substr(0, target.find('?'));
        // The description's method keys are lower case. docMethod is for an operation described
        // under another method than the one sent: the sign-in goes out as GET and is looked up
        // under "post".
        const std::string key = docMethod.empty() ? lower(method) : docMethod;
        // Noted before the request is sent, so a failing call is reported once for its reply and
        // not again as "not exercised" at the end.
        covered_.insert(key + " " + path);
        SCOPED_TRACE(method + " " + target);
        Json reply = call(method, target, token_, body);
        return checkReply(key, path, reply);
    }

    // Takes parts already built by filePart and textPart and adds the closing delimiter, the
    // boundary with "--" on both sides. Otherwise it works as expectDescribed does, with the
    // method fixed to POST.
    Json expectUpload(const std::string& path, const std::string& form) {
        covered_.insert("post " + path);
        SCOPED_TRACE("POST " + path);
        test::HeaderList headers = {
            {"Authorization", "Bearer " + token_},
            {"Content-Type", std::string("multipart/form-data; boundary=") + kBoundary}};
        Json reply = client().request("POST", path, form + "--" + kBoundary + "--\r\n", headers).json();
        return checkReply("post", path, reply);
    }

    // Reports through failures that do not stop the test and returns the reply in each case, so
    // that one bad operation does not hide the ones after it and callers can still read ids or
    // tokens from the reply.
    Json checkReply(const std::string& method, const std::string& path, const Json& reply) {
        // contains has to come first: doc_ is not const, so indexing it with an unknown path or
        // method would add an empty entry, which the closing loop over doc_ would then take for a
        // described operation.
        if (!doc_["paths"].contains(path) || !doc_["paths"][path].contains(method)) {
            ADD_FAILURE() << "not described: " << method << " " << path;
            return reply;
        }
        const Json& op = doc_["paths"][path][method];
        // op is const, so nothing is added on the way down: an operation needs a 200 response with
        // a JSON schema for this line to work.
        const Json& schema = op["responses"]["200"]["content"]["application/json"]["schema"];
        // A schema with oneOf is the common envelope, and its first alternative must be the
        // success form, as that is the one checked below. A schema without oneOf is accepted only
        // if the text of its 200 response contains "自己"; the whole reply is then checked against
        // the schema itself.
        const bool envelope = schema.contains("oneOf");
        EXPECT_TRUE(envelope || op["responses"]["200"]["description"].get<std::string>().find("自己") !=
                                    std::string::npos)
            << "the reply of " << path << " is not described";
        // The default of -1 makes a reply without a code fail too. Replies outside the envelope
        // are not asked for a code.
        if (envelope) EXPECT_EQ(reply.value("code", -1), 0) << reply.dump().substr(0, 400);
        // Each violation becomes a failure of its own, so one run shows all the mismatches of a
        // reply.
        for (const auto& v : test::schemaViolations(reply, envelope ? schema["oneOf"][0] : schema, doc_)) {
            ADD_FAILURE() << v << "\n  reply: " << reply.dump().substr(0, 600);
        }
        return reply;
    }

    // Reads the first column of the first row whatever its name, so each query can select its own
    // key column. With no row it records a failure and returns 0, and the test goes on with that
    // id; a NULL gives 0 without a failure.
    uint64_t id(const std::string& sql, const std::vector<store::Value>& params = {}) {
        auto r = rows(sql, params);
        if (r.empty()) {
            ADD_FAILURE() << "no row for " << sql;
            return 0;
        }
        return r[0].getU64(r[0].name(0)).value_or(0);
    }

    static std::string lower(std::string s) {
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF, which a plain char may hold.
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }

    fs::path root_;
    Json doc_;
    // Empty until the first sign-in. Both senders read it at each call, so a new sign-in takes
    // effect by assigning here.
    std::string token_;
    // Operations called so far, as method and path, for example "get /system/auth/deptList". The
    // closing loop builds its keys in the same form.
    std::set<std::string> covered_;
};

// One test in a fixed order, because later calls use what earlier ones made: the department and
// post go into the user, the menu into the role. Ids are read back from the tables by the names
// given on creation, so those names must be unique there.
TEST_F(ApiDescriptionReplies, EverySuccessReplyMatchesItsDeclaredData) {
    using std::to_string;
    // This call goes straight to checkReply, which does not fill covered_, so the key is entered
    // by hand. Without it the closing loop would report the captcha as not exercised.
    covered_.insert("get /captcha/get");
    checkReply("get", "/captcha/get", call("GET", "/captcha/get", ""));
    const std::string login =
        std::string("?username=admin&password=") + test::kAdminPassword + "&verifyCode=1";
    // Each later call needs this token. A reply without one yields an empty string, and the
    // assertion below then stops the test instead of letting all the other calls fail.
    token_ = expectDescribed("GET", "/system/login" + login, nullptr, "post")["data"].value("token", "");
    ASSERT_FALSE(token_.empty());

    // Settings: dictionaries, parameters, site settings.
    const std::string dict = "/system/config/dict/";
    expectDescribed("GET", dict + "type/list");
    expectDescribed("POST", dict + "type/add",
                    {{"dictName", "接口检查"}, {"dictType", "api_check"}, {"status", 1}});
    const auto dictId = id("SELECT dict_id FROM sys_dict_type WHERE dict_type = 'api_check'");
    expectDescribed("GET", dict + "type/one?dictId=" + to_string(dictId));
    expectDescribed("PUT", dict + "type/edit",
                    {{"dictId", dictId}, {"dictName", "接口检查"}, {"dictType", "api_check"}, {"status", 1}});
    expectDescribed("GET", dict + "type/optionSelect");
    expectDescribed("POST", dict + "data/add",
                    {{"dictLabel", "是"},
                     {"dictValue", "Y"},
                     {"dictType", "api_check"},
                     {"isDefault", 1},
                     {"status", 1}});
    const auto dictCode = id("SELECT dict_code FROM sys_dict_data WHERE dict_type = 'api_check'");
    expectDescribed("GET", dict + "data/GetDictData?dictType=api_check");
    // An unknown dictionary must also give a success reply that fits the schema, here and in
    // data/list below: this covers the form the data takes when there is nothing to return.
    expectDescribed("GET", dict + "data/GetDictData?dictType=no_such_dictionary");
    expectDescribed("GET", dict + "data/list?dictType=api_check");
    expectDescribed("GET", dict + "data/list?dictType=no_such_dictionary");
    expectDescribed("GET", dict + "data/one?dictCode=" + to_string(dictCode));
    expectDescribed("PUT", dict + "data/edit",
                    {{"dictCode", dictCode},
                     {"dictLabel", "是"},
                     {"dictValue", "Y"},
                     {"dictType", "api_check"},
                     {"isDefault", 1},
                     {"status", 1}});
    // The entry goes before the type it belongs to, while its type still exists.
    expectDescribed("DELETE", dict + "data/delete?ids=" + to_string(dictCode));
    expectDescribed("DELETE", dict + "type/delete?dictIds=" + to_string(dictId));

    const std::string config = "/system/config/sysConfig/";
    expectDescribed(
        "POST", config + "add",
        {{"configName", "检查"}, {"configKey", "api.check"}, {"configValue", "1"}, {"configType", 0}});
    const auto configId = id("SELECT config_id FROM sys_config WHERE config_key = 'api.check'");
    expectDescribed("GET", config + "list");
    expectDescribed("GET", config + "one?id=" + to_string(configId));
    expectDescribed("PUT", config + "edit",
                    {{"configId", configId},
                     {"configName", "检查"},
                     {"configKey", "api.check"},
                     {"configValue", "2"},
                     {"configType", 0}});
    expectDescribed("DELETE", config + "delete?ids=" + to_string(configId));
    expectDescribed("GET", "/system/config/sysWebSet");
    // webContent is a string that holds JSON text, not a nested object, hence the escaped quotes.
    expectDescribed("POST", "/system/config/sysWebSet/update",
                    {{"webId", 1}, {"webContent", "{\"name\":\"x\"}"}});

    // Organisation: departments, posts, users, the profile.
    const std::string auth = "/system/auth/";
    expectDescribed("POST", auth + "deptAdd",
                    {{"parentId", 1},
                     {"deptName", "接口部"},
                     {"orderNum", 1},
                     {"leader", "甲"},
                     {"phone", "13800138000"},
                     {"email", "a@example.com"},
                     {"status", "1"}});
    // Kept until the end: the user and the role's data scope below both refer to this department.
    const auto deptId = id("SELECT dept_id FROM sys_dept WHERE dept_name = '接口部'");
    expectDescribed("GET", auth + "deptList");
    expectDescribed("GET", auth + "deptGet?id=" + to_string(deptId));
    expectDescribed("PUT", auth + "deptEdit",
                    {{"id", deptId},
                     {"parentId", 1},
                     {"deptName", "接口部"},
                     {"orderNum", 2},
                     {"leader", "甲"},
                     {"phone", "13800138000"},
                     {"email", "a@example.com"},
                     {"status", "1"}});
    expectDescribed("GET", auth + "deptTreeSelect");
    expectDescribed("GET", auth + "roleDeptTreeSelect?roleId=1");

    expectDescribed("POST", auth + "postAdd",
                    {{"postCode", "api"}, {"postName", "接口岗"}, {"postSort", 1}, {"status", "1"}});
    const auto postId = id("SELECT post_id FROM sys_post WHERE post_code = 'api'");
    expectDescribed("GET", auth + "postList");
    expectDescribed("GET", auth + "postGet?id=" + to_string(postId));
    expectDescribed(
        "PUT", auth + "postEdit",
        {{"postId", postId}, {"postCode", "api"}, {"postName", "接口岗"}, {"postSort", 2}, {"status", "1"}});

    // Comes after the department and the post because it needs both ids. The braces around a
    // single id make a one-element array, so roleIds is sent as [1].
    expectDescribed("POST", auth + "addUser",
                    {{"deptId", deptId},
                     {"nickName", "检查"},
                     {"phonenumber", "13900139000"},
                     {"userName", "apicheck"},
                     {"password", "Velmo2024"},
                     {"roleIds", {1}},
                     {"postIds", {postId}},
                     {"status", 1}});
    const auto userId = id("SELECT id FROM sys_user WHERE user_name = 'apicheck'");
    expectDescribed("GET", auth + "userList");
    expectDescribed("GET", auth + "userGet");
    expectDescribed("GET", auth + "getEditUser?id=" + to_string(userId));
    expectDescribed("PUT", auth + "editUser",
                    {{"userId", userId},
                     {"deptId", deptId},
                     {"nickName", "检查"},
                     {"phonenumber", "13900139000"},
                     {"roleIds", {1}},
                     {"postIds", {postId}},
                     {"status", 1}});
    // Aimed at the new user, not at admin, whose password the sign-ins further down still use.
    expectDescribed("PUT", auth + "resetUserPwd", {{"userId", userId}, {"password", "Velmo2025"}});
    expectDescribed("PUT", auth + "changeUserStatus", {{"userId", userId}, {"status", 1}});

    expectDescribed("GET", "/system/user/getInfo");
    expectDescribed("GET", "/system/user/getRouters");
    expectDescribed("GET", "/system/user/profile");
    // Edits the signed-in account, so the mobile must differ from the 13900139000 of the new user:
    // a number held by another account is refused.
    expectDescribed("PUT", "/system/user/edit", {{"userNickname", "管理员"}, {"mobile", "13700137000"}});

    // Menu rules and roles.
    expectDescribed("GET", auth + "menuList");
    // The search word is not ASCII and has to be percent-encoded to stand in a request target.
    expectDescribed("GET", auth + "menuList?menuName=" + urlEncode("用户"));
    expectDescribed("GET", auth + "getMenus");
    expectDescribed("POST", auth + "addMenu",
                    {{"menuType", 1},
                     {"parentId", 0},
                     {"name", "api/check"},
                     {"menuName", "接口检查"},
                     {"path", "check"},
                     {"component", "check/index"},
                     {"status", 1}});
    const auto menuId = id("SELECT id FROM sys_auth_rule WHERE name = 'api/check'");
    expectDescribed("GET", auth + "modelOptions?module=api");
    expectDescribed("GET", auth + "menu?menuId=" + to_string(menuId));
    expectDescribed("PUT", auth + "editMenu",
                    {{"menuId", menuId},
                     {"menuType", 1},
                     {"parentId", 0},
                     {"name", "api/check"},
                     {"menuName", "接口检查"},
                     {"path", "check"},
                     {"component", "check/index"},
                     {"status", 1}});
    expectDescribed("GET", auth + "roleList");
    // GET and POST on addRole share a path but are two operations, "get ..." and "post ..." in
    // covered_, so each needs its own call. The same goes for editRole with GET and PUT.
    expectDescribed("GET", auth + "addRole");
    expectDescribed("POST", auth + "addRole",
                    {{"roleName", "接口角色"}, {"status", 1}, {"menuIds", {menuId}}});
    const auto roleId = id("SELECT id FROM sys_role WHERE name = '接口角色'");
    expectDescribed("GET", auth + "editRole?roleId=" + to_string(roleId));
    expectDescribed("PUT", auth + "editRole",
                    {{"roleId", roleId}, {"roleName", "接口角色"}, {"status", 1}, {"menuIds", {menuId}}});
    expectDescribed("PUT", auth + "statusSetRole", {{"roleId", roleId}, {"status", 1}});
    // Runs while both the role and the department exist; each is removed only in the last block.
    expectDescribed("PUT", auth + "roleDataScope",
                    {{"roleId", roleId}, {"dataScope", 2}, {"deptIds", {deptId}}});

    // Uploads (local store below a temporary root).
    const std::string png = filePart("file", "a.png", "image/png", kPng);
    expectUpload("/system/upload/upImg", png);
    // The calls for several files repeat the field name "file[]", while those for one file use
    // "file". The two parts here have the same bytes and differ in name.
    expectUpload("/system/upload/upImgs", filePart("file[]", "a.png", "image/png", kPng) +
                                              filePart("file[]", "b.png", "image/png", kPng));
    expectUpload("/system/upload/upFile", filePart("file", "a.txt", "text/plain", "hello"));
    expectUpload("/system/upload/upFiles", filePart("file[]", "a.txt", "text/plain", "hello"));
    // This operation takes its file under "upload" and a text field "type" beside it, so the form
    // mixes both kinds of part.
    expectUpload("/system/upload/ckEditorUp",
                 filePart("upload", "a.png", "image/png", kPng) + textPart("type", "images"));
    expectUpload("/system/user/avatar", filePart("avatarfile", "me.png", "image/png", kPng));

    // Jobs, the monitor and both logs.
    const std::string job = "/system/monitor/job/";
    expectDescribed(
        "POST", job + "add",
        {{"jobName", "检查"}, {"invokeTarget", "test1"}, {"cronExpression", "0 0 1 * * *"}, {"status", 1}});
    const auto jobId = id("SELECT job_id FROM sys_job WHERE job_name = '检查'");
    expectDescribed("GET", job + "list");
    expectDescribed("GET", job + "get?id=" + to_string(jobId));
    // The id is sent as "job_id" here, unlike the camel case of its neighbours.
    expectDescribed("PUT", job + "edit",
                    {{"job_id", jobId},
                     {"jobName", "检查"},
                     {"invokeTarget", "test1"},
                     {"cronExpression", "0 0 2 * * *"},
                     {"status", 1}});
    expectDescribed("PUT", job + "start", {{"id", jobId}});
    expectDescribed("PUT", job + "stop", {{"id", jobId}});
    expectDescribed("PUT", job + "run", {{"id", jobId}});
    // The job is deleted only after start, stop and run have been called on it.
    expectDescribed("DELETE", job + "delete?ids=" + to_string(jobId));
    expectDescribed("GET", "/system/monitor/server/info");
    expectDescribed("GET", "/system/monitor/online/list");
    // Log rows are written by workers behind the requests. Waiting here makes sure that rows of
    // the earlier calls are in the tables; without one, id would record a failure and the deletes
    // would be sent with 0.
    waitForWorkers();
    expectDescribed("GET", "/system/monitor/loginLog/list");
    const auto loginLogId = id("SELECT info_id FROM sys_login_log LIMIT 1");
    // The single delete comes before clear, as it needs a row that is still there.
    expectDescribed("DELETE", "/system/monitor/loginLog/delete?ids=" + to_string(loginLogId));
    expectDescribed("DELETE", "/system/monitor/loginLog/clear");
    expectDescribed("GET", "/system/monitor/operLog/list");
    // Read before the operation log is cleared, and used for the detail call before the row is
    // deleted.
    const auto operId = id("SELECT oper_id FROM sys_oper_log LIMIT 1");
    expectDescribed("GET", "/system/monitor/operLog/detail?id=" + to_string(operId));
    expectDescribed("DELETE", "/system/monitor/operLog/delete?ids=" + to_string(operId));
    expectDescribed("DELETE", "/system/monitor/operLog/clear");

    // The generator and its sample module.
    const std::string gen = "/system/tools/gen/";
    expectDescribed("GET", gen + "dataList");
    // Brings the table into the generator. The calls below that take tableId depend on this row.
    expectDescribed("POST", gen + "importTableSave", {{"tables", "demo_gen_class"}});
    const auto tableId = id("SELECT table_id FROM tools_gen_table WHERE table_name = 'demo_gen_class'");
    expectDescribed("GET", gen + "tableList");
    // The rows are kept because editSave wants the column list as part of its body: they go back
    // just as the server sent them.
    const Json columns =
        expectDescribed("GET", gen + "columnList?tableId=" + to_string(tableId))["data"]["rows"];
    expectDescribed("PUT", gen + "editSave",
                    {{"tableId", tableId},
                     {"tableName", "demo_gen_class"},
                     {"tableComment", "分类"},
                     {"className", "DemoGenClass"},
                     {"functionAuthor", "me"},
                     {"tplCategory", "crud"},
                     {"packageName", "velmo/app/system"},
                     {"moduleName", "system"},
                     {"businessName", "demo_gen_class"},
                     {"functionName", "分类"},
                     {"columns", columns}});
    expectDescribed("GET", gen + "relationTable");
    expectDescribed("GET", gen + "preview?tableId=" + to_string(tableId));
    const std::string demo = "/system/demoGenClass/";
    // The sample module works on demo_gen_class, the same table that was imported into the
    // generator above.
    expectDescribed("POST", demo + "add", {{"className", "接口类"}});
    const auto classId = id("SELECT id FROM demo_gen_class WHERE class_name = '接口类'");
    expectDescribed("GET", demo + "list");
    expectDescribed("GET", demo + "get?id=" + to_string(classId));
    expectDescribed("PUT", demo + "edit", {{"id", classId}, {"className", "接口类二"}});
    expectDescribed("DELETE", demo + "delete?ids=" + to_string(classId));
    expectDescribed("DELETE", gen + "delete?ids=" + to_string(tableId));

    // Removals last, then the sessions.
    expectDescribed("DELETE", auth + "deleteUser?ids=" + to_string(userId));
    expectDescribed("DELETE", auth + "postDelete?ids=" + to_string(postId));
    expectDescribed("DELETE", auth + "deleteRole?ids=" + to_string(roleId));
    expectDescribed("DELETE", auth + "deleteMenu?ids=" + to_string(menuId));
    expectDescribed("DELETE", auth + "deptDelete?id=" + to_string(deptId));
    // Old and new password are the same, so the query string in login still works for the two
    // sign-ins below.
    expectDescribed("PUT", "/system/user/updatePwd",
                    {{"oldPassword", test::kAdminPassword}, {"newPassword", test::kAdminPassword}});
    // With no order given, this may be any session, the test's own included. That is why a new
    // sign-in follows before the next call that needs a token.
    const auto onlineId = id("SELECT id FROM sys_user_online LIMIT 1");
    expectDescribed("PUT", "/system/monitor/online/forceLogout", {{"ids", {onlineId}}});
    // The sample module has a sign-in of its own, also sent as GET and described under post. Its
    // token replaces the old one and is used up by the logout below.
    token_ = expectDescribed("GET", "/system/demoGenClass/login" + login, nullptr, "post")["data"].value(
        "token", "");
    expectDescribed("POST", "/system/demoGenClass/logout");
    // The logout before ended that session, so the last operation needs a fresh token.
    token_ = expectDescribed("GET", "/system/login" + login, nullptr, "post")["data"].value("token", "");
    expectDescribed("POST", "/system/logout");

    // Writing source files into the front end's tree is left to the generator's own tests.
    const std::set<std::string> leftOut = {"put /system/tools/gen/batchGenCode"};
    // Walks the description, not the list of calls, so an operation added to it fails here until
    // the test calls it. The opposite case, a call that is not described, is reported by
    // checkReply. Every key below a path is taken for a method, so a path entry may hold nothing
    // else.
    for (const auto& [path, item] : doc_["paths"].items()) {
        for (const auto& [method, op] : item.items()) {
            const std::string key = method + " " + path;
            EXPECT_TRUE(covered_.count(key) == 1 || leftOut.count(key) == 1) << "not exercised: " << key;
        }
    }
}

}  // namespace
}  // namespace velmo
