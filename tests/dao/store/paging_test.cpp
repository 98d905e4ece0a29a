// Paged reads and many-row inserts against the real schema.

#include "store/paging.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "access/role.hpp"
#include "access/role_dao.hpp"
#include "frame/api_error.hpp"
#include "settings/config.hpp"
#include "store/db_error.hpp"
#include "store/db_pool.hpp"
#include "support/test_db.hpp"

namespace velmo {
namespace {

// Reads pages of roles through readPage and writes many rows with insertAll. A page is one count
// plus one slice of an ordered query, and the tests check both as well as the error when no
// connection is free. Queries made by the DAOs run on the default Db, which one test swaps for a
// small pool and then puts back.
class PagingTest : public test::DbTest {
  protected:
    void addRoles(int count) {
        std::vector<store::Data> rows;
        // Counting from 1 keeps the name and list_order in step: "role 21" has list_order 21.
        for (int i = 1; i <= count; ++i)
            rows.push_back({{"name", "role " + std::to_string(i)}, {"list_order", i}});
        EXPECT_EQ(access::sysRoleDao().query().insertAll(rows), static_cast<uint64_t>(count));
    }
    static frame::PageReq pageOf(int64_t number, int64_t size) {
        frame::PageReq page;
        page.pageNum = number;
        page.pageSize = size;
        return page;
    }
};

TEST_F(PagingTest, ReadsTheCountAndOnePage) {
    addRoles(25);
    // Sorted by name, "role 10" would come before "role 2"; list_order keeps the numeric order.
    const auto ordered = access::sysRoleDao().query().orderAsc("list_order");
    const struct {
        int64_t number;
        int64_t size;
        std::vector<std::string> names;
    } cases[] = {
        {1, 2, {"role 1", "role 2"}},
        {3, 10, {"role 21", "role 22", "role 23", "role 24", "role 25"}},
        {4, 10, {}},
    };
    // With 25 roles, page 3 of size 10 skips 20 and gets the last 5. Page 4 skips 30 and is empty,
    // yet it still reports the total of 25 and its own number.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        auto page = store::readPage<access::SysRole>(ordered, pageOf(c.number, c.size));
        EXPECT_EQ(page.total, 25);
        EXPECT_EQ(page.currentPage, c.number);
        std::vector<std::string> names;
        for (const auto& role : page.rows) names.push_back(role.name);
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(PagingTest, NoConnectionInTimeIsTheCountsFailure) {
    addRoles(3);
    // A pool of one connection, held by the test: the page cannot get one.
    const auto original = store::Db::getDefault();
    auto settings = testDb().settings();
    settings.poolSize = 1;
    // A short wait, so the refused acquire fails after 50 ms.
    settings.acquireTimeoutMs = 50;
    auto small = std::make_shared<store::Db>(settings);
    // From here the DAO queries use the small pool; the last line restores the original for the
    // tests that follow.
    store::Db::setDefault(small);
    {
        auto held = small->acquire();
        try {
            // The count runs before the rows are read, so its message is the one reported.
            store::readPage<access::SysRole>(access::sysRoleDao().query(), pageOf(1, 10), "count refused",
                                             "rows refused");
            ADD_FAILURE() << "a page without a connection was read";
        } catch (const frame::ApiError& e) {
            EXPECT_STREQ(e.what(), "count refused");
        }
    }
    // Handed back: the same pool serves the page.
    EXPECT_EQ(store::readPage<access::SysRole>(access::sysRoleDao().query(), pageOf(1, 10)).rows.size(), 3u);
    store::Db::setDefault(original);
}

TEST_F(PagingTest, InsertAllWritesEveryRowOrRefusesRowsOfDifferentColumns) {
    const auto& dao = settings::sysConfigDao();
    // No rows is a valid request that stores nothing, not an error.
    EXPECT_EQ(dao.query().insertAll({}), 0u);
    EXPECT_EQ(dao.query().insertAll({{{"config_key", "a"}, {"config_value", "first"}},
                                     {{"config_key", "b"}, {"config_value", "second"}}}),
              2u);
    const auto rows = dao.query().orderAsc("config_key").all();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].getText("config_value").value_or(""), "first");
    EXPECT_EQ(rows[1].getText("config_value").value_or(""), "second");
    // The automatic time columns are filled for every row, as for one insert.
    EXPECT_FALSE(rows[0].isNull("created_at"));
    EXPECT_FALSE(rows[1].isNull("created_at"));
    // Rows naming other columns, or the same in another order, would put values in the wrong columns.
    EXPECT_THROW(dao.query().insertAll({{{"config_key", "c"}, {"config_value", "x"}},
                                        {{"config_value", "y"}, {"config_key", "d"}}}),
                 std::invalid_argument);
    EXPECT_THROW(dao.query().insertAll({{{"config_key", "c"}}, {{"config_key", "d"}, {"config_value", "y"}}}),
                 std::invalid_argument);
    // Still 2: the refused calls did not store their first row either, though it was well formed.
    EXPECT_EQ(dao.query().count(), 2);
}

}  // namespace
}  // namespace velmo
