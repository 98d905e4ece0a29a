// The role service against a real database and a real policy store: role rows and policy lines written
// together, the validation of the role form, the data scope with its department rows, deletion, the role
// list cache, and failures that must leave the role rows as they were.

#include "access/role_service.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "access/policy_store.hpp"
#include "access/role_dao.hpp"
#include "access/role_dept_dao.hpp"
#include "cache/cache.hpp"
#include "cache/cache_keys.hpp"
#include "frame/api_error.hpp"
#include "store/db_pool.hpp"
#include "support/api_failure.hpp"
#include "support/test_db.hpp"

namespace velmo::access {
namespace {

using Lines = std::vector<LineFields>;

constexpr const char* kModelFile = "config/rbac_model.conf";
constexpr const char* kPolicyFile = "config/rbac_policy.csv";

/// The parameters of a form, from a JSON object (lists as arrays, as a JSON body gives them).
frame::Params form(const Json& fields) {
    frame::Params p;
    for (const auto& [name, value] : fields.items()) p.set(name, value);
    return p;
}

/// The add request of a form, bound and validated as the route binds it.
AddRoleReq addReq(const Json& fields) { return frame::bindParams<AddRoleReq>(form(fields)); }
/// The edit request of a form, bound and validated as the route binds it.
EditRoleReq editReq(const Json& fields) { return frame::bindParams<EditRoleReq>(form(fields)); }

/// A data-scope request; the departments count as sent when there are any.
DataScopeReq scope(uint64_t roleId, uint64_t dataScope, std::vector<uint64_t> deptIds = {}) {
    DataScopeReq req;
    req.roleId = roleId;
    req.dataScope = dataScope;
    if (!deptIds.empty()) req.deptIds = std::move(deptIds);
    return req;
}

using velmo::test::failureOf;

class RoleServiceTest : public test::DbTest {
  protected:
    void SetUp() override {
        test::DbTest::SetUp();
        if (HasFatalFailure()) return;
        cache_ = std::make_unique<cache::TaggedCache>(std::make_unique<cache::MemoryCacheStore>());
        enforcer_ = std::make_unique<Enforcer>(kModelFile, kPolicyFile);
        service_ = std::make_unique<RoleService>(*cache_, *enforcer_);
    }

    RoleService& service() { return *service_; }
    PolicyStore& store() {
        std::string error;
        PolicyStore* s = enforcer_->get(error);
        if (s == nullptr) throw std::runtime_error(error);
        return *s;
    }
    /// Adds a role through the service and returns its id (the highest id afterwards).
    uint64_t addRole(const Json& fields) {
        service().addRolePost(addReq(fields));
        return store::asU64(db().acquire()->query("SELECT MAX(id) FROM sys_role").at(0).at(0)).value_or(0);
    }
    std::optional<SysRole> role(uint64_t id) { return sysRoleDao().findOne(id); }
    int64_t roleCount() { return sysRoleDao().query().count(); }
    /// The dept_id of every sys_role_dept row of the role, ascending.
    std::vector<int64_t> deptsOf(uint64_t roleId) {
        std::vector<int64_t> out;
        for (const auto& r : db().acquire()->query(
                 "SELECT dept_id FROM sys_role_dept WHERE role_id = ? ORDER BY dept_id", {roleId}))
            out.push_back(store::asI64(r.at(0)).value_or(-1));
        return out;
    }
    int64_t casbinRows(const std::string& v0) {
        return store::asI64(db().acquire()
                                ->query("SELECT COUNT(*) FROM casbin_rule WHERE ptype = 'p' AND v0 = ?", {v0})
                                .at(0)
                                .at(0))
            .value_or(-1);
    }
    Lines linesOf(uint64_t roleId) { return store().policiesOf(std::to_string(roleId)); }
    static Lines grants(uint64_t roleId, std::vector<std::string> rules) {
        Lines out;
        for (auto& r : rules) out.push_back({std::to_string(roleId), r, "All"});
        return out;
    }

