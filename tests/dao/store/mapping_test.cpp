// Rows and records as JSON, and records read from partial rows.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "access/auth_rule_dao.hpp"
#include "org/dept_dao.hpp"
#include "org/user_dao.hpp"
#include "settings/dict_type.hpp"
#include "support/test_db.hpp"

namespace velmo {
namespace {

// Compares the views of one table row: the generic row, the typed record filled from it and the
// JSON made from either. The tests insert through a DAO, read the data back and check keys, value
// types and nulls. A record's members decide which columns take part: a column without a member is
// skipped, and a member whose column was not selected keeps its default. The last test goes the
// other way, from a record to column data for an insert.
class MappingTest : public test::DbTest {};

TEST_F(MappingTest, RowJsonHasLowerCamelKeysTypedValuesAndNullTimes) {
    const auto& dao = org::sysUserDao();
    const uint64_t id = dao.query().insert({{"user_name", "a"}, {"mobile", "1"}, {"user_status", 1}});
    const auto row = dao.byKey(id).one();
    ASSERT_TRUE(row);
    const Json j = row->toJson();
    // The keys follow the column order; sorted by name, createdAt would come before id.
    EXPECT_EQ(j.begin().key(), "id");
    EXPECT_EQ(j["id"], id);
    EXPECT_EQ(j["userName"], "a");
    EXPECT_EQ(j["userStatus"], 1);
    // An empty time is sent as a key with a null value, not left out.
    EXPECT_TRUE(j["lastLoginTime"].is_null());
    EXPECT_TRUE(j["deletedAt"].is_null());
    ASSERT_TRUE(j["createdAt"].is_string());
    EXPECT_TRUE(std::regex_match(j["createdAt"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")));
    EXPECT_FALSE(j.contains("user_name"));
}

TEST_F(MappingTest, RecordJsonMatchesRowJson) {
    const auto& dao = org::sysUserDao();
    const uint64_t id = dao.query().insert({{"user_name", "a"}, {"mobile", "1"}, {"sex", -1}});
    const auto row = dao.byKey(id).one();
    const auto user = dao.findOne(id);
    ASSERT_TRUE(row && user);
    EXPECT_EQ(store::toJson(*user), row->toJson());
    EXPECT_EQ(store::toJson(*user)["sex"], -1);
}

TEST_F(MappingTest, TableOnlyColumnIsNeitherReadNorSent) {
    const auto& dao = org::sysDeptDao();
    // del_flag is in the table but not in the record: the insert can set it and value() can read
    // it, while toJson and toData of the record leave it out.
    const int64_t id = static_cast<int64_t>(dao.query().insert({{"dept_name", "d"}, {"del_flag", "2"}}));
    const auto dept = dao.findOne(id);
    ASSERT_TRUE(dept);
    const Json j = store::toJson(*dept);
    EXPECT_FALSE(j.contains("delFlag"));
    EXPECT_EQ(j["deptName"], "d");
    EXPECT_FALSE(store::toData(*dept).has("del_flag"));
    EXPECT_EQ(dao.byKey(id).value("del_flag"), store::Value{std::string("2")});
}

TEST_F(MappingTest, ReplyRecordsSelectOnlyTheirColumns) {
    const auto& rules = access::sysAuthRuleDao();
    rules.query().insert({{"name", "r"}, {"title", "T"}});
    // memberColumns turns the members of the reply type into the select list, so created_at is not
    // even fetched.
    const auto rows = rules.query().fields(store::memberColumns<access::SysAuthRuleInfoRes>()).all();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].has("created_at"));
    const Json j = store::toJson(store::fromRow<access::SysAuthRuleInfoRes>(rows[0]));
    EXPECT_EQ(j, rows[0].toJson());
    EXPECT_EQ(j["title"], "T");

    const auto& types = settings::sysDictTypeDao();
    types.query().insert({{"dict_type", "sex"}, {"dict_name", "Sex"}});
    // Here the query reads the whole row, and fromRow picks the columns that have a member.
    const auto info = store::fromRow<settings::SysDictTypeInfoRes>(*types.query().one());
    const Json ij = store::toJson(info);
    std::vector<std::string> keys;
    for (auto it = ij.begin(); it != ij.end(); ++it) keys.push_back(it.key());
    // Comparing vectors checks the order of the keys as well as their names.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"dictId", "dictName", "dictType", "status", "remark", "createdAt"}));
    EXPECT_TRUE(ij["createdAt"].is_string());
}

TEST_F(MappingTest, PartialRowsLeaveOtherMembersEmpty) {
    const auto& dao = org::sysUserDao();
    dao.query().insert({{"user_name", "a"}, {"mobile", "1"}, {"user_nickname", "nick"}});
    const auto user = dao.findOne(dao.query().fields({"user_name"}).whereEq("user_name", "a"));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->userName, "a");
    EXPECT_EQ(user->userNickname, "");
    // The stored row has a real id, but it was not selected, so 0 here means not read.
    EXPECT_EQ(user->id, 0u);
    EXPECT_FALSE(user->createdAt);
}

TEST_F(MappingTest, RecordToDataSkipsNamedColumns) {
    org::SysUser u;
    u.id = 99;
    u.userName = "from record";
    u.mobile = "2";
    u.lastLoginTime = "2020-01-01 00:00:00";
    const auto& dao = org::sysUserDao();
    // Leaving out id lets the table assign the key instead of 99, and leaving out the time columns
    // leaves them to the scoped insert.
    const uint64_t id =
        dao.query().insert(store::toData(u, {"id", "created_at", "updated_at", "deleted_at"}));
    EXPECT_NE(id, 99u);
    const auto back = dao.findOne(id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->userName, "from record");
    EXPECT_EQ(back->lastLoginTime, "2020-01-01 00:00:00");
}

}  // namespace
}  // namespace velmo
