// Every table-access object against the real schema: its description matches the table the database
// reports, and its record survives a write and a read with every column set.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "access/auth_rule_dao.hpp"
#include "access/casbin_rule_dao.hpp"
#include "access/model_info_dao.hpp"
#include "access/role_dao.hpp"
#include "access/role_dept_dao.hpp"
#include "audit/log_count_dao.hpp"
#include "audit/login_log_dao.hpp"
#include "audit/oper_log_dao.hpp"
#include "auth/user_online_dao.hpp"
#include "gen/demo_gen_class.hpp"
#include "gen/gen_table_column_dao.hpp"
#include "gen/gen_table_dao.hpp"
#include "jobs/job_dao.hpp"
#include "org/dept_dao.hpp"
#include "org/post.hpp"
#include "org/user_dao.hpp"
#include "org/user_post_dao.hpp"
#include "settings/config.hpp"
#include "settings/dict_data.hpp"
#include "settings/dict_type.hpp"
#include "settings/web_set_dao.hpp"
#include "store/db_error.hpp"
#include "support/test_db.hpp"

namespace velmo {
namespace {

using store::Value;

// Calls f once with each access object. The objects have different types, so f must be a generic
// callable. A new table needs an entry here: DescriptionsMatchTheDatabase compares the names
// collected through this list with the tables of the schema and fails on one that is missing.
template <class F>
void forEachDao(F&& f) {
    f(access::casbinRuleDao());
    f(access::sysAuthRuleDao());
    f(access::sysModelInfoDao());
    f(access::sysRoleDao());
    f(access::sysRoleDeptDao());
    f(org::sysUserDao());
    f(org::sysUserPostDao());
    f(org::sysDeptDao());
    f(org::sysPostDao());
    f(auth::sysUserOnlineDao());
    f(settings::sysConfigDao());
    f(settings::sysDictTypeDao());
    f(settings::sysDictDataDao());
    f(settings::sysWebSetDao());
    f(jobs::sysJobDao());
    f(audit::sysLoginLogDao());
    f(audit::sysOperLogDao());
    f(audit::sysLogCountDao());
    f(gen::toolsGenTableDao());
    f(gen::toolsGenTableColumnDao());
    f(gen::demoGenClassDao());
}

// Reads the column that the query aliased as c, in row order; a NULL becomes an empty string.
// Queries whose result comes here must therefore use that alias.
std::vector<std::string> texts(const std::vector<store::Row>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.getText("c").value_or(""));
    return out;
}

// Gives every member a value of its own that fits every column of its logical type.
template <class T>
T filledRecord() {
    T rec{};
    int n = 0;
    // Unpacks the column tuple into the lambda, where the comma fold runs from left to right, so n
    // is the one-based position of a column in kColumns.
    std::apply(
        [&](const auto&... defs) {
            auto fill = [&](const auto& def) {
                ++n;
                using Def = std::remove_cvref_t<decltype(def)>;
                // Table-only columns are passed over but still use up a position. The test has to
                // be constexpr, so that the member access below is not instantiated for them.
                if constexpr (!std::is_same_v<Def, store::TableOnlyColumn<T>>) {
                    auto& m = rec.*(def.member);
                    using M = std::remove_cvref_t<decltype(m)>;
                    if constexpr (std::is_same_v<M, std::string>) {
                        // One letter fits even the narrowest text column. Position 1 gives "b", 25
                        // gives "z" and 26 starts again at "a".
                        m = std::string(1, static_cast<char>('a' + n % 26));
                    } else if constexpr (std::is_same_v<M, store::Time>) {
                        // The day runs from 10 to 27, so it has two digits and exists in February:
                        // position 1 gives 2024-02-11, position 18 gives 2024-02-10.
                        m = "2024-02-" + std::to_string(10 + n % 18) + " 13:14:15";
                    } else if constexpr (std::is_same_v<M, double>) {
                        // A half is exact in binary, so the value does not pick up a rounding
                        // difference of its own.
                        m = n + 0.5;
                    } else {
                        // Members get their own position as value, so two integer columns swapped
                        // on the way in or out show up in the comparison.
                        m = static_cast<M>(n);
                    }
                }
            };
            (fill(defs), ...);
        },
        T::kColumns);
    return rec;
}

class TablesTest : public test::DbTest {};

// Checks both directions: each description against information_schema, then the set of described
// names against the tables that exist.
TEST_F(TablesTest, DescriptionsMatchTheDatabase) {
    auto h = db().acquire();
    std::set<std::string> described;
    forEachDao([&](const auto& dao) {
        const store::TableMeta& t = dao.table();
        SCOPED_TRACE(t.name());
        described.insert(t.name());
        EXPECT_EQ(dao.link(), "default");

        // Columns marked INVISIBLE are left out, so a description does not list them. Ordering by
        // position makes the comparison depend on order: the description has to name the columns
        // as the table does.
        const auto cols = h->query(
            "SELECT COLUMN_NAME AS c, EXTRA AS extra FROM information_schema.COLUMNS "
            "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? AND EXTRA NOT LIKE '%INVISIBLE%' "
            "ORDER BY ORDINAL_POSITION",
            {t.name()});
        EXPECT_EQ(texts(cols), t.columns());

        std::string autoIncrement;
        // The flag is searched for inside EXTRA, which can hold other words too. A table without
        // such a column leaves the name empty, and the description must then be empty as well.
        for (const auto& r : cols) {
            if (r.getText("extra").value_or("").find("auto_increment") != std::string::npos) {
                autoIncrement = *r.getText("c");
            }
        }
        EXPECT_EQ(autoIncrement, t.autoIncrement());

        // The server reports one row per key column, and SEQ_IN_INDEX restores their order within
        // a composite key. A table without a primary key gives an empty list on both sides.
        const auto pk = h->query(
            "SELECT COLUMN_NAME AS c FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
            "AND TABLE_NAME = ? AND INDEX_NAME = 'PRIMARY' ORDER BY SEQ_IN_INDEX",
            {t.name()});
        EXPECT_EQ(texts(pk), t.primaryKey());
    });
    const auto tables = h->query(
        "SELECT TABLE_NAME AS c FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() ORDER BY 1");
    const auto names = texts(tables);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), described);
}