    std::unique_ptr<cache::TaggedCache> cache_;
    std::unique_ptr<Enforcer> enforcer_;
    std::unique_ptr<RoleService> service_;
};

TEST_F(RoleServiceTest, AddWritesTheRowAndGrantsTheMenuIds) {
    const uint64_t id = addRole(
        {{"roleName", "编辑"}, {"status", "1"}, {"roleSort", "2.5"}, {"remark", "r"}, {"menuIds", {3, 5}}});
    const auto saved = role(id);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, "编辑");
    EXPECT_EQ(saved->status, 1u);
    EXPECT_EQ(saved->listOrder, 2.5);
    EXPECT_EQ(saved->remark, "r");
    EXPECT_EQ(linesOf(id), grants(id, {"3", "5"}));
    EXPECT_EQ(casbinRows(std::to_string(id)), 2);
    EXPECT_EQ(service().getFilteredNamedPolicy(id), (std::vector<uint64_t>{3, 5}));

    // Absent parameters are written as the column defaults; no menuIds grant nothing.
    const uint64_t bare = addRole({{"roleName", "bare"}});
    const auto plain = role(bare);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 0u);
    EXPECT_EQ(plain->listOrder, 0);
    EXPECT_EQ(plain->remark, "");
    EXPECT_EQ(linesOf(bare), Lines{});
}

TEST_F(RoleServiceTest, RoleNameIsRequiredAndAtMostTwentyCharacters) {
    const std::string twenty = "角色名称角色名称角色名称角色名称角色名称";  // 20 characters, 60 bytes
    struct Case {
        Json fields;
        const char* message;
    };
    const Case cases[] = {
        {{{"roleName", twenty}}, ""},
        {{{"roleName", twenty + "x"}}, "名称应在1到20个字符之间"},
        {{{"roleName", ""}}, "请填写角色名称"},
        {{{"status", "1"}}, "请填写角色名称"},
    };
    int64_t expected = roleCount();
    for (const auto& c : cases) {
        EXPECT_EQ(failureOf([&] { service().addRolePost(addReq(c.fields)); }), c.message) << c.fields.dump();
        if (*c.message == '\0') ++expected;
        EXPECT_EQ(roleCount(), expected) << c.fields.dump();
    }
    const uint64_t id = addRole({{"roleName", "a"}});
    EXPECT_EQ(failureOf([&] {
                  service().editRolePost(editReq({{"roleId", id}, {"roleName", twenty + "x"}}));
              }),
              "名称应在1到20个字符之间");
    EXPECT_EQ(role(id)->name, "a");
}

TEST_F(RoleServiceTest, EditReplacesTheRowAndTheLines) {
    const uint64_t id = addRole({{"roleName", "a"}, {"menuIds", {3, 5}}});
    const uint64_t other = addRole({{"roleName", "b"}, {"menuIds", {3}}});
    service().editRolePost(editReq({{"roleId", id}, {"roleName", "a2"}, {"status", 1}, {"menuIds", {5}}}));
    EXPECT_EQ(role(id)->name, "a2");
    EXPECT_EQ(role(id)->status, 1u);
    EXPECT_EQ(linesOf(id), grants(id, {"5"}));
    EXPECT_EQ(casbinRows(std::to_string(id)), 1);
    EXPECT_EQ(linesOf(other), grants(other, {"3"}));

    EXPECT_EQ(failureOf([&] { service().editRolePost(editReq({{"roleName", "x"}})); }), "缺少更新条件Id");
    EXPECT_EQ(failureOf([&] {
                  service().editRolePost(editReq({{"roleId", "abc"}, {"roleName", "x"}}));
              }),
              "缺少更新条件Id");
    EXPECT_EQ(role(id)->name, "a2");

    // Saving is keyed on the id: an id no role has becomes a new role with that id.
    service().editRolePost(editReq({{"roleId", 500}, {"roleName", "new"}, {"menuIds", {7}}}));
    ASSERT_TRUE(role(500));
    EXPECT_EQ(role(500)->name, "new");
    EXPECT_EQ(linesOf(500), grants(500, {"7"}));
}

