// The department pages through the server: reply shapes of the list, one department and both trees,
// the form messages in field order, the signed-in user as author, the loop refusal, the delete with its
// descendants and the drop of the role list that every change causes.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "cache/cache.hpp"
#include "cache/cache_keys.hpp"
#include "support/app_fixture.hpp"

namespace velmo::org {
namespace {

using test::urlEncode;

constexpr const char* kAuth = "/system/auth/";

// Each test begins with the same eight departments, chosen to hold a disabled middle node, a
// second root and an orphan, and with an administrator signed in.
class DeptRoutesTest : public test::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        // A fatal failure in the base set-up returns only from there, so without this check the
        // inserts would run on a broken fixture.
        if (HasFatalFailure()) return;
        exec("DELETE FROM sys_dept");
        // 10 root with 11 and 12 below it; 13 below 11 is disabled, 14 below 13 enabled; 15 is a second
        // root; 16 names a deleted parent 17.
        exec(
            "INSERT INTO sys_dept (dept_id, parent_id, ancestors, dept_name, order_num, leader, phone, "
            "email, "
            "status, created_by, updated_by, created_at, updated_at) VALUES "
            "(10, 0, '0', '总部', 1, '甲', '010', 'a@x.cn', '1', 1, 1, '2024-01-01 08:00:00', "
            "'2024-01-02 08:00:00'), "
            "(11, 10, '0,10', '研发部', 2, '', '', '', '1', 1, 1, NULL, NULL), "
            "(12, 10, '0,10', '市场部', 3, '', '', '', '1', 1, 1, NULL, NULL), "
            "(13, 11, '', '研发一组', 1, '', '', '', '0', 1, 1, NULL, NULL), "
            "(14, 13, '', '研发一组甲', 1, '', '', '', '1', 1, 1, NULL, NULL), "
            "(15, 0, '', '分部', 9, '', '', '', '1', 1, 1, NULL, NULL), "
            "(16, 17, '', '孤儿部门', 1, '', '', '', '1', 1, 1, NULL, NULL), "
            "(17, 0, '', '已删除', 1, '', '', '', '1', 1, 1, NULL, NULL)");
        // Row 17 is inserted like the others and soft-deleted afterwards, which leaves 16 with a
        // parent that is still in the table but no longer counts.
        exec("UPDATE sys_dept SET deleted_at = NOW() WHERE dept_id = 17");
        startApp();
        admin_ = signIn();
    }

    // The query is appended as given, so it has to bring its own "?".
    Json get(std::string_view op, const std::string& query = "") {
        return call("GET", kAuth + std::string(op) + query, admin_);
    }
    // Sends as the administrator. A request by another user has to go through call() with that
    // user's token.
    Json send(std::string_view method, std::string_view op, const Json& body) {
        return call(method, kAuth + std::string(op), admin_, body);
    }
    /// A complete department form.
    static Json form(int64_t parent, const std::string& name) {
        // Holds each required member and neither id nor ancestors, so an edit must add the id, and
        // a test must add the ancestors if it wants them stored.
        return {{"parentId", parent}, {"deptName", name},  {"orderNum", 5}, {"leader", "乙"},
                {"phone", "020"},     {"email", "b@x.cn"}, {"status", "1"}};
    }
    static Json ok(Json payload = nullptr) {
        return {{"code", 0}, {"data", std::move(payload)}, {"msg", "success"}};
    }
    static Json fail(const std::string& msg) { return {{"code", -1}, {"data", nullptr}, {"msg", msg}}; }
    /// The department ids of a reply's array, in order.
    static std::vector<int64_t> idsOf(const Json& list) {
        std::vector<int64_t> out;
        for (const auto& d : list) out.push_back(d["deptId"].get<int64_t>());
        return out;
    }
    /// The tree as nested text: "10(11,12),15".
    static std::string shape(const Json& nodes) {
        // Recurses into children. For 10 with 11 and 12 the inner call gives "11,12" and the node
        // becomes "10(11,12)"; the next root adds a comma and "15". A leaf's null adds nothing,
        // whereas an empty array would show as "()", so the text tells the two apart.
        std::string out;
        for (const auto& n : nodes) {
            if (!out.empty()) out += ",";
            out += std::to_string(n["deptId"].get<int64_t>());
            if (!n["children"].is_null()) out += "(" + shape(n["children"]) + ")";
        }
        return out;
    }
    /// Files a probe entry under the tag of the menu-rule and role lists.
    void fileProbe() {
        // Dropping the tag removes the probe along with the real lists, so a test can see the drop
        // without knowing which lists were cached. File it anew before each change, because a drop
        // has removed the earlier one.
        app().get<cache::TaggedCache>().set("probe", Json(1), std::chrono::milliseconds{0},
                                            cache::kSysAuthTag);
    }
    bool probeKept() { return app().get<cache::TaggedCache>().get("probe").has_value(); }

