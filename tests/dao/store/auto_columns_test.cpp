// The automatic time columns and soft deletion, as every scoped query applies them.

#include <gtest/gtest.h>

#include <string>

#include "audit/oper_log_dao.hpp"
#include "frame/time_util.hpp"
#include "jobs/job_dao.hpp"
#include "org/dept_dao.hpp"
#include "org/user_dao.hpp"
#include "settings/config.hpp"
#include "store/db_error.hpp"
#include "support/test_db.hpp"

namespace velmo {
namespace {

// Runs inserts, updates, deletes, joins and saves through the table DAOs and checks which rows and
// time columns come back. A scoped query, from query() or byKey(), stamps the automatic time
// columns and hides soft-deleted rows; after unscoped() it does neither, so the tests use unscoped
// access to plant old times and to see rows that a scoped read hides. This old timestamp is the
// marker: a column that still equals it was left alone, while one inside the window of expectNow
// was written by the statement under test.
constexpr const char* kLongAgo = "2001-02-03 04:05:06";

class AutoColumnsTest : public test::DbTest {
  protected:
    // A time window around the statement under test: "now" must fall inside it.
    void expectNow(const store::Time& t, const std::string& before) {
        // A failed ASSERT leaves this helper but not the calling test; that is enough to keep the
        // dereferences below off an empty time.
        ASSERT_TRUE(t.has_value());
        // Comparing text works because year-first, zero-padded times sort in time order. The end
        // of the window is read after the statement, so a write that crosses a second boundary
        // still fits.
        EXPECT_GE(*t, before);
        EXPECT_LE(*t, frame::nowDateTime());
    }

    // The mobile is a parameter because live users may not share one, nor a user_name.
    uint64_t addUser(const std::string& name, const std::string& mobile) {
        return org::sysUserDao().query().insert({{"user_name", name}, {"mobile", mobile}});
    }
};

TEST_F(AutoColumnsTest, InsertSetsBothTimesAndOverridesGivenOnes) {
    const auto& dao = org::sysUserDao();
    const std::string before = frame::nowDateTime();
    // Both times are given in the past, so finding now in them proves that a scoped insert
    // replaces given values instead of just filling gaps.
    const uint64_t id = dao.query().insert(
        {{"user_name", "a"}, {"mobile", "1"}, {"created_at", kLongAgo}, {"updated_at", kLongAgo}});
    const auto user = dao.findOne(id);
    ASSERT_TRUE(user);
    expectNow(user->createdAt, before);
    expectNow(user->updatedAt, before);
    EXPECT_FALSE(user->deletedAt);
}

TEST_F(AutoColumnsTest, UnscopedInsertKeepsGivenTimes) {
    const auto& dao = org::sysUserDao();
    const uint64_t id =
        dao.unscoped().query().insert({{"user_name", "a"}, {"mobile", "1"}, {"created_at", kLongAgo}});
    const auto user = dao.findOne(id);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->createdAt, kLongAgo);
    // updated_at was not given and nothing fills it on an unscoped insert, so it stays NULL.
    EXPECT_FALSE(user->updatedAt);
}

TEST_F(AutoColumnsTest, UpdateSetsUpdatedAtAndUnscopedUpdateLeavesIt) {
    const auto& dao = org::sysUserDao();
    // Planted unscoped, since a scoped insert would overwrite both old times and leave nothing to
    // compare with.
    const uint64_t id = dao.unscoped().query().insert(
        {{"user_name", "a"}, {"mobile", "1"}, {"created_at", kLongAgo}, {"updated_at", kLongAgo}});

    // Recording a sign-in is such an unscoped update: updated_at must stay as it was.
    EXPECT_EQ(dao.unscoped().byKey(id).update({{"last_login_ip", "10.0.0.1"}}), 1u);
    auto user = dao.findOne(id);
    EXPECT_EQ(user->lastLoginIp, "10.0.0.1");
    EXPECT_EQ(user->updatedAt, kLongAgo);

    const std::string before = frame::nowDateTime();
    // The update passes an old updated_at itself; the automatic value must win over it, while
    // created_at is not touched.
    EXPECT_EQ(dao.byKey(id).update({{"user_nickname", "n"}, {"updated_at", kLongAgo}}), 1u);
    user = dao.findOne(id);
    expectNow(user->updatedAt, before);
    EXPECT_EQ(user->createdAt, kLongAgo);
}

TEST_F(AutoColumnsTest, UnscopedStepInTheMiddleOfAChain) {
    const auto& dao = jobs::sysJobDao();
    const uint64_t id =
        dao.unscoped().query().insert({{"job_name", "j"}, {"job_group", "g"}, {"updated_at", kLongAgo}});
    // unscoped() comes after the condition, so it must switch off the stamping for the whole chain
    // and still keep whereEq: one row changes and updated_at stays old.
    EXPECT_EQ(dao.query().whereEq("job_id", id).unscoped().update({{"status", 1}}), 1u);
    const auto job = dao.findOne(id);
    EXPECT_EQ(job->status, 1);
    EXPECT_EQ(job->updatedAt, kLongAgo);
}

TEST_F(AutoColumnsTest, TablesWithoutTimeColumnsAreLeftAlone) {
    const auto& dao = audit::sysOperLogDao();
    // Stamping this table would name columns it does not have, so the insert and the update
    // succeeding is part of the check. oper_time is an ordinary column and keeps the given value.
    const uint64_t id = dao.query().insert({{"title", "t"}, {"oper_time", kLongAgo}});
    EXPECT_EQ(dao.byKey(id).update({{"title", "u"}}), 1u);
    const auto row = dao.query().one();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->getTime("oper_time"), kLongAgo);
    EXPECT_EQ(row->getText("title"), "u");
}