TEST_F(RoleServiceTest, FailedPolicyWritesRollTheRoleRowsBack) {
    const uint64_t id = addRole({{"roleName", "a"}, {"menuIds", {3}}});
    const int64_t before = roleCount();
    db().acquire()->exec("DROP TABLE casbin_rule");

    EXPECT_NE(failureOf([&] {
                  service().editRolePost(editReq({{"roleId", id}, {"roleName", "b"}, {"menuIds", {4}}}));
              }),
              "");
    EXPECT_EQ(role(id)->name, "a");
    EXPECT_EQ(linesOf(id), grants(id, {"3"})) << "the failed removal changed no line in memory";

    EXPECT_NE(failureOf([&] { service().addRolePost(addReq({{"roleName", "c"}, {"menuIds", {4}}})); }), "");
    EXPECT_EQ(roleCount(), before);
}

TEST_F(RoleServiceTest, UnavailableStoreFailsTheChangeWithItsError) {
    Enforcer broken("config/no_such_model.conf", kPolicyFile);
    RoleService service(*cache_, broken);
    std::string error;
    ASSERT_EQ(broken.get(error), nullptr);
    EXPECT_EQ(failureOf([&] { service.addRolePost(addReq({{"roleName", "a"}, {"menuIds", {3}}})); }), error);
    EXPECT_EQ(roleCount(), 0);
    EXPECT_EQ(failureOf([&] { service.getFilteredNamedPolicy(1); }), error);
}

TEST_F(RoleServiceTest, CustomDataScopeReplacesTheDepartmentRows) {
    const uint64_t id = addRole({{"roleName", "a"}});
    const uint64_t other = addRole({{"roleName", "b"}});
    service().roleDataScope(scope(other, 2, {4}));

    service().roleDataScope(scope(id, 2, {4, 7}));
    EXPECT_EQ(role(id)->dataScope, 2u);
    EXPECT_EQ(deptsOf(id), (std::vector<int64_t>{4, 7}));

    // Another scope keeps the rows; the custom scope without departments fails and changes nothing.
    service().roleDataScope(scope(id, 1));
    EXPECT_EQ(role(id)->dataScope, 1u);
    EXPECT_EQ(deptsOf(id), (std::vector<int64_t>{4, 7}));
    EXPECT_EQ(failureOf([&] { service().roleDataScope(scope(id, 2)); }), "设置失败");
    EXPECT_EQ(role(id)->dataScope, 1u);
    EXPECT_EQ(deptsOf(id), (std::vector<int64_t>{4, 7}));

    service().roleDataScope(scope(id, 2, {9}));
    EXPECT_EQ(deptsOf(id), (std::vector<int64_t>{9}));
    EXPECT_EQ(deptsOf(other), (std::vector<int64_t>{4}));
    EXPECT_EQ(service().getRoleDepts(id), (std::vector<int64_t>{9}));
    EXPECT_TRUE(service().getRoleDepts(id + other + 1).empty());

    db().acquire()->exec("DROP TABLE sys_role_dept");
    EXPECT_EQ(failureOf([&] { service().getRoleDepts(id); }), "获取数据失败");
}

TEST_F(RoleServiceTest, DeleteRemovesRowsLinesAndDepartmentsButNotGroupings) {
    const uint64_t id = addRole({{"roleName", "a"}, {"menuIds", {3, 5}}});
    const uint64_t kept = addRole({{"roleName", "b"}, {"menuIds", {3}}});
    service().roleDataScope(scope(id, 2, {4}));
    service().roleDataScope(scope(kept, 2, {4}));
    store().addGrouping("7", std::to_string(id));

    service().deleteByIds({static_cast<int64_t>(id)});
    EXPECT_FALSE(role(id));
    EXPECT_EQ(linesOf(id), Lines{});
    EXPECT_EQ(casbinRows(std::to_string(id)), 0);
    EXPECT_EQ(deptsOf(id), std::vector<int64_t>{});
    EXPECT_EQ(store().groupingsOf("7"), (Lines{{"7", std::to_string(id)}}));

    ASSERT_TRUE(role(kept));
    EXPECT_EQ(linesOf(kept), grants(kept, {"3"}));
    EXPECT_EQ(deptsOf(kept), (std::vector<int64_t>{4}));
}

