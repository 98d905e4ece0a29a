// The job a fresh install starts with: checkUserOnline, scheduled (status 0), repeating, on an
// expression the scheduler accepts that fires every few minutes.

#include <gtest/gtest.h>

#include <ctime>

#include "frame/time_util.hpp"
#include "jobs/cron_parser.hpp"
#include "jobs/job_dao.hpp"
#include "store/conn.hpp"
#include "support/test_db.hpp"

namespace velmo::jobs {
namespace {

class SeedJobTest : public test::DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        if (HasFatalFailure()) return;
        store::Conn conn(testDb().settings());
        conn.execScript(test::seedText());
    }
};

TEST_F(SeedJobTest, PrunesOnlineRowsEveryFewMinutes) {
    const auto& dao = sysJobDao();
    auto jobs = dao.all(dao.query().whereEq(kSysJobColumns.invokeTarget, "checkUserOnline"));
    ASSERT_EQ(jobs.size(), 1u);
    const SysJob& job = jobs[0];
    EXPECT_EQ(job.status, 0);
    EXPECT_EQ(job.misfirePolicy, 1);
    const CronSchedule schedule = parseCron(job.cronExpression);
    frame::setProcessZone();
    // Count the runs in one hour of local time.
    int runs = 0;
    for (std::time_t t = 1704067200; t < 1704067200 + 3600; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        if (schedule.matches(local)) ++runs;
    }
    EXPECT_GE(runs, 4);
    EXPECT_LE(runs, 60);
}

}  // namespace
}  // namespace velmo::jobs
