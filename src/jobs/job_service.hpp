#pragma once
// Stored jobs: the paged list, add, edit, one job, delete, and turning jobs into scheduler entries
// (start, stop, run once). Jobs with status 0 are started when the process starts.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frame/record.hpp"
#include "jobs/job.hpp"
#include "store/paging.hpp"

namespace velmo::jobs {

class Scheduler;
class TaskRegistry;

/// Filters of the job list; each applies only when not empty.
struct SysJobSearchReq {
    std::string jobName;   ///< part of the name
    std::string jobGroup;  ///< exact group
    std::string status;    ///< exact status; text that is not a number counts as 0
    frame::PageReq page;

    static constexpr auto kFields = std::make_tuple(frame::field("jobName", &SysJobSearchReq::jobName),
                                                    frame::field("jobGroup", &SysJobSearchReq::jobGroup),
                                                    frame::field("status", &SysJobSearchReq::status),
                                                    frame::embed(&SysJobSearchReq::page));
};

/// The columns of a job that a client sets, with their rules; shared by add and edit.
struct SysJobInput {
    std::string jobName;
    std::string jobParams;
    std::string jobGroup;
    std::string invokeTarget;
    std::string cronExpression;
    int64_t misfirePolicy = 0;
    int64_t concurrent = 0;
    int64_t status = 0;
    std::string remark;

    static constexpr auto kFields = std::make_tuple(
        frame::field("jobName", &SysJobInput::jobName, "required#任务名称不能为空"),
        frame::field("jobParams", &SysJobInput::jobParams), frame::field("jobGroup", &SysJobInput::jobGroup),
        frame::field("invokeTarget", &SysJobInput::invokeTarget, "required#执行方法不能为空"),
        frame::field("cronExpression", &SysJobInput::cronExpression, "required#任务表达式不能为空"),
        frame::field("misfirePolicy", &SysJobInput::misfirePolicy),
        frame::field("concurrent", &SysJobInput::concurrent),
        frame::field("status", &SysJobInput::status, "required#状态（0正常 1暂停）不能为空"),
        frame::field("remark", &SysJobInput::remark));
};

/// A new job.
struct SysJobAddReq {
    SysJobInput job;
    uint64_t createBy = 0;  ///< the signed-in user, never a parameter

    static constexpr auto kFields = std::make_tuple(frame::embed(&SysJobAddReq::job));
};

/// The new state of a stored job.
struct SysJobEditReq {
    int64_t jobId = 0;
    SysJobInput job;
    uint64_t updateBy = 0;  ///< the signed-in user, never a parameter

    static constexpr auto kFields =
        std::make_tuple(frame::field("job_id", &SysJobEditReq::jobId, "min:1#任务id不能为空"),
                        frame::embed(&SysJobEditReq::job));
};

/// The job service (sysJob). Failures are ApiError with the texts below.
class JobService {
  public:
    /// Runs tasks of `registry` on `scheduler`; both must outlive the service.
    JobService(TaskRegistry& registry, Scheduler& scheduler) : registry_(registry), scheduler_(scheduler) {}

    /// One page of jobs ordered by job_id; "获取总行数失败" / "获取数据失败".
    store::Page<SysJob> jobList(const SysJobSearchReq& req) const;
    /// Every job with status 0, in job_id order. Throws store::DbError.
    std::vector<SysJob> getJobs() const;
    /// The job with this id; "参数错误" for 0, "获取任务信息失败" when it cannot be read or is missing.
    SysJob getJobInfoById(int64_t id) const;
    /// Stores a new job (never scheduled here); "任务添加失败" when the insert fails.
    void addJob(const SysJobAddReq& req) const;
    /// Rewrites a stored job (its scheduler entry stays as it is); no such job changes nothing;
    /// "修改任务失败" when the update fails.
    void editJob(const SysJobEditReq& req) const;
    /// Schedules the job's task under its name unless an entry of that name exists, with the job's
    /// parameters; a repeating job (misfire_policy 1) gets status 0. "没有绑定对应的方法", the scheduler's
    /// refusal text, or "启动任务失败".
    void jobStart(SysJob& job) const;
    /// Removes the task's entry and gives the job status 1; "没有绑定对应的方法" or "停止任务失败".
    void jobStop(SysJob& job) const;
    /// Runs the job's task once, about a second from now, with the job's parameters;
    /// "当前task目录下没有绑定这个方法" or "启动执行失败".
    void jobRun(const SysJob& job) const;
    /// Soft-deletes the jobs; "参数错误" without ids, "运行中的任务不能删除" when one has status 0 (then
    /// nothing is deleted), "删除失败" on a database failure.
    void deleteJobByIds(const std::vector<int64_t>& ids) const;
    /// Start-up: starts every job with status 0 in job_id order; failures are logged and skipped.
    void startStoredJobs() const;

    /// With several processes: `changed` is called after this process started or stopped a repeating
    /// job, so that the others bring their schedules in line (syncStoredJobs). Set before serving.
    void onScheduleChange(std::function<void()> changed) { scheduleChanged_ = std::move(changed); }
    /// Brings the repeating entries of the scheduler in line with the table: every repeating job with
    /// status 0 is scheduled, every repeating entry whose job no longer has status 0 is removed. Entries
    /// already scheduled stay as they are, as an edit leaves a scheduled job alone. Throws store::DbError.
    void syncStoredJobs() const;

  private:
    void writeStatus(int64_t jobId, int64_t status, std::string_view failure) const;

    void scheduleChanged() const {
        if (scheduleChanged_) scheduleChanged_();
    }

    TaskRegistry& registry_;
    Scheduler& scheduler_;
    std::function<void()> scheduleChanged_;
};

}  // namespace velmo::jobs
