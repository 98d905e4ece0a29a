// The job pages against the real database and the application's scheduler: add, get, edit and list;
// start, stop and run with their refusals; delete refused for scheduled jobs; start-up scheduling.

#include <gtest/gtest.h>

#include <algorithm>

#include "jobs/scheduler.hpp"
#include "jobs/task_registry.hpp"
#include "support/app_fixture.hpp"

namespace velmo::jobs {
namespace {

// The readable text of a successful action sits in data, as in ok("任务添加成功"), with msg fixed at
// "success"; a refusal carries its text in msg and null in data.
Json ok(const Json& data) { return {{"code", 0}, {"data", data}, {"msg", "success"}}; }
Json fail(const std::string& msg) { return {{"code", -1}, {"data", nullptr}, {"msg", msg}}; }

// There is no SetUp override here: each test calls start() itself, so that rows can be stored
// before the application starts, as the last test needs.
class JobTest : public test::AppFixture {
  protected:
    void start() {
        startApp();
        token_ = signIn();
    }
    /// Inserts a job row directly and returns its id.
    int64_t addJob(const std::string& name, const std::string& target, const std::string& cron, int policy,
                   int status, const std::string& params = "") {
        // Goes past the add page, so a row may hold what a test needs, such as a target with no
        // task behind it, and a running scheduler hears nothing of it. The fixed old timestamps
        // make a later change of updated_at visible.
        exec(
            "INSERT INTO sys_job (job_name, job_params, job_group, invoke_target, cron_expression, "
            "misfire_policy, "
            "status, created_at, updated_at) VALUES (?, ?, 'DEFAULT', ?, ?, ?, ?, '2024-01-01 00:00:00', "
            "'2024-01-01 00:00:00')",
            {name, params, target, cron, policy, status});
        // The highest id is the row just inserted, as long as nothing else inserts jobs in
        // between.
        return *rows("SELECT MAX(job_id) AS id FROM sys_job").at(0).getI64("id");
    }
    // 0 is normal and 1 is paused, so a job that was started and recorded as such reads 0.
    int64_t status(int64_t id) {
        return *rows("SELECT status FROM sys_job WHERE job_id = ?", {id}).at(0).getI64("status");
    }
    std::string updatedAt(int64_t id) {
        return *rows("SELECT updated_at FROM sys_job WHERE job_id = ?", {id}).at(0).getText("updated_at");
    }
    // Start, stop and run share one request shape, a body holding only the job's id.
    Json put(const std::string& action, int64_t id) {
        return call("PUT", "/system/monitor/job/" + action, token_, {{"id", id}});
    }
    // Entries are known by the job's invoke target, such as "test1", and not by its job_name.
    bool scheduled(const std::string& name) { return app().get<jobs::Scheduler>().has(name); }

