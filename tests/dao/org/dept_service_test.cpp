// The department service against a real database: the signed-in user's department, the filtered list,
// the role's departments, add, edit with its parent-loop refusal, delete with every descendant, the
// cache drops, and walks over looping rows written straight into the table.

#include "org/dept_service.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "cache/cache.hpp"
#include "cache/cache_keys.hpp"
#include "frame/api_error.hpp"
#include "store/db_pool.hpp"
#include "support/api_failure.hpp"
#include "support/test_db.hpp"

namespace velmo::org {
namespace {

// Two fixtures cover two ways of reporting failure. The first opens a database and calls the free
// function getDept, which returns its failure in a flag. The second builds a DeptService over an
// in-memory tagged cache, and its failures arrive as ApiError messages that failureOf turns into
// text. Tests change sys_dept with plain SQL, call the service, and mostly read rows back with
// SQL, so a write is not judged by the service's own reads. Cache drops are seen through a probe
// entry, which must be filed again after a call that dropped it.
class UserDeptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto server = test::testServerSettings();
        // A fatal assertion leaves SetUp at once, so the settings are not dereferenced when
        // absent, and GoogleTest then skips the test body.
        ASSERT_TRUE(server) << test::kNoTestServer;
        db_.emplace(*server);
        auto conn = store::db().acquire();
        conn->exec(
            "INSERT INTO sys_dept (dept_id, parent_id, dept_name, status) VALUES (7, 0, '研发部门', '1')");
        // Department 8 has the same parent and status as 7, so only deleted_at can make the lookup
        // treat it differently.
        conn->exec(
            "INSERT INTO sys_dept (dept_id, parent_id, dept_name, status, deleted_at) "
            "VALUES (8, 0, '已删除', '1', '2024-01-01 00:00:00')");
    }
    // Optional because the settings it is built from are known only inside SetUp.
    std::optional<test::TestDb> db_;
};

TEST_F(UserDeptTest, ReadsNameOfTheUsersDepartment) {
    frame::CtxUser user;
    user.id = 1;
    user.deptId = 7;
    UserDept found = getDept(user);
    EXPECT_FALSE(found.error);
    EXPECT_EQ(found.dept.deptId, 7);
    EXPECT_EQ(found.dept.deptName, "研发部门");
}

TEST_F(UserDeptTest, MissingOrDeletedDepartmentIsEmptyWithoutError) {
    // 0 stands for a user without a department, 8 is the soft-deleted row and 999 has no row. All
    // three must look alike to the caller: no error and a default record with id 0.
    for (uint64_t deptId : {0u, 8u, 999u}) {
        frame::CtxUser user;
        user.deptId = deptId;
        UserDept found = getDept(user);
        EXPECT_FALSE(found.error) << deptId;
        EXPECT_EQ(found.dept.deptId, 0) << deptId;
        EXPECT_EQ(found.dept.deptName, "") << deptId;
    }
}

TEST_F(UserDeptTest, ReadErrorIsReturnedWithEmptyRecord) {
    // With the table gone the query itself fails. The error flag is what lets a caller tell this
    // from a missing department, since the record is empty in both cases.
    store::db().acquire()->exec("DROP TABLE sys_dept");
    frame::CtxUser user;
    user.deptId = 7;
    UserDept found = getDept(user);
    EXPECT_TRUE(found.error);
    EXPECT_EQ(found.dept.deptName, "");
}

/// The message of the ApiError `f` throws, or "" when it throws none.
using velmo::test::failureOf;

// Compared for equality with the thrown message, so it has to match the service's text exactly.
constexpr const char* kLoop = "上级部门不能是自己或自己的下级部门";