TEST_F(AutoColumnsTest, SoftDeletedRowIsInvisibleToEveryScopedQuery) {
    const auto& dao = org::sysUserDao();
    const uint64_t gone = addUser("gone", "1");
    addUser("kept", "2");
    const std::string before = frame::nowDateTime();
    // On this table a scoped remove() sets deleted_at and reports the number of rows it marked.
    EXPECT_EQ(dao.byKey(gone).remove(), 1u);

    EXPECT_EQ(dao.query().count(), 1);
    EXPECT_EQ(dao.all().size(), 1u);
    EXPECT_FALSE(dao.findOne(gone));
    EXPECT_FALSE(dao.findOne(dao.query().whereEq("user_name", "gone")));
    // Writes are filtered like reads: the deleted row no longer matches, so no row changes, and a
    // second remove() cannot move deleted_at.
    EXPECT_EQ(dao.byKey(gone).update({{"user_nickname", "x"}}), 0u);
    EXPECT_EQ(dao.byKey(gone).remove(), 0u);

    // Still in the table, marked, and unchanged by the refused update.
    const auto raw = dao.unscoped().findOne(gone);
    ASSERT_TRUE(raw);
    expectNow(raw->deletedAt, before);
    EXPECT_EQ(raw->userNickname, "");
    EXPECT_EQ(dao.unscoped().query().count(), 2);
}

TEST_F(AutoColumnsTest, SoftDeletedRowsFreeTheirUniqueValuesLiveRowsHoldThem) {
    const auto& dao = org::sysUserDao();
    // The new key goes straight into the soft delete, so the row stays in the table with both
    // values and a deletion time.
    dao.byKey(addUser("taken", "13800000000")).remove();
    addUser("taken", "13800000000");  // both values were held by the deleted row only
    struct Case {
        const char* name;
        const char* mobile;
    };
    // Each case repeats one value and changes the other, so the first can clash only on user_name
    // and the second only on mobile.
    for (const Case& c : {Case{"taken", "13900000000"}, Case{"other", "13800000000"}}) {
        SCOPED_TRACE(c.name);
        try {
            addUser(c.name, c.mobile);
            ADD_FAILURE() << "unique key did not hold";
        } catch (const store::DbError& e) {
            EXPECT_TRUE(e.isDuplicateKey()) << e.what();
        }
    }
    // The same holds on the settings tables.
    const auto& config = settings::sysConfigDao();
    // The inner insert runs first and returns the new config_id, which the outer query then
    // soft-deletes.
    config.query().whereEq("config_id", config.query().insert({{"config_key", "k"}})).remove();
    EXPECT_NO_THROW(config.query().insert({{"config_key", "k"}}));
    EXPECT_THROW(config.query().insert({{"config_key", "k"}}), store::DbError);
}