    std::string token_;
};

TEST_F(JobTest, AddGetEditAndList) {
    start();
    // A complete form that is accepted. The refusals and the edit below are copies of it, so each
    // differs only in what its step changes.
    const Json add = {{"jobName", "测试"},
                      {"jobParams", "a|b"},
                      {"jobGroup", "DEFAULT"},
                      {"invokeTarget", "test2"},
                      {"cronExpression", "@hourly"},
                      {"misfirePolicy", 1},
                      {"concurrent", 1},
                      {"status", 1},
                      {"remark", "r"}};
    EXPECT_EQ(call("POST", "/system/monitor/job/add", token_, add), ok("任务添加成功"));
    const struct {
        const char* missing;
        const char* message;
    } required[] = {{"jobName", "任务名称不能为空"},
                    {"invokeTarget", "执行方法不能为空"},
                    {"cronExpression", "任务表达式不能为空"},
                    {"status", "状态（0正常 1暂停）不能为空"}};
    for (const auto& r : required) {
        // A fresh copy each round, so exactly one member is missing and the message can only be
        // about that one.
        Json body = add;
        body.erase(r.missing);
        EXPECT_EQ(call("POST", "/system/monitor/job/add", token_, body), fail(r.message)) << r.missing;
    }
    // The refused forms stored nothing, so the highest id belongs to the one successful add. The
    // list total of 2 further down would expose a stray row.
    const int64_t id = *rows("SELECT MAX(job_id) AS id FROM sys_job").at(0).getI64("id");
    EXPECT_FALSE(scheduled("test2"));  // adding never schedules

    Json got = call("GET", "/system/monitor/job/get?id=" + std::to_string(id), token_);
    ASSERT_EQ(got["code"], 0) << got.dump();
    std::vector<std::string> keys;
    // Gathered in reply order, so the comparison checks the sequence of the members as well as
    // their names.
    for (const auto& [k, v] : got["data"].items()) keys.push_back(k);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"jobId", "jobName", "jobParams", "jobGroup", "invokeTarget",
                                        "cronExpression", "misfirePolicy", "concurrent", "status", "createBy",
                                        "updateBy", "remark", "createdAt", "updatedAt", "deletedAt"}));
    EXPECT_EQ(got["data"]["jobName"], "测试");
    // The form had no createBy, so the 1 was filled in by the server.
    EXPECT_EQ(got["data"]["createBy"], 1);
    EXPECT_EQ(call("GET", "/system/monitor/job/get", token_), fail("参数错误"));
    EXPECT_EQ(call("GET", "/system/monitor/job/get?id=999999", token_), fail("获取任务信息失败"));

    Json edit = add;
    // The edit form names its id job_id, although the get reply calls the same value jobId.
    edit["job_id"] = id;
    edit["jobName"] = "改名";
    EXPECT_EQ(call("PUT", "/system/monitor/job/edit", token_, edit), ok("修改任务成功"));
    EXPECT_EQ(
        rows("SELECT job_name, update_by FROM sys_job WHERE job_id = ?", {id}).at(0).getText("job_name"),
        "改名");
    edit["job_id"] = 0;
    EXPECT_EQ(call("PUT", "/system/monitor/job/edit", token_, edit), fail("任务id不能为空"));
    edit["job_id"] = 999999;  // no such job: nothing changes, as with the other edits
    EXPECT_EQ(call("PUT", "/system/monitor/job/edit", token_, edit), ok("修改任务成功"));
    EXPECT_EQ(rows("SELECT job_id FROM sys_job WHERE job_name = '改名'").size(), 1u);

    // The seed job comes first (job_id order); filters narrow the list.
    Json list = call("GET", "/system/monitor/job/list", token_);
    // The two are the seed job and the one added above. Fatal, since the next lines index into the
    // list.
    ASSERT_EQ(list["data"]["total"], 2);
    EXPECT_EQ(list["data"]["list"][0]["invokeTarget"], "checkUserOnline");
    EXPECT_EQ(list["data"]["list"][1]["jobName"], "改名");
    // The encoded value is 改, the first character of 改名, so the name filter accepts a part of the
    // name. All three filters have to hold together.
    EXPECT_EQ(call("GET", "/system/monitor/job/list?jobName=%E6%94%B9&status=1&jobGroup=DEFAULT",
                   token_)["data"]["total"],
              1);
    // The added job is in group DEFAULT, so the single hit is the seed job.
    EXPECT_EQ(call("GET", "/system/monitor/job/list?jobGroup=SYSTEM", token_)["data"]["total"], 1);
    EXPECT_EQ(call("GET", "/system/monitor/job/list?jobName=none", token_),
              ok({{"currentPage", 1}, {"total", 0}, {"list", nullptr}}));
}

TEST_F(JobTest, StartStopAndTheirRefusals) {
    start();
    // The expression has six fields with the seconds first, here every five seconds. fiveFields
    // below lacks the seconds field and is refused for it.
    const int64_t repeat = addJob("r", "test1", "*/5 * * * * *", 1, 1, "x");
    // Its cron expression is valid, so the refusal of this job can only come from the target that
    // no task answers to.
    const int64_t unbound = addJob("u", "noSuchTask", "@hourly", 1, 1);
    const int64_t fiveFields = addJob("f", "test2", "* * * * *", 1, 1);

    EXPECT_EQ(put("start", unbound), fail("定时任务管理启动没有绑定对应的方法"));
    // The error text for the pattern follows the fixed prefix directly, without a separator.
    EXPECT_EQ(put("start", fiveFields), fail("定时任务管理启动invalid pattern: \"* * * * *\""));
    EXPECT_FALSE(scheduled("test2"));
    EXPECT_EQ(put("start", 999999), fail("获取任务信息失败"));

    EXPECT_EQ(put("start", repeat), ok("定时任务管理启动成功"));
    EXPECT_TRUE(scheduled("test1"));
    // Starting a repeating job also turns its stored status from 1 to 0.
    EXPECT_EQ(status(repeat), 0);
    EXPECT_EQ(updatedAt(repeat), "2024-01-01 00:00:00");  // a status write is no edit
    // Starting hands the row's job_params to the registry under the task's name; "x" has no
    // separator and gives one parameter.
    EXPECT_EQ(app().get<jobs::TaskRegistry>().params("test1"), std::vector<std::string>{"x"});
    // A second start keeps the one entry and changes only the parameters.
    exec("UPDATE sys_job SET job_params = 'y|z' WHERE job_id = ?", {repeat});
    EXPECT_EQ(put("start", repeat), ok("定时任务管理启动成功"));
    auto names = app().get<jobs::Scheduler>().names();
    // Counted in the list of names because has() would be just as true with two entries.
    EXPECT_EQ(std::count(names.begin(), names.end(), "test1"), 1);
    // The text is split at each "|", so "y|z" gives two parameters, and they replace the earlier
    // "x".
    EXPECT_EQ(app().get<jobs::TaskRegistry>().params("test1"), (std::vector<std::string>{"y", "z"}));

    EXPECT_EQ(put("stop", repeat), ok("定时任务管理停止成功"));
    EXPECT_FALSE(scheduled("test1"));
    // Stopping undoes both effects of the start: the entry is gone and the status is back at 1,
    // again without touching updated_at.
    EXPECT_EQ(status(repeat), 1);
    EXPECT_EQ(updatedAt(repeat), "2024-01-01 00:00:00");
    EXPECT_EQ(put("stop", unbound), fail("定时任务管理停止没有绑定对应的方法"));
}