class DeptServiceTest : public test::DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        // A fatal failure in the base SetUp ends only that function, so without this check the
        // inserts below would still run.
        if (HasFatalFailure()) return;
        cache_ = std::make_unique<cache::TaggedCache>(std::make_unique<cache::MemoryCacheStore>());
        service_ = std::make_unique<DeptService>(*cache_);
        // 1 root, 2 and 3 below it, 4 below 2 (disabled), 5 below 4, 6 a second root; 9 soft-deleted.
        for (auto [id, parent, name, status] :
             std::vector<std::tuple<int, int, const char*, const char*>>{{1, 0, "总部", "1"},
                                                                         {2, 1, "研发部", "1"},
                                                                         {3, 1, "市场部", "1"},
                                                                         {4, 2, "研发一组", "0"},
                                                                         {5, 4, "研发一组甲", "1"},
                                                                         {6, 0, "分部", "1"}}) {
            exec("INSERT INTO sys_dept (dept_id, parent_id, dept_name, status) VALUES (?, ?, ?, ?)",
                 {id, parent, std::string(name), std::string(status)});
        }
        // Placed under root 1 with status '1', so a query or walk that ignored deleted_at would
        // show 9 as one more child of 1.
        exec(
            "INSERT INTO sys_dept (dept_id, parent_id, dept_name, status, deleted_at) "
            "VALUES (9, 1, '已删除', '1', NOW())");
    }

    /// The ids of the live departments, ascending.
    std::vector<int64_t> liveIds() {
        std::vector<int64_t> out;
        for (const auto& r : rows("SELECT dept_id FROM sys_dept WHERE deleted_at IS NULL ORDER BY dept_id")) {
            out.push_back(*r.getI64("dept_id"));
        }
        return out;
    }
    int64_t parentOf(int64_t id) {
        return *rows("SELECT parent_id FROM sys_dept WHERE dept_id = ?", {id}).at(0).getI64("parent_id");
    }
    /// Files a probe entry under the tag that department changes drop.
    void fileProbe() { cache_->set("probe", Json(1), std::chrono::milliseconds{0}, cache::kSysAuthTag); }
    // True as long as the tag was not dropped since fileProbe. This relies on the zero duration
    // not expiring the entry at once; otherwise the tests that expect a kept probe would fail.
    bool probeKept() { return cache_->get("probe").has_value(); }

    static std::vector<int64_t> ids(const std::vector<SysDept>& list) {
        std::vector<int64_t> out;
        for (const auto& d : list) out.push_back(d.deptId);
        return out;
    }
    // For results whose order is not under test. The loop test compares ids unsorted and so also
    // pins the order of the walk.
    static std::vector<int64_t> sorted(std::vector<int64_t> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
    // Fills only the parent, name and status and leaves the rest of the form at its defaults,
    // ancestors included. The default name doubles as a marker: finding it in the table shows that
    // an edit wrote a row.
    static EditParams edit(int64_t id, int64_t parent, std::string name = "改名") {
        EditParams p;
        p.id = id;
        p.dept.parentId = parent;
        p.dept.deptName = std::move(name);
        p.dept.status = "1";
        p.updatedBy = 7;
        return p;
    }

    // Declared before service_, so it is destroyed after the service that was built on it.
    std::unique_ptr<cache::TaggedCache> cache_;
    std::unique_ptr<DeptService> service_;
};

TEST_F(DeptServiceTest, ListFiltersAndExcludesOnlyTheNamedDepartment) {
    struct Case {
        SysDeptSearchParams params;
        std::vector<int64_t> expected;
    };
    // The parameters are the excluded id, the name text and the status; 0 or an empty text
    // switches that filter off. The name matches anywhere: "研发" finds 2, 4 and 5, and adding
    // status "0" leaves only 4.
    const Case cases[] = {
        {{}, {1, 2, 3, 4, 5, 6}},  {{0, "研发", ""}, {2, 4, 5}},   {{0, "", "1"}, {1, 2, 3, 5, 6}},
        {{0, "研发", "0"}, {4}},   {{2, "", ""}, {1, 3, 4, 5, 6}},  // its children stay
        {{0, "%", ""}, {}},  // the pattern characters of the text are literal
        {{0, "无此部门", ""}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params.deptName + "/" + c.params.status + "/" + std::to_string(c.params.excludeId));
        EXPECT_EQ(sorted(ids(service_->getList(c.params))), c.expected);
    }
}

TEST_F(DeptServiceTest, AddStoresTheFormWithItsCreatorAndDropsTheTag) {
    fileProbe();
    SysDeptAddParams add;
    add.dept.parentId = 1;
    add.dept.deptName = "新部门";
    add.dept.orderNum = 3;
    add.dept.leader = "张三";
    add.dept.phone = "010-1";
    add.dept.email = "a@b.cn";
    add.dept.status = "1";
    // The service stores this text as sent and does not derive it from parentId.
    add.dept.ancestors = "0,1";
    add.createdBy = 42;
    service_->add(add);
    EXPECT_FALSE(probeKept());
    const auto r = rows("SELECT * FROM sys_dept WHERE dept_name = '新部门'");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].getI64("parent_id"), 1);
    EXPECT_EQ(r[0].getI64("order_num"), 3);
    EXPECT_EQ(r[0].getText("leader"), "张三");
    EXPECT_EQ(r[0].getText("phone"), "010-1");
    EXPECT_EQ(r[0].getText("email"), "a@b.cn");
    EXPECT_EQ(r[0].getText("ancestors"), "0,1");
    EXPECT_EQ(r[0].getU64("created_by"), 42u);
    // The form carries no creation time, so a non-null value here was filled in during the insert.
    EXPECT_TRUE(r[0].getText("created_at"));
}

