// The router entries built from menu rules, the menu tree and the back-office filter: pure functions over
// rule lists, so no database is needed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/user_menu_service.hpp"

namespace velmo::access {
namespace {

// Name, title and icon all derive from the id, so id 7 gives "nav/7", "T7" and "i7", and later
// expectations rely on these patterns. Only menu type 1 gets a component of its own ("page/7").
// Other types leave it empty, so a "Layout" component seen in an entry must come from setMenuData.
SysAuthRuleInfoRes rule(uint64_t id, uint64_t pid, uint64_t menuType, std::string path,
                        uint64_t alwaysShow = 1, std::string moduleType = "sys_admin") {
    SysAuthRuleInfoRes r;
    r.id = id;
    r.pid = pid;
    r.name = "nav/" + std::to_string(id);
    r.title = "T" + std::to_string(id);
    r.icon = "i" + std::to_string(id);
    r.menuType = menuType;
    r.status = 1;
    r.alwaysShow = alwaysShow;
    r.path = std::move(path);
    r.component = menuType == 1 ? "page/" + std::to_string(id) : "";
    r.moduleType = std::move(moduleType);
    return r;
}

// Keys come back in iteration order, and the vectors they are compared with are order-sensitive,
// so these checks pin down the order of keys as well as their presence.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

TEST(UserMenuEntry, CarriesEveryKeyInOrder) {
    SysAuthRuleInfoRes r = rule(7, 3, 1, "user/index");
    r.condition = "c";
    r.remark = "rm";
    r.weigh = 4;
    r.jumpPath = "j";
    r.isFrame = 1;
    r.modelId = 9;
    const Json e = UserMenuService::setMenuData(r);
    // Comparing the whole list makes a missing, extra or moved key fail, so a key added to
    // setMenuData has to be added here at the same position.
    EXPECT_EQ(keysOf(e),
              (std::vector<std::string>{
                  "id",    "pid",      "title",     "icon",    "condition",  "remark",  "menuType",
                  "weigh", "status",   "jumpPath",  "isFrame", "moduleType", "modelId", "index",
                  "name",  "menuName", "component", "path",    "meta",       "hidden",  "alwaysShow"}));
    EXPECT_EQ(e["id"], 7);
    EXPECT_EQ(e["pid"], 3);
    EXPECT_EQ(e["condition"], "c");
    EXPECT_EQ(e["remark"], "rm");
    EXPECT_EQ(e["weigh"], 4);
    EXPECT_EQ(e["jumpPath"], "j");
    EXPECT_EQ(e["isFrame"], 1);
    EXPECT_EQ(e["modelId"], 9);
    // The rule's name goes to "index", while the entry's "name" key is built from the path, as the
    // case table below shows.
    EXPECT_EQ(e["index"], "nav/7");
    EXPECT_EQ(e["menuName"], "T7");
    EXPECT_EQ(e["meta"], (Json{{"icon", "i7"}, {"title", "T7"}}));
    EXPECT_EQ(keysOf(e["meta"]), (std::vector<std::string>{"icon", "title"}));
}

// name, component, path, hidden and alwaysShow by menu type, path and always_show.
struct EntryCase {
    // The first three fields are the rule's inputs; the rest are the values expected in the entry.
    uint64_t menuType;
    std::string path;
    uint64_t alwaysShow;
    std::string name, component, routePath;
    bool hidden, alwaysShowOut;
};

TEST(UserMenuEntry, RouterKeysFollowTypeAndVisibility) {
    // Type 0 gets "Layout" and a leading slash, while type 1 keeps its own component and its path
    // unchanged. The name is the path with its first letter raised, which leaves "1st" and the
    // empty path as they are. An input of 0 or 2 hides the entry and 1 shows it. The alwaysShow
    // output is true just for the visible type 0 rows, so a visible type 1 entry still reports
    // false.
    const std::vector<EntryCase> cases = {
        {0, "system", 1, "System", "Layout", "/system", false, true},
        {0, "system", 0, "System", "Layout", "/system", true, false},
        {1, "user/index", 1, "User/index", "page/1", "user/index", false, false},
        {1, "user/index", 2, "User/index", "page/1", "user/index", true, false},
        {1, "Profile", 1, "Profile", "page/1", "Profile", false, false},
        {1, "1st", 1, "1st", "page/1", "1st", false, false},
        {0, "", 1, "", "Layout", "/", false, true},
    };
    for (const auto& c : cases) {
        // The trace puts the row's inputs into a failure message, since the expectations below are
        // shared by the whole table.
        SCOPED_TRACE(std::to_string(c.menuType) + " '" + c.path + "' " + std::to_string(c.alwaysShow));
        const Json e = UserMenuService::setMenuData(rule(1, 0, c.menuType, c.path, c.alwaysShow));
        EXPECT_EQ(e["name"], c.name);
        EXPECT_EQ(e["component"], c.component);
        EXPECT_EQ(e["path"], c.routePath);
        EXPECT_EQ(e["hidden"], c.hidden);
        EXPECT_EQ(e["alwaysShow"], c.alwaysShowOut);
    }
}

std::vector<uint64_t> idsOf(const Json& entries) {
    std::vector<uint64_t> ids;
    for (const auto& e : entries) ids.push_back(e["id"].get<uint64_t>());
    return ids;
}

TEST(UserMenuTree, NestsInRuleOrderWithEmptyChildrenForLeaves) {
    // Given in rule order: 2 before 1 at the top, 12 before 11 below 1.
    const std::vector<SysAuthRuleInfoRes> rules = {rule(2, 0, 0, "b"), rule(12, 1, 1, "y"),
                                                   rule(1, 0, 0, "a"), rule(11, 1, 1, "x"),
                                                   rule(111, 11, 1, "z"),
                                                   // parent not in the list: no way to the top
                                                   rule(31, 30, 1, "orphan")};
    // The second argument is the parent id whose children form the top level. Rules 2 and 1 have
    // pid 0; rule 31 hangs from the absent 30 and so appears nowhere.
    const Json tree = UserMenuService::getMenusTree(rules, 0);
    EXPECT_EQ(idsOf(tree), (std::vector<uint64_t>{2, 1}));
    // A leaf carries an empty array, not null.
    EXPECT_EQ(tree[0]["children"], Json::array());
    EXPECT_EQ(idsOf(tree[1]["children"]), (std::vector<uint64_t>{12, 11}));
    // Index 1 is rule 11, because 12 precedes it in the list.
    EXPECT_EQ(idsOf(tree[1]["children"][1]["children"]), (std::vector<uint64_t>{111}));
    EXPECT_EQ(tree[1]["children"][1]["children"][0]["children"], Json::array());
    // The children key comes after the keys of the entry itself.
    EXPECT_EQ(keysOf(tree[0]).back(), "children");
}

TEST(UserMenuTree, EndsOnParentLinksThatLoop) {
    // 5 and 6 name each other as parent; 8 is its own parent below a visible top.
    const std::vector<SysAuthRuleInfoRes> rules = {rule(1, 0, 0, "a"), rule(5, 6, 1, "p"), rule(6, 5, 1, "q"),
                                                   rule(8, 8, 1, "r")};
    // None of 5, 6 and 8 has pid 0, so a walk from the top never reaches the loops.
    EXPECT_EQ(idsOf(UserMenuService::getMenusTree(rules, 0)), (std::vector<uint64_t>{1}));
    // Starting inside the loop, 5 leads to 6 and 6 back to 5. The walk must stop there, or it
    // would recurse without end, so the second 5 gets empty children.
    const Json fromLoop = UserMenuService::getMenusTree(rules, 5);
    ASSERT_EQ(idsOf(fromLoop), (std::vector<uint64_t>{6}));
    EXPECT_EQ(idsOf(fromLoop[0]["children"]), (std::vector<uint64_t>{5}));
    EXPECT_EQ(fromLoop[0]["children"][0]["children"], Json::array());
}

TEST(UserMenuTree, BackOfficeKeepsOnlyItsTopLevelEntriesWithWholeSubtrees) {
    const std::vector<SysAuthRuleInfoRes> rules = {rule(1, 0, 0, "a"), rule(11, 1, 1, "x", 1, "gov_work"),
                                                   rule(2, 0, 0, "b", 1, "gov_work"), rule(21, 2, 1, "y")};
    // The filter looks at the module type of top-level entries alone. Entry 2 is dropped together
    // with its "sys_admin" child 21, while entry 1 keeps its "gov_work" child 11.
    const Json kept = UserMenuService::backOfficeOnly(UserMenuService::getMenusTree(rules, 0));
    EXPECT_EQ(idsOf(kept), (std::vector<uint64_t>{1}));
    EXPECT_EQ(idsOf(kept[0]["children"]), (std::vector<uint64_t>{11}));
}

}  // namespace
}  // namespace velmo::access