    std::string admin_;
};

TEST_F(DeptRoutesTest, ListIsAnArrayOfRows) {
    const Json all = get("deptList");
    ASSERT_EQ(all["code"], 0) << all.dump();
    // Disabled 13 and orphan 16 are listed, since the list filters neither by status nor by
    // parent. Only the soft-deleted 17 is left out.
    EXPECT_EQ(idsOf(all["data"]), (std::vector<int64_t>{10, 11, 12, 13, 14, 15, 16}));
    // The whole row is compared, which fixes the time format, the status as text and deletedAt as
    // null for a live row.
    EXPECT_EQ(all["data"][0],
              Json::parse(R"({"deptId":10,"parentId":0,"ancestors":"0","deptName":"总部",)"
                          R"("orderNum":1,"leader":"甲","phone":"010","email":"a@x.cn",)"
                          R"("status":"1","createdBy":1,"updatedBy":1,)"
                          R"("createdAt":"2024-01-01 08:00:00","updatedAt":"2024-01-02 08:00:00",)"
                          R"("deletedAt":null})"));

    // Only 11 itself is left out; 13 and 14 below it stay.
    EXPECT_EQ(idsOf(get("deptList", "?excludeId=11")["data"]),
              (std::vector<int64_t>{10, 12, 13, 14, 15, 16}));
    // The name part matches 11, 13 and 14, and the status then removes the disabled 13.
    EXPECT_EQ(idsOf(get("deptList", "?deptName=" + urlEncode("研发") + "&status=1")["data"]),
              (std::vector<int64_t>{11, 14}));
    // An empty result is an empty array here, not null.
    EXPECT_EQ(get("deptList", "?deptName=" + urlEncode("无此部门")), ok(Json::array()));
}

TEST_F(DeptRoutesTest, OneDepartment) {
    const Json one = get("deptGet", "?id=12");
    ASSERT_EQ(one["code"], 0) << one.dump();
    EXPECT_EQ(one["data"]["deptName"], "市场部");
    // A single department is the plain row, without the children member that the trees add.
    EXPECT_FALSE(one["data"].contains("children"));
    // An unknown id is a success with null data, while a missing or zero id is a parameter error.
    EXPECT_EQ(get("deptGet", "?id=999"), ok());
    EXPECT_EQ(get("deptGet", "?id=17"), ok()) << "soft-deleted";
    EXPECT_EQ(get("deptGet"), fail("参数错误"));
    EXPECT_EQ(get("deptGet", "?id=0"), fail("参数错误"));
}

TEST_F(DeptRoutesTest, TreesShowEnabledDepartmentsReachableFromTheRoots) {
    const Json tree = get("deptTreeSelect");
    ASSERT_EQ(tree["code"], 0) << tree.dump();
    // The tree is wrapped in an object whose single member is depts.
    ASSERT_EQ(tree["data"].size(), 1u);
    // 13 is disabled, so 14 is missing with it; 16 hangs below a deleted department.
    EXPECT_EQ(shape(tree["data"]["depts"]), "10(11,12),15");
    const Json& root = tree["data"]["depts"][0];
    EXPECT_EQ(root["deptName"], "总部");
    // The first and last members are checked, so children has to follow the department's own
    // fields.
    EXPECT_EQ(root.items().begin().key(), "deptId");
    EXPECT_EQ((--root.end()).key(), "children");
    EXPECT_TRUE(root["children"][0]["children"].is_null()) << "a leaf carries null";

    exec("UPDATE sys_dept SET status = '0'");
    // With no enabled department left, depts is an empty array, although a leaf's children are
    // null.
    EXPECT_EQ(get("deptTreeSelect"), ok({{"depts", Json::array()}}));
}