TEST_F(DeptServiceTest, EditWritesTheFormAndKeepsIdAndCreator) {
    // Gives the row a known creator and ancestors text, so the edit can be seen to keep the first
    // and overwrite the second.
    exec("UPDATE sys_dept SET created_by = 3, ancestors = 'old' WHERE dept_id = 3");
    fileProbe();
    EditParams p = edit(3, 6, "市场二部");
    service_->editDept(p);
    EXPECT_FALSE(probeKept());
    const auto r = rows("SELECT * FROM sys_dept WHERE dept_id = 3");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].getI64("parent_id"), 6);
    EXPECT_EQ(r[0].getText("dept_name"), "市场二部");
    EXPECT_EQ(r[0].getText("ancestors"), "") << "an absent ancestors text is stored empty";
    EXPECT_EQ(r[0].getU64("created_by"), 3u);
    EXPECT_EQ(r[0].getI64("updated_by"), 7);

    // No id and an id of no department change nothing and succeed.
    service_->editDept(edit(0, 0));
    service_->editDept(edit(777, 1));
    // Neither call is wrapped in failureOf, so a throw would fail the test. Id 0 with parent 0 is
    // thus not refused as a department below itself.
    EXPECT_EQ(rows("SELECT dept_id FROM sys_dept WHERE dept_name = '改名'").size(), 0u);
}

TEST_F(DeptServiceTest, EditRefusesAParentInsideTheOwnSubtree) {
    struct Case {
        int64_t id;
        int64_t parent;
        bool refused;
    };
    // The check follows the whole subtree of the edited department. For 2 that is 4 and then 5, so
    // parent 5 is refused although the disabled 4 lies between them.
    const Case cases[] = {
        {2, 2, true},   // itself
        {2, 4, true},   // a child
        {2, 5, true},   // a grandchild below a disabled child
        {1, 5, true},   // deep below a root
        {4, 3, false},  // a sibling's subtree
        {5, 1, false},  // an ancestor
        {3, 0, false},  // a root
        {2, 9, false},  // a soft-deleted department is no descendant
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " below " + std::to_string(c.parent));
        const int64_t before = parentOf(c.id);
        // Filed anew in each round, because an accepted edit in an earlier round has dropped it.
        fileProbe();
        const std::string failure = failureOf([&] { service_->editDept(edit(c.id, c.parent)); });
        if (c.refused) {
            EXPECT_EQ(failure, kLoop);
            EXPECT_EQ(parentOf(c.id), before) << "nothing written";
            EXPECT_TRUE(probeKept()) << "a refused edit keeps the cache";
        } else {
            EXPECT_EQ(failure, "");
            EXPECT_EQ(parentOf(c.id), c.parent);
            // Restores the seeded tree for the next case; without it 4 would stay below 3 after
            // the fifth case. The changed name remains, but no case reads it.
            exec("UPDATE sys_dept SET parent_id = ? WHERE dept_id = ?", {before, c.id});
        }
    }
}

TEST_F(DeptServiceTest, DeleteTakesEveryDescendantOfAnyStatusSoftly) {
    fileProbe();
    service_->delDept(2);
    EXPECT_FALSE(probeKept());
    EXPECT_EQ(liveIds(), (std::vector<int64_t>{1, 3, 6}));
    const auto gone = rows("SELECT dept_id FROM sys_dept WHERE deleted_at IS NOT NULL ORDER BY dept_id");
    // The four are 2 with its descendants 4 and 5, plus 9, which was already deleted by the seed.
    ASSERT_EQ(gone.size(), 4u) << "rows are marked, not removed";

    // An id of no department succeeds and changes nothing.
    fileProbe();
    service_->delDept(12345);
    // Unlike a refused edit, a delete that matches no row still drops the tag.
    EXPECT_FALSE(probeKept());
    EXPECT_EQ(liveIds(), (std::vector<int64_t>{1, 3, 6}));
}

