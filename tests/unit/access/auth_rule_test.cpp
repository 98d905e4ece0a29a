// Menu rules without a database: the add/edit request's rules, the tree shapes, the name index of the
// access check, its access key and super-administrator set, and the reuse of a decoded rule list.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "access/auth_middleware.hpp"
#include "access/auth_rule_service.hpp"
#include "cache/cache.hpp"
#include "cache/cache_keys.hpp"
#include "frame/api_error.hpp"
#include "frame/config.hpp"
#include "frame/params.hpp"
#include "frame/record.hpp"
#include "settings/dict_data_service.hpp"
#include "store/mapping.hpp"
#include "store/plain_table.hpp"

namespace velmo::access {
namespace {

// The count is in units, not bytes: repeat("规", 100) is 100 characters but 300 bytes of UTF-8.
// Zero or a negative `n` gives an empty text.
std::string repeat(std::string_view unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += unit;
    return out;
}

/// A valid directory, then the changes of one case.
frame::Params menuParams(const Json& changes) {
    // These four values satisfy every rule on their own, so a reported failure comes from the
    // changes of the case.
    Json all = {{"menuType", "0"}, {"parentId", "0"}, {"name", "system/x"}, {"menuName", "X"}};
    // A change replaces the base value of the same key and adds the key when the base lacks it.
    for (const auto& [key, value] : changes.items()) all[key] = value;
    frame::Params params;
    for (const auto& [key, value] : all.items()) {
        // A null stands for a parameter the client never sent: {"name", nullptr} first overwrites
        // "system/x" and is then skipped here. An empty text is different, as it is set and
        // reaches the rules as a present but blank value.
        if (!value.is_null()) params.set(key, value);
    }
    return params;
}

// One request and its expected verdict. An empty `failures` also means that binding must succeed.
struct MenuCase {
    const char* what;
    Json changes;  // null members are left out
    // In the order validateAll reports them; the first is also the text of the error bindParams
    // throws.
    std::vector<std::string> failures;
};

TEST(MenuReqTest, ReportsTheFailingRulesInFieldOrder) {
    // The two title cases fix the unit of the length limit: 100 three-byte characters pass and 101
    // fail, so characters are counted, not bytes. The component is demanded of type 1 alone, since
    // types 0 and 2 pass without it.
    const std::vector<MenuCase> cases = {
        {"valid directory", Json::object(), {}},
        {"menu type 3", {{"menuType", "3"}}, {"菜单类型最大值为2"}},
        {"menu type -1", {{"menuType", "-1"}}, {"菜单类型最小值为0"}},
        {"negative parent", {{"parentId", "-1"}}, {"The parentId value must be equal or greater than 0"}},
        {"page without component", {{"menuType", "1"}}, {"组件路径不能为空"}},
        {"page with component", {{"menuType", "1"}, {"component", "system/x/index"}}, {}},
        {"button without component", {{"menuType", "2"}}, {}},
        {"no name", {{"name", nullptr}}, {"请填写规则名称"}},
        {"no title", {{"menuName", ""}}, {"请填写标题"}},
        {"title of 100 characters", {{"menuName", repeat("规", 100)}}, {}},
        {"title of 101 characters", {{"menuName", repeat("规", 101)}}, {"标题长度在1到100位"}},
        {"several fields",
         {{"menuType", "3"}, {"name", nullptr}, {"menuName", nullptr}},
         {"菜单类型最大值为2", "请填写规则名称", "请填写标题"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const frame::Params params = menuParams(c.changes);
        // validateAll collects the failures of all fields, while bindParams below throws with just
        // the first. Both run on the same parameters, so the two paths cannot drift apart
        // unnoticed.
        EXPECT_EQ(frame::validateAll<MenuReq>(params), c.failures);
        if (c.failures.empty()) {
            EXPECT_NO_THROW(frame::bindParams<MenuReq>(params));
        } else {
            try {
                frame::bindParams<MenuReq>(params);
                // Without this line a bind that wrongly succeeds would leave the try block quietly
                // and the case would pass.
                ADD_FAILURE() << "accepted";
            } catch (const frame::ApiError& e) {
                EXPECT_EQ(e.what(), c.failures.front());
            }
        }
    }
}

TEST(MenuReqTest, WritesEveryColumnFromItsParameter) {
    // Thirteen parameters here plus the name and menuName of the base make fifteen, the number of
    // columns expected below.
    frame::Params params = menuParams({{"menuType", "1"},
                                       {"parentId", "4"},
                                       {"icon", "i"},
                                       {"orderNum", "-3"},
                                       {"condition", "c"},
                                       {"remark", "r"},
                                       {"status", "1"},
                                       {"visible", "1"},
                                       {"path", "/p"},
                                       {"component", "k"},
                                       {"is_frame", "1"},
                                       {"moduleType", "gov_work"},
                                       {"modelId", "9"}});
    const store::Data data = store::inputData<SysAuthRuleInfoRes>(frame::bindParams<MenuReq>(params));
    EXPECT_EQ(data.size(), 15u);
    const auto& c = kSysAuthRuleColumns;
    // std::get throws when the column holds another type, so these lines check the stored type as
    // well as the value. The weight is signed and keeps -3, while the parent id and the flags are
    // unsigned.
    EXPECT_EQ(std::get<uint64_t>(*data.find(c.pid)), 4u);
    EXPECT_EQ(std::get<int64_t>(*data.find(c.weigh)), -3);
    EXPECT_EQ(std::get<std::string>(*data.find(c.title)), "X");
    EXPECT_EQ(std::get<uint64_t>(*data.find(c.alwaysShow)), 1u);
    EXPECT_EQ(std::get<uint64_t>(*data.find(c.isFrame)), 1u);
    EXPECT_EQ(std::get<std::string>(*data.find(c.moduleType)), "gov_work");
    EXPECT_EQ(std::get<uint64_t>(*data.find(c.modelId)), 9u);
}

// Sets just the fields the tree and lookup tests read. The title follows from the id, and a rule
// is enabled unless the caller passes status 0.
SysAuthRuleInfoRes rule(uint64_t id, uint64_t pid, std::string name, uint64_t status = 1) {
    SysAuthRuleInfoRes r;
    r.id = id;
    r.pid = pid;
    r.name = std::move(name);
    r.title = "t" + std::to_string(id);
    r.status = status;
    return r;
}

// Reduces a list to its ids in list order, so one comparison checks which rules were chosen and
// how they were sorted.
std::vector<uint64_t> ids(const std::vector<SysAuthRuleInfoRes>& list) {
    std::vector<uint64_t> out;
    for (const auto& r : list) out.push_back(r.id);
    return out;
}

// List order as the cache holds it (weigh, then id): children may come before their parents.
const std::vector<SysAuthRuleInfoRes> kForest = {rule(5, 1, "a/e"),   rule(1, 0, "a"),
                                                 rule(3, 1, "a/c"),   rule(2, 0, "b"),
                                                 rule(4, 3, "a/c/d"), rule(6, 99, "orphan")};

TEST(RuleTreeTest, NestsChildrenInListOrderWithEmptyListsForLeaves) {
    // Rules 1 and 2 have parent 0 and become the roots. Under 1 come 5 and then 3, because
    // siblings keep the list order and are not sorted by id; 4 hangs below 3.
    const Json tree = RuleService::getMenuListTree(0, kForest);
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree[0]["id"], 1);
    EXPECT_EQ(tree[0]["name"], "a");
    ASSERT_EQ(tree[0]["children"].size(), 2u);
    EXPECT_EQ(tree[0]["children"][0]["id"], 5);
    // A leaf carries an empty array, not a null or a missing key, so a reader can loop over
    // `children` without a check.
    EXPECT_EQ(tree[0]["children"][0]["children"], Json::array());
    EXPECT_EQ(tree[0]["children"][1]["children"][0]["id"], 4);
    EXPECT_EQ(tree[1]["id"], 2);
    EXPECT_EQ(tree[1]["children"], Json::array());
    // Rule 6 names parent 99, which is not in the list, so no walk from 0 reaches it. Searching
    // the dumped text covers every depth of the tree.
    EXPECT_FALSE(tree.dump().find("orphan") != std::string::npos) << "a rule whose parent is missing";
    EXPECT_EQ(RuleService::getMenuListTree(0, {}), Json::array());
}

TEST(RuleTreeTest, FlatTreeIsPreOrder) {
    // Each rule is followed by its whole subtree before its next sibling: 1, then 5, then 3 with
    // its child 4, and last the second root 2.
    EXPECT_EQ(ids(RuleService::parentSonSort(kForest, 0)), (std::vector<uint64_t>{1, 5, 3, 4, 2}));
    // The starting rule itself is not part of the result here, and a rule without children gives
    // an empty list.
    EXPECT_EQ(ids(RuleService::findSonByParentId(kForest, 1)), (std::vector<uint64_t>{5, 3, 4}));
    EXPECT_EQ(ids(RuleService::findSonByParentId(kForest, 4)), std::vector<uint64_t>{});
}

TEST(RuleTreeTest, ParentCyclesEndTheWalk) {
    // Rules 1 and 2 are each other's parent and rule 3 is its own. A walk that did not remember
    // where it had been would never return.
    const std::vector<SysAuthRuleInfoRes> cycle = {rule(1, 2, "x"), rule(2, 1, "y"), rule(3, 3, "z")};
    // From 1 the walk finds 2, and below 2 it finds 1 again and stops. The start can thus appear
    // in its own result, but just once.
    EXPECT_EQ(ids(RuleService::findSonByParentId(cycle, 1)), (std::vector<uint64_t>{2, 1}));
    EXPECT_EQ(ids(RuleService::findSonByParentId(cycle, 3)), std::vector<uint64_t>{3});
    EXPECT_EQ(RuleService::getMenuListTree(3, cycle).size(), 1u);
}

TEST(RuleSnapshotTest, FindsTheFirstEnabledRuleByNameOrNameBeforeQuery) {
    // The order of this list decides the results. "system/x" finds rule 2 through the part before
    // its query, ahead of rule 3 whose name is exactly that. "system/off" passes over the disabled
    // rule 1 and reaches 4.
    const RuleSnapshot snap(
        {rule(1, 0, "system/off", 0), rule(2, 0, "system/x?type=1"), rule(3, 0, "system/x"),
         rule(4, 0, "system/off"), rule(5, 0, "system/y?a=1"), rule(6, 0, "system/y?a=2")},
        nullptr, "");
    struct Case {
        const char* key;
        uint64_t id;  // 0: no rule
    };
    // A key with a query must equal the full name: "system/y?a=2" finds 6 although 5 shares its
    // path, and "system/x?type=2" does not fall back to "system/x". Case and a trailing slash
    // count too.
    for (const Case& c : std::vector<Case>{{"system/x", 2},
                                           {"system/x?type=1", 2},
                                           {"system/x?type=2", 0},
                                           {"system/off", 4},
                                           {"system/y", 5},
                                           {"system/y?a=2", 6},
                                           {"System/x", 0},
                                           {"system/x/", 0},
                                           {"", 0}}) {
        SCOPED_TRACE(c.key);
        const SysAuthRuleInfoRes* found = snap.findEnabled(c.key);
        // A null result maps to 0, which works as "no rule" because no rule in the list has that
        // id.
        EXPECT_EQ(found ? found->id : 0, c.id);
    }
}

TEST(AccessKeyTest, JoinsTheAccessParametersUnlessTheFirstIsUndefined) {
    const Json two = Json::array({"type=1", "a=2"});
    const Json undefinedFirst = Json::array({"undefined", "a=2"});
    const Json one = "type=1";
    const Json empty = "";
    // A null pointer means the parameter is absent. That, an empty text and a leading "undefined"
    // all give an empty query and not a lone "?"; in the last case the following "a=2" is dropped
    // as well.
    EXPECT_EQ(accessQuery(nullptr), "");
    EXPECT_EQ(accessQuery(&two), "?type=1&a=2");
    EXPECT_EQ(accessQuery(&one), "?type=1");
    EXPECT_EQ(accessQuery(&undefinedFirst), "");
    EXPECT_EQ(accessQuery(&empty), "");
    EXPECT_EQ(accessKey("/system/auth/menuList", ""), "system/auth/menuList");
    // The whole leading run of slashes, blanks and tabs goes, not just one slash. The end of the
    // path is left alone, as the next case shows with " /".
    EXPECT_EQ(accessKey("// \t/system/x", "?type=1"), "system/x?type=1");
    EXPECT_EQ(accessKey("/system/x /", ""), "system/x /");
}

TEST(SuperAdminsTest, ReadsNumbersAndNumericTexts) {
    // Entries that are no unsigned number, here "x" and -2, are skipped without spoiling the rest
    // of the list.
    EXPECT_EQ(
        readSuperAdmins(frame::Config::fromString("[system]\nnotCheckAuthAdminIds = [1, \"7\", \"x\", -2]")),
        (std::set<uint64_t>{1, 7}));
    // A single value outside a list counts as a list of one.
    EXPECT_EQ(readSuperAdmins(frame::Config::fromString("[system]\nnotCheckAuthAdminIds = \"3\"")),
              std::set<uint64_t>{3});
    EXPECT_TRUE(readSuperAdmins(frame::Config{}).empty());
}

/// Keeps every value as text and hands out a fresh copy on each read, as the Redis store does.
class TextStore final : public cache::CacheStore {
  public:
    std::optional<Json> get(std::string_view key) override { return inner_.get(key); }
    void set(std::string_view key, const Json& value, std::chrono::milliseconds ttl) override {
        // A value that is already text is stored as it is, since dumping it would wrap it in a
        // second pair of quotes and the reader would decode a string instead of a list.
        inner_.set(key, value.is_string() ? value : Json(value.dump()), ttl);
    }
    void remove(std::string_view key) override { inner_.remove(key); }
    void removeMany(const std::vector<std::string>& keys) override { inner_.removeMany(keys); }

  private:
    cache::MemoryCacheStore inner_;
};

// No database link is registered here, so any table read would throw: a cached list must be served
// from the cache alone, decoded once per entry.
TEST(RuleSnapshotReuseTest, ReusesTheSnapshotWhileTheCacheHoldsTheSameEntry) {
    // Both kinds of store must give the same reuse. With text entries each read yields a new copy,
    // so recognising an unchanged entry cannot depend on where the value lies in memory.
    for (bool textMode : {false, true}) {
        SCOPED_TRACE(textMode ? "text entries" : "shared entries");
        std::unique_ptr<cache::CacheStore> store;
        if (textMode) {
            store = std::make_unique<TextStore>();
        } else {
            store = std::make_unique<cache::MemoryCacheStore>();
        }
        cache::TaggedCache cache(std::move(store));
        // The declaration order matters: the service is destroyed first, then the dictionary
        // service, then the cache both were built on.
        settings::DictDataService dicts(cache);
        RuleService service(cache, dicts);
        const std::vector<SysAuthRuleInfoRes> first = {rule(1, 0, "system/a"), rule(2, 1, "system/b", 0)};
        cache.set(cache::kSysAuthMenu, store::toJson(first), {}, cache::kSysAuthTag);

        auto a = service.snapshot();
        auto b = service.snapshot();
        // This compares the pointers, not the lists: the second call must hand back the very same
        // snapshot.
        EXPECT_EQ(a, b);
        EXPECT_EQ(ids(a->rules()), (std::vector<uint64_t>{1, 2}));
        EXPECT_EQ(a->rules()[1].status, 0u);
        EXPECT_EQ(a->rules()[0].name, "system/a");
        // The snapshot keeps the disabled rule 2, while the status list filters it out.
        EXPECT_EQ(ids(service.getMenuIsStatusList()), std::vector<uint64_t>{1});

        cache.set(cache::kSysAuthMenu, store::toJson(std::vector{rule(3, 0, "system/c")}), {},
                  cache::kSysAuthTag);
        auto c = service.snapshot();
        // `a` is still held here, so the new snapshot cannot land at the old address and make two
        // different lists compare equal.
        EXPECT_NE(c, a);
        EXPECT_EQ(ids(c->rules()), std::vector<uint64_t>{3});
        ASSERT_NE(c->findEnabled("system/c"), nullptr);
        EXPECT_EQ(a->findEnabled("system/c"), nullptr) << "a published snapshot never changes";
    }
}

}  // namespace
}  // namespace velmo::access