TEST_F(DeptRoutesTest, RoleTreeMarksTheRolesDepartments) {
    // Role 3 gets one department the tree shows and one it hides; the row of role 4 must not turn
    // up among role 3's keys.
    exec("INSERT INTO sys_role_dept (role_id, dept_id) VALUES (3, 12), (3, 14), (4, 10)");
    const Json reply = get("roleDeptTreeSelect", "?roleId=3");
    ASSERT_EQ(reply["code"], 0) << reply.dump();
    std::vector<std::string> keys;
    for (const auto& [key, value] : reply["data"].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"depts", "checkedKeys"}));
    EXPECT_EQ(shape(reply["data"]["depts"]), "10(11,12),15");
    std::vector<int64_t> checked = reply["data"]["checkedKeys"].get<std::vector<int64_t>>();
    // Sorted first because the test asks for no particular order of the keys.
    std::sort(checked.begin(), checked.end());
    EXPECT_EQ(checked, (std::vector<int64_t>{12, 14})) << "keys as stored, even of a department not shown";

    // A role without departments gets an empty array, not null.
    EXPECT_EQ(get("roleDeptTreeSelect", "?roleId=8")["data"]["checkedKeys"], Json::array());
    EXPECT_EQ(get("roleDeptTreeSelect"), fail("参数错误"));
}

TEST_F(DeptRoutesTest, FormMessagesInFieldOrder) {
    struct Case {
        const char* drop;  // the member left out of a complete form
        const char* message;
    };
    // The cases stand in the order in which the fields are checked; the empty form further down
    // therefore reports parentId.
    const Case cases[] = {
        {"parentId", "父级不能为空"}, {"deptName", "部门名称不能为空"}, {"orderNum", "排序不能为空"},
        {"leader", "负责人不能为空"}, {"phone", "电话不能为空"},        {"email", "邮箱不能为空"},
        {"status", "状态必须"},
    };
    // Each member is dropped once from an add and once from an edit, so both forms are held to the
    // same messages.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drop);
        Json add = form(10, "新部门");
        add.erase(c.drop);
        EXPECT_EQ(send("POST", "deptAdd", add), fail(c.message));
        Json edit = add;
        // A valid id, so that the edit's message can only come from the dropped member.
        edit["id"] = 12;
        EXPECT_EQ(send("PUT", "deptEdit", edit), fail(c.message));
    }
    // Everything missing reports the first field.
    EXPECT_EQ(send("POST", "deptAdd", Json::object()), fail("父级不能为空"));
    // The id comes first in an edit, and only a given id is checked.
    Json edit = form(10, "新部门");
    edit["id"] = "abc";
    // The name is missing as well, so the id message shows which check comes first. This holds for
    // both bad ids below.
    edit.erase("deptName");
    EXPECT_EQ(send("PUT", "deptEdit", edit), fail("ID只能为整数"));
    // A whole number but not a positive one, which is a separate check with its own message.
    edit["id"] = -3;
    EXPECT_EQ(send("PUT", "deptEdit", edit), fail("ID只能为正数"));
    EXPECT_EQ(send("PUT", "deptEdit", form(10, "无编号")), ok("编辑成功")) << "no id: no row, still success";
    EXPECT_EQ(rows("SELECT dept_id FROM sys_dept WHERE dept_name = '无编号'").size(), 0u);
    // The eight are the rows from SetUp. This query does not look at deleted_at, so 17 is counted
    // too.
    EXPECT_EQ(rows("SELECT dept_id FROM sys_dept").size(), 8u) << "validation failures wrote nothing";
}

TEST_F(DeptRoutesTest, AddAndEditWithTheSignedInUserAsAuthor) {
    // A second user is needed: with the administrator alone, creator and later editor would be the
    // same id and could not be told apart.
    const uint64_t editor = addRoleOneUser("dept_editor", "Dept-Editor-2024");
    const std::string token = signIn("dept_editor", "Dept-Editor-2024");
    Json add = form(10, "新部门");
    add["ancestors"] = "0,10";
    add["createdBy"] = 99;  // never taken from the request
    fileProbe();
    // Uses call() with the editor's token, since send() would sign the request as the
    // administrator.
    EXPECT_EQ(call("POST", std::string(kAuth) + "deptAdd", token, add), ok("添加成功"));
    EXPECT_FALSE(probeKept());
    auto r = rows("SELECT dept_id, created_by, ancestors FROM sys_dept WHERE dept_name = '新部门'");
    ASSERT_EQ(r.size(), 1u);
    // The creator is the owner of the token and not the 99 sent in the form.
    EXPECT_EQ(r[0].getU64("created_by"), editor);
    EXPECT_EQ(r[0].getText("ancestors"), "0,10");
    const int64_t id = *r[0].getI64("dept_id");

    // The administrator now edits the editor's department: it moves from below 10 to below 12 and
    // gets a new name, and ancestors are left out on purpose.
    Json edit = form(12, "新部门二");
    edit["id"] = id;
    edit["updatedBy"] = 99;
    fileProbe();
    EXPECT_EQ(send("PUT", "deptEdit", edit), ok("编辑成功"));
    EXPECT_FALSE(probeKept());
    const Json one = get("deptGet", "?id=" + std::to_string(id));
    EXPECT_EQ(one["data"]["parentId"], 12);
    EXPECT_EQ(one["data"]["deptName"], "新部门二");
    EXPECT_EQ(one["data"]["ancestors"], "") << "absent ancestors are stored empty";
    // The edit keeps the creator and sets only updatedBy, to the administrator's id 1 and not to
    // the 99 in the form.
    EXPECT_EQ(one["data"]["createdBy"], editor);
    EXPECT_EQ(one["data"]["updatedBy"], 1);
}

