// The department of the signed-in user.

#include <gtest/gtest.h>

#include "org/dept_service.hpp"
#include "store/db_pool.hpp"
#include "support/test_db.hpp"

namespace velmo::org {
namespace {

class UserDeptTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto server = test::testServerSettings();
        if (!server) GTEST_SKIP() << "no test database server (VELMO_TEST_MYSQL_*)";
        db_.emplace(*server);
        auto conn = store::db().acquire();
        conn->exec("INSERT INTO sys_dept (dept_id, parent_id, dept_name, status) VALUES (7, 0, '研发部门', '1')");
        conn->exec("INSERT INTO sys_dept (dept_id, parent_id, dept_name, status, deleted_at) "
                   "VALUES (8, 0, '已删除', '1', '2024-01-01 00:00:00')");
    }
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
    store::db().acquire()->exec("DROP TABLE sys_dept");
    frame::CtxUser user;
    user.deptId = 7;
    UserDept found = getDept(user);
    EXPECT_TRUE(found.error);
    EXPECT_EQ(found.dept.deptName, "");
}

}  // namespace
}  // namespace velmo::org
