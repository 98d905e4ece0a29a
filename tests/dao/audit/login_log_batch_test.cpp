// The login log's rows: entries queued in a burst are written together, none lost, each with its own
// values.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "audit/login_log_dao.hpp"
#include "audit/login_log_service.hpp"
#include "audit/user_agent.hpp"
#include "support/test_db.hpp"

namespace velmo::audit {
namespace {

constexpr const char* kAgent = "Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0.0.0 Safari/537.36";

class LoginLogBatchTest : public test::DbTest {};

TEST_F(LoginLogBatchTest, EveryQueuedEntryBecomesItsOwnRow) {
    LoginLogService service{LoginLogSettings{}};
    constexpr int kEntries = 200;
    for (int i = 0; i < kEntries; ++i) {
        // Odd entries succeed with status 1 and even ones fail with status 0, so "user7" must come
        // back with 1 and the success text. A row that mixed the fields of two neighbouring
        // entries would break that pairing.
        service.invoke(LoginLogParams{i % 2, "user" + std::to_string(i), "127.0.0.1", kAgent,
                                      i % 2 ? "登录成功" : "账号或密码错误", "系统后台", ""});
    }
    // Entries are queued, so the table may still lack the last ones when the loop ends; querying
    // without this wait could count too few rows.
    service.waitIdle();
    const auto rows = sysLoginLogDao().query().orderAsc(kSysLoginLogColumns.infoId).all();
    ASSERT_EQ(rows.size(), static_cast<size_t>(kEntries));
    std::set<std::string> names;
    for (const auto& row : rows) {
        const std::string name = row.getText("login_name").value_or("");
        names.insert(name);
        // Skips the four letters of "user", so "user137" gives 137. The expected values come from
        // the row's own name, so the check doesn't depend on the order of writing.
        const int i = std::stoi(name.substr(4));
        SCOPED_TRACE(name);
        EXPECT_EQ(row.getI64("status").value_or(-1), i % 2);
        EXPECT_EQ(row.getText("msg").value_or(""), i % 2 ? "登录成功" : "账号或密码错误");
        EXPECT_EQ(row.getText("login_location").value_or(""), "内网IP");
        EXPECT_EQ(row.getText("browser").value_or(""), audit::parseUserAgent(kAgent).browser);
        EXPECT_EQ(row.getText("module").value_or(""), "系统后台");
        EXPECT_FALSE(row.isNull("login_time"));
    }
    // The set folds repeated names, so 200 distinct names in 200 rows rule out one entry written
    // twice in place of another.
    EXPECT_EQ(names.size(), static_cast<size_t>(kEntries));
}

}  // namespace
}  // namespace velmo::audit