TEST_F(TablesTest, UniqueKeysAreTheNamedOnes) {
    auto h = db().acquire();
    // A table with soft deletion keys the live copy of the value, so that only live rows hold it.
    const auto rows = h->query(
        "SELECT CONCAT(TABLE_NAME, '.', INDEX_NAME, ':', COLUMN_NAME) AS c FROM "
        "information_schema.STATISTICS "
        "WHERE TABLE_SCHEMA = DATABASE() AND NON_UNIQUE = 0 AND INDEX_NAME <> 'PRIMARY' ORDER BY 1");
    // Each entry reads table.index:column. The list is exact, so adding, dropping or renaming a
    // unique key means changing it here, in the order the query sorts by.
    const std::vector<std::string> expected = {"sys_auth_rule.name:live_name",
                                               "sys_config.config_key:live_config_key",
                                               "sys_dict_type.dict_type:live_dict_type",
                                               "sys_model_info.model_name:model_name",
                                               "sys_user.mobile:live_mobile",
                                               "sys_user.user_name:live_user_name",
                                               "sys_user_online.token:token"};
    EXPECT_EQ(texts(rows), expected);
}

TEST_F(TablesTest, SoftDeletedRowsFreeTheirUniqueValues) {
    // sys_user has two unique columns and appears twice, each time with the other one as otherKey.
    const struct {
        const char* table;
        const char* column;
        const char* otherKey;  ///< a second unique column of the table, given a fresh value per row
    } keyed[] = {
        {"sys_auth_rule", "name", nullptr},      {"sys_config", "config_key", nullptr},
        {"sys_dict_type", "dict_type", nullptr}, {"sys_user", "user_name", "mobile"},
        {"sys_user", "mobile", "user_name"},
    };
    auto h = db().acquire();
    for (const auto& k : keyed) {
        SCOPED_TRACE(std::string(k.table) + "." + k.column);
        const std::string table = k.table, column = k.column;
        // UUID() keeps the second unique column different on each insert, so a refusal can come
        // only from the column under test.
        const std::string insert = k.otherKey == nullptr
                                       ? "INSERT INTO " + table + " (" + column + ") VALUES ('same-value')"
                                       : "INSERT INTO " + table + " (" + column + ", " + k.otherKey +
                                             ") VALUES ('same-value', UUID())";
        // The last step revives every row of the table, so earlier rows must go. The first
        // sys_user pass leaves three rows with one user_name, which would otherwise collide while
        // mobile is being tested.
        h->exec("DELETE FROM " + table);
        h->exec(insert);
        EXPECT_THROW(h->exec(insert), store::DbError) << "two live rows never share the value";
        h->exec("UPDATE " + table + " SET deleted_at = NOW()");
        h->exec(insert);
        // Now two deleted rows hold the same value, which shows that deleted copies do not collide
        // with each other either.
        h->exec("UPDATE " + table + " SET deleted_at = NOW() WHERE deleted_at IS NULL");
        h->exec(insert);
        // Two deleted rows and one live row.
        EXPECT_EQ(h->query("SELECT * FROM " + table + " WHERE " + column + " = 'same-value'").size(), 3u)
            << "the deleted rows keep their data";
        EXPECT_THROW(h->exec("UPDATE " + table + " SET deleted_at = NULL"), store::DbError)
            << "a row cannot come back while another live row holds its value";
    }
}

TEST_F(TablesTest, EveryRecordRoundTripsWithAllColumnsSet) {
    forEachDao([&](const auto& dao) {
        using Record = typename std::remove_cvref_t<decltype(dao)>::RecordType;
        SCOPED_TRACE(dao.table().name());
        const Record original = filledRecord<Record>();
        // Unscoped, so that the time columns keep the values given here.
        dao.unscoped().query().insert(store::toData(original));
        const std::vector<Record> read = dao.unscoped().all();
        // Needs the table to be empty before the insert. A failed assertion leaves only this
        // lambda call, so the remaining tables are still checked, and front() is not reached on an
        // empty list.
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(store::toJson(read.front()), store::toJson(original));
    });
}

TEST_F(TablesTest, ColumnRecordsNameTheColumns) {
    // The column-name records are what services build conditions from.
    EXPECT_EQ(org::sysUserDao().columns().userName, "user_name");
    EXPECT_EQ(org::sysDeptDao().columns().delFlag, "del_flag");
    EXPECT_EQ(access::sysAuthRuleDao().columns().condition, "condition");
    EXPECT_EQ(jobs::sysJobDao().table().keyColumn(), "job_id");
    // For this table the expected key column is an empty name, so callers have to allow for one.
    EXPECT_EQ(access::casbinRuleDao().table().keyColumn(), "");
    EXPECT_TRUE(org::sysDeptDao().table().hasDeletedAt());
    EXPECT_FALSE(audit::sysOperLogDao().table().hasCreatedAt());
}

}  // namespace
}  // namespace velmo