TEST_F(AutoColumnsTest, UnscopedDeleteRemovesRowsOfASoftDeletingTable) {
    const auto& dao = org::sysUserDao();
    const uint64_t id = addUser("a", "1");
    // unscoped() turns the soft delete into a real one. The read below is unscoped too, because a
    // scoped one would also miss a row that was merely marked.
    EXPECT_EQ(dao.unscoped().byKey(id).remove(), 1u);
    EXPECT_FALSE(dao.unscoped().findOne(id));
}

TEST_F(AutoColumnsTest, DeleteOnTableWithoutDeletedAtRemovesRows) {
    const auto& dao = audit::sysOperLogDao();
    const uint64_t a = dao.query().insert({{"title", "a"}});
    dao.query().insert({{"title", "b"}});
    // With no deleted_at to set, even a scoped remove() deletes the row; the unscoped count would
    // still include a marked one.
    EXPECT_EQ(dao.byKey(a).remove(), 1u);
    EXPECT_EQ(dao.unscoped().query().count(), 1);
    EXPECT_FALSE(dao.unscoped().findOne(a));
}

TEST_F(AutoColumnsTest, DeleteWithoutConditionIsRefused) {
    audit::sysOperLogDao().query().insert({{"title", "a"}});
    org::sysUserDao().query().insert({{"user_name", "a"}});
    // The refusal depends on the missing condition, so neither unscoped() nor soft deletion lifts
    // it. The counts below show that no row was touched.
    EXPECT_THROW(audit::sysOperLogDao().query().remove(), store::RefusedStatement);
    EXPECT_THROW(audit::sysOperLogDao().query().unscoped().remove(), store::RefusedStatement);
    EXPECT_THROW(org::sysUserDao().query().remove(), store::RefusedStatement);
    EXPECT_EQ(audit::sysOperLogDao().query().count(), 1);
    EXPECT_EQ(org::sysUserDao().query().count(), 1);
    // An empty id list is a condition that matches nothing.
    EXPECT_EQ(audit::sysOperLogDao().query().whereIn("oper_id", std::vector<uint64_t>{}).remove(), 0u);
}

TEST_F(AutoColumnsTest, JoinedTablesAreFilteredPerTable) {
    const auto& users = org::sysUserDao();
    const auto& depts = org::sysDeptDao();
    const uint64_t live = depts.query().insert({{"dept_name", "live"}});
    const uint64_t gone = depts.query().insert({{"dept_name", "gone"}});
    depts.byKey(gone).remove();
    users.query().insert({{"user_name", "u1"}, {"mobile", "1"}, {"dept_id", live}});
    users.query().insert({{"user_name", "u2"}, {"mobile", "2"}, {"dept_id", gone}});
    // Steps return new queries, so the joins below all start from this one without piling up.
    // Ordering by u.id makes the checks by index reliable.
    const store::Query joined = users.query().as("u").fields({"u.user_name", "d.dept_name"}).orderAsc("u.id");

    const auto inner = joined.join(depts.table(), "d", "d.dept_id = u.dept_id").all();
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].getText("user_name"), "u1");

    // A left join keeps the user and shows no department for the soft-deleted one.
    const auto left = joined.leftJoin(depts.table(), "d", "d.dept_id = u.dept_id").all();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].getText("dept_name"), "live");
    EXPECT_TRUE(left[1].isNull("dept_name"));

    // unscoped() lifts the filter from the joined table as well, so u2 finds its deleted
    // department again and the inner join gives 2 rows.
    EXPECT_EQ(joined.join(depts.table(), "d", "d.dept_id = u.dept_id").unscoped().count(), 2);
}

TEST_F(AutoColumnsTest, SaveKeepsCreatedAtAndRefreshesUpdatedAt) {
    const auto& dao = settings::sysConfigDao();
    dao.unscoped().query().insert(
        {{"config_key", "k"}, {"config_value", "v1"}, {"created_at", kLongAgo}, {"updated_at", kLongAgo}});
    const std::string before = frame::nowDateTime();
    // config_key is unique and already present, so the save becomes an update of that row; the
    // server reports 1 affected row for an insert and 2 for such an update.
    const auto r = dao.query().save({{"config_key", "k"}, {"config_value", "v2"}});
    EXPECT_EQ(r.affected, 2u);  // updated, not inserted
    const auto rows = dao.all();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].configValue, "v2");
    EXPECT_EQ(rows[0].createdAt, kLongAgo);
    expectNow(rows[0].updatedAt, before);
}

}  // namespace
}  // namespace velmo
