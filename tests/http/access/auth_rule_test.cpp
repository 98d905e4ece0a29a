// The menu-rule operations over HTTP against the real database: validation, uniqueness of name and path,
// the list and tree shapes, the edit form, content models, deletion with descendants, and that the access
// check sees every change on the next request.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cache/cache.hpp"
#include "cache/cache_keys.hpp"
#include "http/access/rule_fixture.hpp"

namespace velmo::access::test {
namespace {

// Sends menu-rule requests as a signed-in administrator and compares each reply with what the test
// set up, often with rows read straight from sys_auth_rule as well. Add and edit bodies start from
// one default button that a case alters, and most replies are reduced to "ok" or their message
// before they are compared. Rules get into the table through the routes or by direct SQL. The
// application caches rules, so direct SQL has to be followed by a drop of the rule tag: addRule
// does this itself once the application runs, a bare exec does not.
constexpr const char* kAdd = "/system/auth/addMenu";
constexpr const char* kEdit = "/system/auth/editMenu";
constexpr const char* kDelete = "/system/auth/deleteMenu";
constexpr const char* kList = "/system/auth/menuList";

/// An add or edit body: a button named `name` with the changes of one case.
Json menuBody(std::string_view name, const Json& changes = Json::object()) {
    // The defaults are accepted as they stand, so a case fails only for the fields it changes.
    // Path and component are absent because a button needs neither.
    Json body = {{"menuType", 2}, {"parentId", 0}, {"name", name}, {"menuName", "标题"}, {"status", 1}};
    for (const auto& [key, value] : changes.items()) {
        // A null change removes the field: {"menuName", nullptr} sends a body without menuName,
        // not one holding a JSON null.
        if (value.is_null()) {
            body.erase(key);
        } else {
            body[key] = value;
        }
    }
    return body;
}

// Takes the ids of one level in reply order, so a comparison checks the sorting too. Children are
// not visited, and a node without an id counts as 0.
std::vector<uint64_t> idsOf(const Json& nodes) {
    std::vector<uint64_t> out;
    for (const auto& n : nodes) out.push_back(n.value("id", uint64_t{0}));
    return out;
}

// Gives each test a running application, a rule table emptied before the start, and the
// administrator's token in admin_.
class AuthRuleTest : public RuleFixture {
  protected:
    void SetUp() override {
        RuleFixture::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this line the
        // application would start on a half-prepared fixture.
        if (HasFatalFailure()) return;
        start();
        admin_ = signIn();
    }
    Json add(const Json& body) { return call("POST", kAdd, admin_, body); }
    // The body is taken by value, so the id is added to a copy. The rule to change is named in the
    // body, not in the address.
    Json edit(uint64_t id, Json body) {
        body["menuId"] = id;
        return call("PUT", kEdit, admin_, body);
    }
    // Reads the table itself, past the application's cache. 0 means that no row has the name.
    uint64_t idOf(std::string_view name) {
        auto found = rows("SELECT id FROM sys_auth_rule WHERE name = ?", {std::string(name)});
        return found.empty() ? 0 : found[0].getU64("id").value_or(0);
    }
    std::string admin_;
};

// The first two rules are the ones that later cases collide with. Refused cases can share the name
// "system/a" because a refusal leaves no row; the accepted button near the end finally takes it.
TEST_F(AuthRuleTest, AddRefusesWithTheFirstFailingRuleAndTakenNamesOrPaths) {
    ASSERT_EQ(outcome(add(menuBody("system/dir", {{"menuType", 0}, {"path", "/dir"}}))), "ok");
    ASSERT_EQ(outcome(add(menuBody("system/btn", {{"path", "/btn"}}))), "ok");
    // One character over the limit of 100.
    std::string long101;
    for (int i = 0; i < 101; ++i) long101 += "题";
    struct Case {
        const char* what;
        Json body;
        const char* expected;
    };
    // For a path, the type of the rule already holding it decides. "/dir" belongs to a directory
    // and is refused to a page and a button, while "/btn" belongs to a button and is accepted for
    // another button and a directory.
    const std::vector<Case> cases = {
        {"menu type 3", menuBody("system/a", {{"menuType", 3}}), "菜单类型最大值为2"},
        {"page without component", menuBody("system/a", {{"menuType", 1}}), "组件路径不能为空"},
        {"title of 101 characters", menuBody("system/a", {{"menuName", long101}}), "标题长度在1到100位"},
        {"two failures: the first", menuBody("system/a", {{"menuType", 3}, {"menuName", nullptr}}),
         "菜单类型最大值为2"},
        {"no name", menuBody("", {}), "请填写规则名称"},
        {"name taken", menuBody("system/dir"), "菜单规则名称已经存在"},
        {"page on a directory's path",
         menuBody("system/a", {{"menuType", 1}, {"component", "a/index"}, {"path", "/dir"}}),
         "路由地址已经存在"},
        {"button on a directory's path", menuBody("system/a", {{"path", "/dir"}}), "路由地址已经存在"},
        {"button on a button's path", menuBody("system/a", {{"path", "/btn"}}), "ok"},
        {"directory on a button's path", menuBody("system/b", {{"menuType", 0}, {"path", "/btn"}}), "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(outcome(add(c.body)), c.expected);
    }
    // Two rules from the setup and two from the accepted cases; a refused case that still wrote
    // its row would raise the count.
    EXPECT_EQ(rows("SELECT id FROM sys_auth_rule").size(), 4u);
}

// Edit collects its failures and joins them with "; ", where add stops at the first one.
TEST_F(AuthRuleTest, EditReportsEveryFailureAndWritesAllColumns) {
    ASSERT_EQ(outcome(add(menuBody("system/seven", {{"path", "/seven"}, {"icon", "star"}, {"menuType", 0}}))),
              "ok");
    ASSERT_EQ(outcome(add(menuBody("system/eight", {{"path", "/eight"}, {"menuType", 0}}))), "ok");
    const uint64_t seven = idOf("system/seven");

    // Three faults at once: type 3, an empty name and a missing title. The messages come in that
    // order.
    Json reply = edit(seven, menuBody("", {{"menuType", 3}, {"menuName", nullptr}}));
    EXPECT_EQ(outcome(reply), "菜单类型最大值为2; 请填写规则名称; 请填写标题");
    EXPECT_TRUE(reply["data"].is_null());
    EXPECT_EQ(outcome(edit(seven, menuBody("system/eight", {{"menuType", 0}}))), "菜单规则名称已经存在");
    EXPECT_EQ(outcome(edit(seven, menuBody("system/seven", {{"menuType", 0}, {"path", "/eight"}}))),
              "路由地址已经存在");

    // Keeping its own name and path is no conflict; what the request leaves out is written empty.
    ASSERT_EQ(outcome(edit(seven,
                           menuBody("system/seven", {{"menuType", 0}, {"path", "/seven"}, {"orderNum", 5}}))),
              "ok");
    // The rule was added with the icon "star" and the edit sent none, so the column must now be
    // empty. orderNum is stored in weigh.
    auto row = rows("SELECT icon, weigh, path, status FROM sys_auth_rule WHERE id = ?", {seven});
    ASSERT_EQ(row.size(), 1u);
    // The "?" fallback keeps a missing value from passing as an empty string.
    EXPECT_EQ(row[0].getText("icon").value_or("?"), "");
    EXPECT_EQ(row[0].getI64("weigh").value_or(0), 5);
    EXPECT_EQ(row[0].getText("path").value_or("?"), "/seven");

    // No such rule: uniqueness against every rule, nothing changed, still a success.
    EXPECT_EQ(outcome(edit(999999, menuBody("system/new"))), "ok");
    // An edit with an unknown id must not insert the rule either.
    EXPECT_EQ(idOf("system/new"), 0u);
}

TEST_F(AuthRuleTest, ListIsTheWholeTreeOrAFlatSearchResult) {
    EXPECT_EQ(call("GET", kList, admin_)["data"], Json({{"list", Json::array()}}));
    // weigh orders siblings, greater first.
    addRule(10, "system/dir", "", 1, 0, 0, "/d");
    addRule(11, "system/dir/page", "", 1, 10, 1, "/p");
    // Status 0: the full tree includes this button, the status=1 search below leaves it out.
    addRule(12, "system/dir/page/btn", "", 0, 11, 2);
    addRule(13, "system/other", "", 1, 0, 0, "/o");
    // Puts 13 ahead of 10 although its id is greater, so the order seen below cannot come from the
    // id.
    exec("UPDATE sys_auth_rule SET weigh = 9 WHERE id = 13");
    exec("UPDATE sys_auth_rule SET title = '用户管理' WHERE id = 11");
    // The row changes above bypass the application, and the operation log of the first call may have
    // cached the rules meanwhile.
    app().get<cache::TaggedCache>().removeByTag(cache::kSysAuthTag);

    Json tree = call("GET", kList, admin_)["data"]["list"];
    ASSERT_EQ(idsOf(tree), (std::vector<uint64_t>{13, 10}));
    EXPECT_EQ(tree[0]["children"], Json::array());
    ASSERT_EQ(idsOf(tree[1]["children"]), std::vector<uint64_t>{11});
    const Json& button = tree[1]["children"][0]["children"][0];
    EXPECT_EQ(button["id"], 12);
    EXPECT_EQ(button["children"], Json::array());
    EXPECT_EQ(button["name"], "system/dir/page/btn");
    EXPECT_EQ(button["menuType"], 2);
    EXPECT_FALSE(button.contains("createdAt"));

    // A filter turns the reply from a tree into one flat list, so page 11 now stands beside its
    // parent 10.
    Json enabled = call("GET", std::string(kList) + "?status=1", admin_)["data"]["list"];
    EXPECT_EQ(idsOf(enabled), (std::vector<uint64_t>{13, 10, 11}));
    // In a flat result children is present but null, while a leaf of the tree has an empty array.
    for (const auto& node : enabled) EXPECT_TRUE(node.contains("children") && node["children"].is_null());
    Json byTitle = call("GET", std::string(kList) + "?menuName=" + urlEncode("用户"), admin_)["data"]["list"];
    EXPECT_EQ(idsOf(byTitle), std::vector<uint64_t>{11});
    // LIKE wildcards in the search text match themselves only.
    EXPECT_EQ(call("GET", std::string(kList) + "?menuName=%25", admin_)["data"]["list"], Json::array());

    // The choices for a parent are flat as well and leave out button 12.
    Json parents = call("GET", "/system/auth/getMenus", admin_)["data"]["parentList"];
    EXPECT_EQ(idsOf(parents), (std::vector<uint64_t>{13, 10, 11}));
}

TEST_F(AuthRuleTest, EditFormCarriesTheRuleItsParentChoicesAndModels) {
    addRule(10, "system/dir", "", 1, 0, 0, "/d");
    addRule(11, "system/dir/page", "", 1, 10, 1, "/p");
    addRule(12, "system/top", "", 1, 0, 0, "/t");
    addRule(13, "system/dir/page/btn", "", 1, 11, 2);
    Json data = call("GET", "/system/auth/menu?menuId=13", admin_)["data"];
    EXPECT_EQ(idsOf(data["parentList"]), (std::vector<uint64_t>{10, 11, 12}));
    EXPECT_EQ(data["menu"]["id"], 13);
    // contains comes first because operator[] on a non-const Json adds a missing key as null, and
    // the deletedAt check below would then pass without the field.
    for (const char* key : {"createdAt", "updatedAt", "deletedAt"})
        EXPECT_TRUE(data["menu"].contains(key)) << key;
    EXPECT_TRUE(data["menu"]["deletedAt"].is_null());
    // The rule has no module_type, so there are no models to offer.
    EXPECT_TRUE(data["modelOptions"].is_null());

    // Opening the form of an unknown rule is an error, unlike saving one.
    EXPECT_EQ(outcome(call("GET", "/system/auth/menu?menuId=999", admin_)), "获取数据失败");
}

// A dictionary entry of type gov_cate_models holds a model category id in dict_value, and the
// models of the listed categories become the options. An unlisted category contributes nothing.
TEST_F(AuthRuleTest, ModelOptionsComeFromTheCategoriesOfTheDictionary) {
    const std::string gov = "/system/auth/modelOptions?module=gov_work";
    Json reply = call("GET", "/system/auth/modelOptions?module=news", admin_);
    EXPECT_EQ(outcome(reply), "ok");
    EXPECT_TRUE(reply["data"].is_null());
    exec("DELETE FROM sys_dict_data WHERE dict_type = 'gov_cate_models'");
    EXPECT_TRUE(call("GET", gov, admin_)["data"].is_null()) << "no categories";

    // Categories 5 and 3 are in the dictionary below and 6 is not, so models 7 and 3 are offered
    // and 9 is dropped.
    exec(
        "INSERT INTO sys_model_info (model_id, model_category_id, model_name, model_title, model_pk) VALUES "
        "(7, 5, 'news', '新闻', 'id'), (3, 3, 'notice', '通知', 'id'), (9, 6, 'other', '其他', 'id')");
    exec(
        "INSERT INTO sys_dict_data (dict_sort, dict_label, dict_value, dict_type, status) VALUES "
        "(1, '新闻类', '5', 'gov_cate_models', 1), (2, '通知类', '3', 'gov_cate_models', 1)");
    // The dictionary was cached empty above; a dictionary change drops it.
    app().get<cache::TaggedCache>().removeByTag(cache::kSysDictTag);
    Json models = call("GET", gov, admin_)["data"];
    ASSERT_EQ(models.size(), 2u) << models.dump();
    // dict_sort puts category 5 first, yet model 3 leads: the reply does not follow the
    // dictionary's order.
    EXPECT_EQ(models[0]["modelId"], 3);
    EXPECT_EQ(models[0]["modelName"], "notice");
    EXPECT_EQ(models[0]["modelTitle"], "通知");
    EXPECT_EQ(models[0]["modelPk"], "") << "only id, name and title are read";
    EXPECT_EQ(models[1]["modelId"], 7);

    addRule(20, "system/gov", "", 1, 0, 1, "/gov");
    exec("UPDATE sys_auth_rule SET module_type = 'gov_work' WHERE id = 20");
    // addRule dropped the cached rules before the update of module_type, so they have to be
    // dropped again after it.
    app().get<cache::TaggedCache>().removeByTag(cache::kSysAuthTag);
    EXPECT_EQ(call("GET", "/system/auth/menu?menuId=20", admin_)["data"]["modelOptions"], models);
}

TEST_F(AuthRuleTest, DeletingRemovesTheRulesWithAllTheirDescendants) {
    addRule(10, "system/dir", "", 1, 0, 0, "/d");
    addRule(11, "system/dir/page", "", 1, 10, 1, "/p");
    addRule(12, "system/dir/page/btn", "", 1, 11, 2);
    addRule(13, "system/other", "", 1, 0, 0, "/o");
    // An empty id list and a request without a body get the same refusal.
    EXPECT_EQ(outcome(call("DELETE", kDelete, admin_, Json{{"ids", Json::array()}})), "删除失败，参数错误");
    EXPECT_EQ(outcome(call("DELETE", kDelete, admin_)), "删除失败，参数错误");
    // 11 is named and is also a child of 10, so the overlap must do no harm. 12 is not named and
    // goes as the child of 11.
    ASSERT_EQ(outcome(call("DELETE", kDelete, admin_, Json{{"ids", {10, 11}}})), "ok");
    // Removed, not marked.
    auto left = rows("SELECT id FROM sys_auth_rule");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].getU64("id").value_or(0), 13u);
    // Reads through the application, so a rule list cached during the refused calls would show up
    // here.
    EXPECT_EQ(idsOf(call("GET", kList, admin_)["data"]["list"]), std::vector<uint64_t>{13});
}

// The account has no role, so it gets through only while no enabled, checked rule carries the
// path's name. No cache is dropped by hand here: each add, edit and delete has to do that itself.
TEST_F(AuthRuleTest, AccessCheckSeesEveryChangeOnTheNextRequest) {
    addAccount("plain");
    const std::string plain = signInAccount("plain");
    const std::string path = "/system/auth/getMenus";
    EXPECT_EQ(outcome(call("GET", path, plain)), "ok") << "no rule yet";

    ASSERT_EQ(outcome(add(menuBody("system/auth/getMenus"))), "ok");
    EXPECT_EQ(outcome(call("GET", path, plain)), "没有访问权限");

    const uint64_t id = idOf("system/auth/getMenus");
    // NOCHECK keeps the rule enabled but lets the ungranted account in.
    ASSERT_EQ(outcome(edit(id, menuBody("system/auth/getMenus", {{"condition", "NOCHECK"}}))), "ok");
    EXPECT_EQ(outcome(call("GET", path, plain)), "ok");
    // This body has no condition, so the edit clears NOCHECK and only status 0 keeps the path
    // open.
    ASSERT_EQ(outcome(edit(id, menuBody("system/auth/getMenus", {{"status", 0}}))), "ok");
    EXPECT_EQ(outcome(call("GET", path, plain)), "ok");
    // Back to status 1 without a condition: the path is guarded again, which also proves that the
    // previous edit did not leave NOCHECK behind.
    ASSERT_EQ(outcome(edit(id, menuBody("system/auth/getMenus"))), "ok");
    EXPECT_EQ(outcome(call("GET", path, plain)), "没有访问权限");

    ASSERT_EQ(outcome(call("DELETE", kDelete, admin_, Json{{"ids", {id}}})), "ok");
    EXPECT_EQ(outcome(call("GET", path, plain)), "ok");
}

}  // namespace
}  // namespace velmo::access::test