TEST_F(DeptServiceTest, DeleteLeavesUsersAndRoleRowsOfTheDepartments) {
    exec("INSERT INTO sys_role_dept (role_id, dept_id) VALUES (1, 3)");
    exec("INSERT INTO sys_user (user_name, mobile, dept_id) VALUES ('u3', '1', 3)");
    service_->delDept(3);
    // The links now point at a deleted department. A lookup such as getDept answers that with an
    // empty record, as the case of department 8 shows.
    EXPECT_EQ(rows("SELECT * FROM sys_role_dept WHERE dept_id = 3").size(), 1u);
    EXPECT_EQ(rows("SELECT * FROM sys_user WHERE dept_id = 3 AND deleted_at IS NULL").size(), 1u);
}

// Rows written straight into the table may loop; the service's walks still end.
TEST_F(DeptServiceTest, WalksOverStoredLoopsEnd) {
    // 2 -> 4 -> 5 -> 2 closes a loop; 1 loses its child 2 that way. 6 becomes its own parent.
    exec("UPDATE sys_dept SET parent_id = 5 WHERE dept_id = 2");
    exec("UPDATE sys_dept SET parent_id = 6 WHERE dept_id = 6");

    // The walk goes 2, 4, 5 and meets 2 again, where it stops. The starting department is not
    // listed among its own descendants.
    EXPECT_EQ(ids(DeptService::findSonByParentId(service_->getList({}), 2)), (std::vector<int64_t>{4, 5}));
    // The tree is built downwards from parent 0. The loop of 2, 4 and 5 and the self-parented 6
    // cannot be reached from there, so they are absent from it.
    const auto tree = DeptService::getDeptListTree(0, service_->getList({}));
    ASSERT_EQ(tree.size(), 1u) << "only 1 is still a root";
    ASSERT_EQ(tree[0].children.size(), 1u);
    EXPECT_EQ(tree[0].children[0].dept.deptId, 3);

    // An edit inside the loop sees its own loop members as descendants and is refused.
    EXPECT_EQ(failureOf([&] { service_->editDept(edit(4, 2)); }), kLoop);
    // Moving a loop member below a root breaks the loop.
    service_->editDept(edit(2, 1));
    // Descendants come depth first: 2 is followed by its own 4 and 5 before its sibling 3.
    EXPECT_EQ(ids(DeptService::findSonByParentId(service_->getList({}), 1)),
              (std::vector<int64_t>{2, 4, 5, 3}));

    // Deleting a department of a loop takes the whole loop and ends.
    exec("UPDATE sys_dept SET parent_id = 5 WHERE dept_id = 2");
    // Starting at 4, the walk marks 5 and 2 as well and ends on returning to 4.
    service_->delDept(4);
    EXPECT_EQ(liveIds(), (std::vector<int64_t>{1, 3, 6}));
    // Department 6 is its own only child, the shortest possible loop, and is still deleted.
    service_->delDept(6);
    EXPECT_EQ(liveIds(), (std::vector<int64_t>{1, 3}));
}

TEST_F(DeptServiceTest, OneDepartmentByIdSkipsDeletedRows) {
    auto one = service_->getDeptById(2);
    // Fatal, because the next line dereferences the result. A missing department gives an empty
    // result, while a database failure throws.
    ASSERT_TRUE(one);
    EXPECT_EQ(one->deptName, "研发部");
    EXPECT_FALSE(service_->getDeptById(9)) << "soft-deleted";
    EXPECT_FALSE(service_->getDeptById(999));
}

TEST_F(DeptServiceTest, DatabaseFailuresGiveFixedMessagesAndKeepTheCache) {
    exec("DROP TABLE sys_dept");
    fileProbe();
    EXPECT_EQ(failureOf([&] { service_->getList({}); }), "获取数据失败");
    EXPECT_EQ(failureOf([&] { service_->getDeptById(1); }), "获取数据失败");
    EXPECT_EQ(failureOf([&] { service_->add({}); }), "添加失败");
    // The loop check has to read the departments before anything is written, yet a failure
    // anywhere in the edit gives the edit message, not the read message.
    EXPECT_EQ(failureOf([&] { service_->editDept(edit(2, 1)); }), "编辑失败");
    EXPECT_EQ(failureOf([&] { service_->delDept(2); }), "删除失败");
    // One probe serves all five calls: had any of them dropped the tag despite failing, it would
    // be gone.
    EXPECT_TRUE(probeKept());
}

}  // namespace
}  // namespace velmo::org