TEST_F(RoleServiceTest, RoleListIsCachedUntilARoleChanges) {
    const uint64_t b = addRole({{"roleName", "b"}, {"roleSort", 2}});
    const uint64_t a = addRole({{"roleName", "a"}, {"roleSort", 1}});
    const uint64_t c = addRole({{"roleName", "c"}, {"roleSort", 1}});
    auto ids = [](const std::vector<SysRole>& roles) {
        std::vector<uint64_t> out;
        for (const auto& r : roles) out.push_back(r.id);
        return out;
    };
    EXPECT_EQ(ids(service().getRoleList()), (std::vector<uint64_t>{a, c, b}));
    EXPECT_TRUE(cache_->get(cache::kSysRole));

    // A row written behind the service's back is not seen while the list is cached...
    db().acquire()->exec("INSERT INTO sys_role (id, name, list_order) VALUES (900, 'z', 0)");
    EXPECT_EQ(service().getRoleList().size(), 3u);
    // ...and every change of the service drops it, so the next read sees the table again.
    service().statusSetRole({.roleId = a, .status = 1});
    EXPECT_FALSE(cache_->get(cache::kSysRole));
    const auto fresh = service().getRoleList();
    EXPECT_EQ(ids(fresh), (std::vector<uint64_t>{900, a, c, b}));
    EXPECT_EQ(fresh[1].status, 1u);
}

TEST_F(RoleServiceTest, SearchFiltersByNameAndStatusAndPagesById) {
    for (int i = 1; i <= 12; ++i) {
        addRole({{"roleName", (i % 2 ? "odd" : "even") + std::to_string(i)}, {"status", i % 3 == 0 ? 1 : 0}});
    }
    auto names = [](const store::Page<SysRole>& page) {
        std::vector<std::string> out;
        for (const auto& r : page.rows) out.push_back(r.name);
        return out;
    };
    const auto first = service().getRoleListSearch({});
    EXPECT_EQ(first.currentPage, 1);
    EXPECT_EQ(first.total, 12);
    ASSERT_EQ(first.rows.size(), 10u);
    EXPECT_EQ(first.rows.front().name, "odd1");

    SelectPageReq filtered;
    filtered.roleName = "even";
    filtered.status = "1";
    filtered.page.beginTime = "2030-01-01";  // accepted and ignored: roles carry no time
    EXPECT_EQ(names(service().getRoleListSearch(filtered)), (std::vector<std::string>{"even6", "even12"}));

    SelectPageReq second;
    second.page.pageNum = 2;
    second.page.pageSize = 5;
    EXPECT_EQ(names(service().getRoleListSearch(second)),
              (std::vector<std::string>{"even6", "odd7", "even8", "odd9", "even10"}));
}

TEST_F(RoleServiceTest, RepeatedDepartmentIsWrittenOnce) {
    const uint64_t id = addRole({{"roleName", "a"}});
    service().roleDataScope(scope(id, 2, {4, 7, 4, 7, 4}));
    EXPECT_EQ(role(id)->dataScope, 2u);
    EXPECT_EQ(deptsOf(id), (std::vector<int64_t>{4, 7}));
    // The request itself is echoed as it was sent.
    EXPECT_EQ(scope(id, 2, {4, 4}).toJson()["DeptIds"], (Json{4, 4}));
}

/// A trigger that refuses the statements `event` (INSERT, DELETE) on `table` whose row matches `when`.
void refuse(store::Db& db, const std::string& table, const std::string& event, const std::string& when) {
    db.acquire()->exec("CREATE TRIGGER refuse_" + table + " BEFORE " + event + " ON " + table +
                       " FOR EACH ROW BEGIN IF " + when +
                       " THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'; END IF; END");
}

