/*
 * Keeps jobs in the sys_job table and turns them into entries of the in-memory scheduler. The task
 * name links the two: invokeTarget finds the task in the registry, keys its parameters and names
 * the scheduler entry, so jobs that name the same task share one entry. Stopping a job, or
 * starting a repeating one, changes the scheduler first, then the stored status, then calls the
 * change callback; add and edit touch only the table. At start-up the jobs with status 0 go
 * through jobStart, while syncStoredJobs later lines up the repeating entries with the table.
 */
#include "jobs/job_service.hpp"

#include <algorithm>

#include "frame/api_error.hpp"
#include "frame/log.hpp"
#include "jobs/job_dao.hpp"
#include "jobs/scheduler.hpp"
#include "jobs/task_registry.hpp"
#include "store/service_error.hpp"
#include "store/tx.hpp"

namespace velmo::jobs {

namespace {

constexpr std::string_view kJobUnreadable = "获取任务信息失败";
constexpr int64_t kRepeat = 1;  // misfire_policy of a job that runs at every matching moment

}  // namespace

store::Page<SysJob> JobService::jobList(const SysJobSearchReq& req) const {
    const auto& c = kSysJobColumns;
    store::Query q = sysJobDao().query();
    if (!req.status.empty()) q = q.whereEq(c.status, frame::parseInt64(req.status).value_or(0));
    if (!req.jobGroup.empty()) q = q.whereEq(c.jobGroup, req.jobGroup);
    if (!req.jobName.empty()) q = q.whereLike(c.jobName, store::likeContains(req.jobName));
    return store::readPage<SysJob>(q.orderAsc(c.jobId), req.page);
}

std::vector<SysJob> JobService::getJobs() const {
    const auto& dao = sysJobDao();
    return dao.all(dao.query().whereEq(kSysJobColumns.status, 0).orderAsc(kSysJobColumns.jobId));
}

SysJob JobService::getJobInfoById(int64_t id) const {
    if (id == 0) throw frame::ApiError("参数错误");
    // A failed read and an absent row are separate cases that end in the same text: orFail covers
    // the first, the check below the second.
    auto job = store::orFail(kJobUnreadable, [&] { return sysJobDao().findOne(id); });
    if (!job) throw frame::ApiError(std::string(kJobUnreadable));
    return *job;
}

namespace {

/// The columns a job form sets, shared by add and edit.
store::Data formColumns(const SysJobInput& j) {
    const auto& c = kSysJobColumns;
    // Every form column is listed, so an edit also writes fields the client left empty or zero.
    // The creator and editor are added by the callers, because they come from the session and not
    // from the form.
    return store::Data{{c.jobName, j.jobName},
                       {c.jobParams, j.jobParams},
                       {c.jobGroup, j.jobGroup},
                       {c.invokeTarget, j.invokeTarget},
                       {c.cronExpression, j.cronExpression},
                       {c.misfirePolicy, j.misfirePolicy},
                       {c.concurrent, j.concurrent},
                       {c.status, j.status},
                       {c.remark, j.remark}};
}

}  // namespace

void JobService::addJob(const SysJobAddReq& req) const {
    store::Data data = formColumns(req.job);
    data.set(store::kCreateByAudit.creator, req.createBy);
    store::orFail("任务添加失败", [&] { sysJobDao().query().insert(data); });
}

void JobService::editJob(const SysJobEditReq& req) const {
    // Like every edit of this console, an id that no job has changes nothing and succeeds.
    store::Data data = formColumns(req.job);
    data.set(store::kCreateByAudit.editor, req.updateBy);
    store::orFail("修改任务失败", [&] { sysJobDao().byKey(req.jobId).update(data); });
}

void JobService::writeStatus(int64_t jobId, int64_t status, std::string_view failure) const {
    // Unscoped: starting or stopping a job is no edit, so updated_at stays.
    store::orFail(failure, [&] {
        sysJobDao()
            .unscoped()
            .query()
            .whereEq(kSysJobColumns.jobId, jobId)
            .update(store::Data{{kSysJobColumns.status, status}});
    });
}

void JobService::jobStart(SysJob& job) const {
    auto task = registry_.getByName(job.invokeTarget);
    if (!task) throw frame::ApiError("没有绑定对应的方法");
    // Set before the entry is added, because the entry can come due as soon as it exists. This
    // also happens when the entry is already there, so starting again refreshes the parameters but
    // not the schedule.
    registry_.editParams(job.invokeTarget, splitJobParams(job.jobParams));
    if (!scheduler_.has(job.invokeTarget)) {
        // A misfirePolicy of 1 gives a repeating entry; any other value, such as 0 or 2, gives one
        // that runs at its first matching moment and is then removed.
        const auto mode = job.misfirePolicy == kRepeat ? Scheduler::Mode::Singleton : Scheduler::Mode::Once;
        std::optional<std::string> added;
        try {
            added = scheduler_.add(job.cronExpression, task->run, mode, job.invokeTarget);
        } catch (const CronError& e) {
            throw frame::ApiError(e.what());
        }
        // Reached when another caller added an entry of this name between the has check and the
        // add.
        if (!added) throw frame::ApiError("启动任务失败");
    }
    scheduler_.start(job.invokeTarget);
    // A single-run job keeps its stored status and is not announced, since its entry exists only
    // in this process.
    if (job.misfirePolicy == kRepeat) {
        job.status = 0;
        writeStatus(job.jobId, 0, "启动任务失败");
        scheduleChanged();
    }
}

void JobService::jobStop(SysJob& job) const {
    if (!registry_.getByName(job.invokeTarget)) throw frame::ApiError("没有绑定对应的方法");
    // The result is ignored on purpose of the flow below: a job without an entry here still gets
    // status 1 and is still announced.
    scheduler_.remove(job.invokeTarget);
    job.status = 1;
    writeStatus(job.jobId, 1, "停止任务失败");
    scheduleChanged();
}

void JobService::jobRun(const SysJob& job) const {
    auto task = registry_.getByName(job.invokeTarget);
    if (!task) throw frame::ApiError("当前task目录下没有绑定这个方法");
    registry_.editParams(job.invokeTarget, splitJobParams(job.jobParams));
    std::optional<std::string> added;
    try {
        // No name is passed, so the run gets a numbered entry beside the job's own schedule and
        // leaves the stored status alone.
        added = scheduler_.add("@every 1s", task->run, Scheduler::Mode::Once);
    } catch (const CronError& e) {
        throw frame::ApiError("启动执行失败", e.what());
    }
    if (!added) throw frame::ApiError("启动执行失败");
}

void JobService::deleteJobByIds(const std::vector<int64_t>& ids) const {
    if (ids.empty()) throw frame::ApiError("参数错误");
    const auto scheduled = store::orFail("删除失败", [&] { return getJobs(); });
    // The stored status decides, not the scheduler, so a single-run job with status 0 blocks
    // deletion even after its run. With ids 3 and 7, where only 7 has status 0, neither is
    // deleted.
    const bool running = std::any_of(scheduled.begin(), scheduled.end(), [&](const SysJob& job) {
        return std::find(ids.begin(), ids.end(), job.jobId) != ids.end();
    });
    if (running) throw frame::ApiError("运行中的任务不能删除");
    store::orFail("删除失败", [&] { sysJobDao().query().whereIn(kSysJobColumns.jobId, ids).remove(); });
}

void JobService::startStoredJobs() const {
    std::vector<SysJob> jobs;
    try {
        jobs = getJobs();
    } catch (const std::exception& e) {
        VLOG_ERROR("stored jobs cannot be read, none is started: {}", e.what());
        return;
    }
    for (auto& job : jobs) {
        // Caught per job, so one bad expression or unregistered task does not keep the later jobs
        // from starting.
        try {
            jobStart(job);
        } catch (const std::exception& e) {
            VLOG_WARN("job {} ({}) not started: {}", job.jobId, job.invokeTarget, e.what());
        }
    }
}

void JobService::syncStoredJobs() const {
    // Read before anything is removed, so a database failure leaves the current entries as they
    // are.
    std::vector<SysJob> jobs = getJobs();
    for (const std::string& name : scheduler_.repeatingNames()) {
        const bool stillRunning = std::any_of(jobs.begin(), jobs.end(), [&](const SysJob& job) {
            return job.invokeTarget == name && job.misfirePolicy == kRepeat;
        });
        if (!stillRunning) scheduler_.remove(name);
    }
    for (auto& job : jobs) {
        // A single-run job ran where it was started; only the repeating schedules are shared.
        if (job.misfirePolicy != kRepeat || scheduler_.has(job.invokeTarget)) continue;
        auto task = registry_.getByName(job.invokeTarget);
        if (!task) continue;
        // Scheduled directly instead of through jobStart, which would write the status and
        // announce the change once more.
        registry_.editParams(job.invokeTarget, splitJobParams(job.jobParams));
        try {
            scheduler_.add(job.cronExpression, task->run, Scheduler::Mode::Singleton, job.invokeTarget);
        } catch (const CronError& e) {
            VLOG_WARN("job {} ({}) not scheduled: {}", job.jobId, job.invokeTarget, e.what());
        }
    }
}

}  // namespace velmo::jobs