TEST_F(JobTest, PausedOneShotStartedKeepsItsStatus) {
    start();
    // The misfire policy is 0 here, against 1 for the repeating job. The expression means midnight
    // on 1 January, so the entry is still waiting when it is looked for.
    const int64_t once = addJob("o", "test2", "0 0 0 1 1 *", 0, 1);
    EXPECT_EQ(put("start", once), ok("定时任务管理启动成功"));
    EXPECT_TRUE(scheduled("test2"));
    // Unlike a policy 1 job, this one is scheduled while its row still says paused.
    EXPECT_EQ(status(once), 1);
}

TEST_F(JobTest, RunOnceSetsParametersAndLeavesTheJobAlone) {
    start();
    // Due only once a year, so the run below comes from the request and not from the expression.
    const int64_t job = addJob("t", "test2", "@yearly", 1, 1, "a|b");
    const int64_t unbound = addJob("u", "noSuchTask", "@hourly", 1, 1);
    EXPECT_EQ(put("run", unbound), fail("定时任务管理执行当前task目录下没有绑定这个方法"));
    EXPECT_EQ(put("run", job), ok("定时任务管理执行成功"));
    // The parameters are split and set as for a start, even though the job is not scheduled.
    EXPECT_EQ(app().get<jobs::TaskRegistry>().params("test2"), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(scheduled("test2"));  // the one run is an unnamed entry
    EXPECT_EQ(status(job), 1);
}

TEST_F(JobTest, DeleteIsRefusedWhileAJobIsScheduled) {
    start();
    // One scheduled and one unscheduled job are sent together, to see what a mixed request does.
    const int64_t paused = addJob("p", "test2", "@hourly", 1, 1);
    const int64_t running = addJob("r", "test1", "@hourly", 1, 1);
    ASSERT_EQ(put("start", running), ok("定时任务管理启动成功"));
    EXPECT_EQ(call("DELETE", "/system/monitor/job/delete", token_), fail("参数错误"));
    EXPECT_EQ(call("DELETE", "/system/monitor/job/delete", token_, {{"ids", {paused, running}}}),
              fail("运行中的任务不能删除"));
    // The refusal covers the whole request: the paused job, which could have gone by itself, is
    // kept as well.
    EXPECT_EQ(
        rows("SELECT job_id FROM sys_job WHERE deleted_at IS NULL AND job_id IN (?, ?)", {paused, running})
            .size(),
        2u);
    ASSERT_EQ(put("stop", running), ok("定时任务管理停止成功"));
    EXPECT_EQ(call("DELETE", "/system/monitor/job/delete", token_, {{"ids", {paused, running}}}),
              ok("删除成功"));
    // Deleting only fills deleted_at. Both rows stay in the table, while the get page treats them
    // as unknown.
    EXPECT_EQ(rows("SELECT job_id FROM sys_job WHERE deleted_at IS NOT NULL AND job_id IN (?, ?)",
                   {paused, running})
                  .size(),
              2u);
    EXPECT_EQ(call("GET", "/system/monitor/job/get?id=" + std::to_string(paused), token_),
              fail("获取任务信息失败"));
}

// All rows are written before start(), because stored jobs are picked up while the application
// starts. Those with status 0 are candidates; the paused one has to stay out.
TEST_F(JobTest, StoredJobsWithStatusZeroAreScheduledAtStart) {
    addJob("repeat", "test1", "@hourly", 1, 0);
    addJob("paused", "test2", "@hourly", 1, 1);
    addJob("unbound", "noSuchTask", "@hourly", 1, 0);                               // logged and skipped
    exec("UPDATE sys_job SET status = 0 WHERE invoke_target = 'checkUserOnline'");  // the seed job
    start();
    // The names are compared as a whole list, so this also shows that the paused and the unbound
    // job are absent and that the unbound one did not keep the others from being scheduled.
    EXPECT_EQ(app().get<jobs::Scheduler>().names(), (std::vector<std::string>{"checkUserOnline", "test1"}));
}

}  // namespace
}  // namespace velmo::jobs