TEST_F(RoleServiceTest, ChangesWhosePolicyWriteFailsLeaveNeitherRowsNorLines) {
    const uint64_t kept = addRole({{"roleName", "kept"}, {"menuIds", {3}}});
    service().roleDataScope(scope(kept, 2, {4}));
    const int64_t roles = roleCount();
    // The first line of each change is written, the second refused: nothing of the change may remain.
    refuse(db(), "casbin_rule", "INSERT", "NEW.v1 = '5'");

    EXPECT_EQ(failureOf([&] {
                  service().addRolePost(addReq({{"roleName", "new"}, {"menuIds", {4, 5}}}));
              }),
              "设置角色权限失败");
    EXPECT_EQ(roleCount(), roles);
    EXPECT_EQ(casbinRows(std::to_string(kept + 1)), 0);
    EXPECT_EQ(store().lines(kPolicyKind), grants(kept, {"3"}));

    EXPECT_EQ(
        failureOf([&] {
            service().editRolePost(editReq({{"roleId", kept}, {"roleName", "renamed"}, {"menuIds", {4, 5}}}));
        }),
        "设置角色权限失败");
    EXPECT_EQ(role(kept)->name, "kept");
    EXPECT_EQ(casbinRows(std::to_string(kept)), 1);
    EXPECT_EQ(linesOf(kept), grants(kept, {"3"}));

    // A delete that fails after removing the role's lines keeps them, in the table and in memory.
    refuse(db(), "sys_role_dept", "DELETE", "OLD.dept_id = 4");
    EXPECT_EQ(failureOf([&] { service().deleteByIds({static_cast<int64_t>(kept)}); }), "删除失败");
    EXPECT_TRUE(role(kept));
    EXPECT_EQ(casbinRows(std::to_string(kept)), 1);
    EXPECT_EQ(linesOf(kept), grants(kept, {"3"}));
    EXPECT_EQ(deptsOf(kept), (std::vector<int64_t>{4}));
}

// Every role change holds its transaction's connection while it writes its policy lines; those must go
// through the same connection, or enough concurrent changes hold every pooled connection while each
// waits for another. Two connections, sixteen writers.
TEST_F(RoleServiceTest, ConcurrentEditsOnATwoConnectionPoolFinishConsistent) {
    constexpr int kThreads = 16;
    constexpr int kEdits = 10;
    constexpr int kRoles = 4;
    std::vector<uint64_t> ids;
    for (int r = 0; r < kRoles; ++r) ids.push_back(addRole({{"roleName", "role" + std::to_string(r)}}));
    store().lines(kPolicyKind);  // the store is loaded on the wide pool, before the narrow one is in place

    store::DbSettings narrow = testDb().settings();
    narrow.poolSize = 2;
    const auto wide = store::Db::getDefault();
    const auto pool = std::make_shared<store::Db>(narrow);
    store::Db::setDefault(pool);

    // The rules an edit grants, named by its thread and number; the role's name records the same pair.
    auto rulesOf = [](int thread, int edit) {
        return std::vector<std::string>{std::to_string(1000 + thread * 100 + edit), std::to_string(edit + 1)};
    };
    std::mutex failuresLock;
    std::vector<std::string> failures;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const uint64_t id = ids[t % kRoles];
            for (int e = 0; e < kEdits; ++e) {
                Json menuIds = Json::array();
                for (const auto& r : rulesOf(t, e)) menuIds.push_back(r);
                try {
                    service().editRolePost(editReq({{"roleId", id},
                                                    {"roleName", std::to_string(t) + "-" + std::to_string(e)},
                                                    {"menuIds", menuIds}}));
                } catch (const std::exception& ex) {
                    std::lock_guard lock(failuresLock);
                    failures.push_back(ex.what());
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(pool->pool().idleCount(), pool->pool().openCount()) << "every connection was handed back";
    store::Db::setDefault(wide);

    EXPECT_EQ(failures, std::vector<std::string>{});
    for (uint64_t id : ids) {
        // The last committed edit of the role wrote both its row and its lines.
        const std::string name = role(id)->name;
        const size_t dash = name.find('-');
        ASSERT_NE(dash, std::string::npos) << name;
        const auto expected =
            grants(id, rulesOf(std::stoi(name.substr(0, dash)), std::stoi(name.substr(dash + 1))));
        EXPECT_EQ(linesOf(id), expected) << name;
        Lines table;
        for (const auto& r : db().acquire()->query(
                 "SELECT v0, v1, v2 FROM casbin_rule WHERE ptype = 'p' AND v0 = ?", {std::to_string(id)}))
            table.push_back({store::asText(r.at(0)).value_or(""), store::asText(r.at(1)).value_or(""),
                             store::asText(r.at(2)).value_or("")});
        EXPECT_EQ(table, expected) << name;
    }
}

}  // namespace
}  // namespace velmo::access
