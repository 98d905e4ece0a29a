// The query builder against the real schema: conditions, paging, keys, upserts and value semantics.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/auth_rule_dao.hpp"
#include "access/role_dao.hpp"
#include "auth/user_online_dao.hpp"
#include "org/user_dao.hpp"
#include "settings/config.hpp"
#include "settings/dict_data.hpp"
#include "store/db_error.hpp"
#include "support/test_db.hpp"

namespace velmo {
namespace {

using store::Value;

// Builds queries step by step against the real tables and checks the rows, counts and affected
// numbers they give, along with the mistakes that the builder refuses. A DAO's query() starts a
// chain, each step returns a new query, and a final call such as all(), count(), update() or
// save() runs it. The helpers add roles by name and reduce a query to its names, so a test can
// compare plain lists.
class QueryTest : public test::DbTest {
  protected:
    // Keeps the order of q, so callers add orderAsc where the order matters. The name must not be
    // NULL, since it is dereferenced unchecked.
    std::vector<std::string> names(const store::Query& q) {
        std::vector<std::string> out;
        for (const auto& r : q.fields({"name"}).all()) out.push_back(*r.getText("name"));
        return out;
    }

    // One insert per name gives ids that rise in list order. Tests below count on them starting at
    // 1 in the fresh table.
    void addRoles(const std::vector<std::string>& roleNames) {
        for (const auto& n : roleNames) access::sysRoleDao().query().insert({{"name", n}});
    }
};

TEST_F(QueryTest, InsertReturnsTheNewKey) {
    const auto& dao = access::sysRoleDao();
    const uint64_t first = dao.query().insert({{"name", "a"}, {"list_order", 1.5}});
    const uint64_t second = dao.query().insert({{"name", "b"}});
    EXPECT_GT(first, 0u);
    EXPECT_GT(second, first);
    const auto role = dao.findOne(first);
    ASSERT_TRUE(role);
    EXPECT_EQ(role->name, "a");
    EXPECT_EQ(role->listOrder, 1.5);
}

TEST_F(QueryTest, SaveInsertsOrUpdatesByUniqueKey) {
    const auto& dao = settings::sysConfigDao();
    EXPECT_EQ(dao.query().save({{"config_key", "site"}, {"config_value", "one"}}).affected, 1u);
    // The server reports 1 affected row for an insert and 2 when the unique key turned it into an
    // update, so the sequence 1, 2, 1 leaves two rows.
    EXPECT_EQ(dao.query().save({{"config_key", "site"}, {"config_value", "two"}}).affected, 2u);
    EXPECT_EQ(dao.query().save({{"config_key", "other"}, {"config_value", "x"}}).affected, 1u);
    EXPECT_EQ(dao.query().count(), 2);
    EXPECT_EQ(dao.query().whereEq("config_key", "site").value("config_value"), Value{std::string("two")});
}

TEST_F(QueryTest, InsertIgnoreSkipsADuplicate) {
    const auto& dao = settings::sysConfigDao();
    EXPECT_EQ(dao.query().insertIgnore({{"config_key", "k"}}).affected, 1u);
    // The duplicate shows up as 0 affected rows, not as a DbError.
    EXPECT_EQ(dao.query().insertIgnore({{"config_key", "k"}}).affected, 0u);
    EXPECT_EQ(dao.query().count(), 1);
}

TEST_F(QueryTest, LikeMatchesUserTextLiterally) {
    // Names with a special character have a neighbour that they would match as a pattern: 100%
    // would also find 1000, and a_b would find axb.
    addRoles({"100%", "1000", "a_b", "axb", "back\\slash", "backslash"});
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"100%", {"100%"}},
        {"a_b", {"a_b"}},
        {"\\", {"back\\slash"}},
        {"10", {"100%", "1000"}},
        {"", {"100%", "1000", "a_b", "axb", "back\\slash", "backslash"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // likeContains escapes the text and looks for it anywhere in the name, so "10" finds two
        // names and an empty text finds all six.
        EXPECT_EQ(
            names(access::sysRoleDao().query().whereLike("name", store::likeContains(c.text)).orderAsc("id")),
            c.expected);
    }
    // A pattern written in code keeps its wildcards.
    EXPECT_EQ(names(access::sysRoleDao().query().whereLike("name", "a_b").orderAsc("id")),
              (std::vector<std::string>{"a_b", "axb"}));
}

TEST_F(QueryTest, InListsIncludingEmpty) {
    addRoles({"a", "b", "c"});
    const auto& dao = access::sysRoleDao();
    EXPECT_EQ(names(dao.query().whereIn("id", std::vector<uint64_t>{1, 3}).orderAsc("id")),
              (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(names(dao.query().whereIn("name", std::vector<std::string>{"b"})),
              (std::vector<std::string>{"b"}));
    // SQL has no empty IN list, so the condition has to become one that matches nothing. Dropping
    // it instead would make the update below rename the whole table.
    EXPECT_TRUE(dao.query().whereIn("id", std::vector<uint64_t>{}).all().empty());
    EXPECT_EQ(dao.query().whereIn("id", std::vector<uint64_t>{}).count(), 0);
    EXPECT_EQ(dao.query().whereIn("id", std::vector<uint64_t>{}).update({{"name", "z"}}), 0u);
}

TEST_F(QueryTest, PagesReadTheirSliceOfTheOrder) {
    const auto& dao = access::sysRoleDao();
    // list_order equals the row's position, so the slices below can be compared as number ranges.
    for (int i = 1; i <= 70; ++i) dao.query().insert({{"name", "r" + std::to_string(i)}, {"list_order", i}});
    const store::Query ordered = dao.query().orderAsc("list_order");
    auto orders = [](const std::vector<store::Row>& rows) {
        std::vector<int64_t> out;
        for (const auto& r : rows) out.push_back(static_cast<int64_t>(*r.getF64("list_order")));
        return out;
    };
    // Gives an empty list when from is greater than to; the cases write an empty page as 1 to 0.
    auto range = [](int64_t from, int64_t to) {
        std::vector<int64_t> out;
        for (int64_t i = from; i <= to; ++i) out.push_back(i);
        return out;
    };
    struct Case {
        int64_t pageNum, pageSize, from, to;
    };
    // Page 3 of size 20 skips (3 - 1) * 20 = 40 rows and reads 41 to 60. Pages 0 and -5 are read
    // as page 1, page 4 holds the last 10 rows, and page 5 and a size of 0 give none.
    for (const Case& c : {Case{3, 20, 41, 60}, Case{1, 20, 1, 20}, Case{0, 20, 1, 20}, Case{-5, 10, 1, 10},
                          Case{4, 20, 61, 70}, Case{5, 20, 1, 0}, Case{2, 0, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << "page " << c.pageNum << " size " << c.pageSize);
        EXPECT_EQ(orders(ordered.page(c.pageNum, c.pageSize).all()), range(c.from, c.to));
    }
    // The row count comes first and the offset second: skip 5, take 2, which gives rows 6 and 7.
    EXPECT_EQ(orders(ordered.limit(2, 5).all()), range(6, 7));
    // The total of a paged list ignores the page.
    EXPECT_EQ(ordered.page(3, 20).count(), 70);
}

TEST_F(QueryTest, StepsNeverChangeTheQueryTheyStartFrom) {
    addRoles({"a", "b", "c"});
    const auto& dao = access::sysRoleDao();
    const store::Query base = dao.query().whereOp("id", ">=", 2);
    const std::string baseSql = base.selectStatement().sql;

    // The chain mixes a condition, order, page, field list and scope, so a step that changed base
    // itself would show in its SQL, its count or its unscoped flag.
    const store::Query narrowed =
        base.whereEq("name", "c").orderDesc("id").page(1, 1).fields({"id"}).unscoped();
    EXPECT_EQ(narrowed.count(), 1);
    EXPECT_EQ(base.selectStatement().sql, baseSql);
    EXPECT_EQ(base.count(), 2);
    EXPECT_FALSE(base.isUnscoped());
    EXPECT_EQ(dao.query().count(), 3);
    // A fresh query carries neither the conditions of base nor a deletion filter for this table.
    EXPECT_EQ(dao.query().selectStatement().sql, "SELECT * FROM `sys_role`");
}

TEST_F(QueryTest, FindOneWithoutMatchIsEmptyNotAnError) {
    const auto& online = auth::sysUserOnlineDao();
    online.query().insert({{"token", "t1"}, {"user_name", "u"}});
    EXPECT_FALSE(online.findOne(online.query().whereEq("token", "no such token")));
    // findOne takes a key as well as a query, and an unknown key gives the same empty result.
    EXPECT_FALSE(online.findOne(uint64_t{987654}));
    const auto found = online.findOne(online.query().whereEq("token", "t1"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->userName, "u");
    // Without a matching row, value() gives a null Value, so it cannot be told apart from a stored
    // NULL.
    EXPECT_EQ(online.query().whereEq("token", "nope").value("user_name"), Value{nullptr});
}

TEST_F(QueryTest, ReservedWordsAsColumnNames) {
    const auto& rules = access::sysAuthRuleDao();
    // CONDITION and DESCRIBE are reserved words in MySQL, so unquoted they would be syntax errors.
    // The test puts them in inserts, conditions, a field list and an ordering.
    rules.query().insert({{"name", "system/x"}, {"condition", "nocheck"}});
    org::sysUserDao().query().insert({{"user_name", "u"}, {"describe", "about me"}});
    const auto rule = rules.findOne(rules.query().whereEq(rules.columns().condition, "nocheck"));
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->name, "system/x");
    EXPECT_EQ(org::sysUserDao().query().whereEq("describe", "about me").count(), 1);
    EXPECT_EQ(rules.query().fields({"condition"}).orderAsc("condition").value("condition"),
              Value{std::string("nocheck")});
}

TEST_F(QueryTest, OrGroupsAndRawConditions) {
    addRoles({"a", "b", "c", "d"});
    const auto& dao = access::sysRoleDao();
    // The alternatives form one group that is joined to the raw condition by AND: a and c match by
    // name, and their ids 1 and 3 are below 10.
    const auto q = dao.query()
                       .whereOr({store::Cond::eq("name", "a"), store::Cond::eq("name", "c")})
                       .where("`id` < ?", 10)
                       .orderAsc("id");
    EXPECT_EQ(names(q), (std::vector<std::string>{"a", "c"}));
    // An empty OR group matches nothing, like an empty IN list.
    EXPECT_TRUE(dao.query().whereOr({}).all().empty());
    EXPECT_THROW(dao.query().where("`id` = ? AND `name` = ?", 1), std::invalid_argument);
    // Both bounds are included, so ids 2 and 3 match.
    EXPECT_EQ(dao.query().whereBetween("id", 2, 3).count(), 2);
    EXPECT_EQ(dao.query().whereNotNull("name").whereNull("remark").count(), 0);
}

TEST_F(QueryTest, GroupedCountCountsGroups) {
    const auto& dao = settings::sysDictDataDao();
    for (const char* type : {"t1", "t1", "t2"}) dao.query().insert({{"dict_type", type}});
    // Three rows of two types count as 2. A plain COUNT(*) with GROUP BY would return one number
    // per group instead.
    EXPECT_EQ(dao.query().group("`dict_type`").count(), 2);
    const auto rows =
        dao.query().fieldsRaw("`dict_type`, COUNT(*) AS `n`").group("`dict_type`").order("`n` DESC").all();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].getText("dict_type"), "t1");
    EXPECT_EQ(rows[0].getI64("n"), 2);
}

TEST_F(QueryTest, MisuseIsRejectedBeforeReachingTheDatabase) {
    const auto& dao = access::sysRoleDao();
    // The exceptions here are standard ones, not DbError: the builder checks column names,
    // operators and shapes before any SQL is sent.
    EXPECT_THROW(dao.query().insert({{"no_such_column", 1}}), std::invalid_argument);
    // A backtick would end the quoted column name early.
    EXPECT_THROW(dao.query().whereEq("na`me", 1), std::invalid_argument);
    // An operator is part of the SQL text and cannot be bound as a value, so an unknown one is
    // refused.
    EXPECT_THROW(dao.query().whereOp("id", "; DROP", 1), std::invalid_argument);
    // An alias suits reads and joins; an update on an aliased query is refused as a logic_error.
    EXPECT_THROW(dao.query().as("r").whereEq("r.id", 1).update({{"name", "x"}}), std::logic_error);
    EXPECT_THROW(dao.query().update({}), std::invalid_argument);
}

}  // namespace
}  // namespace velmo