TEST_F(DeptRoutesTest, EditRefusesALoopAndKeepsEverything) {
    struct Case {
        int64_t id;
        int64_t parent;
    };
    // Covers the department itself, a child and a deeper descendant: 14 leads to 10 by way of 13
    // and 11. Rows 13 and 14 have empty ancestors and 13 is disabled, so the refusal has to follow
    // parent_id and pass through disabled departments.
    for (const Case& c : {Case{11, 11}, Case{11, 13}, Case{10, 14}}) {
        SCOPED_TRACE(std::to_string(c.id) + " below " + std::to_string(c.parent));
        Json edit = form(c.parent, "环");
        edit["id"] = c.id;
        fileProbe();
        EXPECT_EQ(send("PUT", "deptEdit", edit), fail("上级部门不能是自己或自己的下级部门"));
        // A refused edit changes nothing, so the cached lists have to stay; a successful one drops
        // them.
        EXPECT_TRUE(probeKept());
    }
    EXPECT_EQ(rows("SELECT dept_id FROM sys_dept WHERE dept_name = '环'").size(), 0u);
    EXPECT_EQ(shape(get("deptTreeSelect")["data"]["depts"]), "10(11,12),15");
}

TEST_F(DeptRoutesTest, TreesEndOnStoredLoops) {
    // 11 -> 13 -> 14 -> 11 and 15 its own parent, written straight into the table.
    exec("UPDATE sys_dept SET status = '1' WHERE dept_id = 13");
    // Together with the stored parents of 13 and 14 this closes the ring. 13 was enabled above so
    // that the status filter does not cut the ring open before the tree code meets it.
    exec("UPDATE sys_dept SET parent_id = 14 WHERE dept_id = 11");
    exec("UPDATE sys_dept SET parent_id = 15 WHERE dept_id = 15");
    // Neither the ring nor the self-parented 15 can be reached from a root, so only 10 and its
    // remaining child 12 are shown.
    EXPECT_EQ(shape(get("deptTreeSelect")["data"]["depts"]), "10(12)");
    EXPECT_EQ(get("roleDeptTreeSelect", "?roleId=1")["code"], 0);
    // Starting at 13 the delete goes round the ring, through 14 and 11, and has to stop on coming
    // back to 13. All three are gone from the list below.
    EXPECT_EQ(send("DELETE", "deptDelete", {{"id", 13}}), ok("删除成功"));
    EXPECT_EQ(idsOf(get("deptList")["data"]), (std::vector<int64_t>{10, 12, 15, 16}));
}

TEST_F(DeptRoutesTest, DeleteTakesTheSubtree) {
    fileProbe();
    EXPECT_EQ(send("DELETE", "deptDelete", {{"id", 11}}), ok("删除成功"));
    EXPECT_FALSE(probeKept());
    // 11 takes 13 and 14 with it. That 13 is disabled does not shield it or the enabled 14 beneath
    // it.
    EXPECT_EQ(idsOf(get("deptList")["data"]), (std::vector<int64_t>{10, 12, 15, 16}));
    // An unknown id still reports success, whereas a missing or zero id is refused.
    EXPECT_EQ(send("DELETE", "deptDelete", {{"id", 4040}}), ok("删除成功"));
    EXPECT_EQ(send("DELETE", "deptDelete", Json::object()), fail("删除失败"));
    EXPECT_EQ(send("DELETE", "deptDelete", {{"id", 0}}), fail("删除失败"));
}

}  // namespace
}  // namespace velmo::org
