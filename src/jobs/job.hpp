#pragma once
// sys_job: stored scheduled jobs.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "store/mapping.hpp"

namespace velmo::jobs {

/// The column names of sys_job, one member per column in table order; the audit columns are
/// store::kCreateByAudit.
struct SysJobColumns {
    std::string_view jobId = "job_id";
    std::string_view jobName = "job_name";
    std::string_view jobParams = "job_params";
    std::string_view jobGroup = "job_group";
    std::string_view invokeTarget = "invoke_target";
    std::string_view cronExpression = "cron_expression";
    std::string_view misfirePolicy = "misfire_policy";
    std::string_view concurrent = "concurrent";
    std::string_view status = "status";
    std::string_view remark = "remark";
};

/// The column-name record of sys_job.
inline constexpr SysJobColumns kSysJobColumns{};

/// One row of sys_job; its remark sits between the creator and editor columns
/// and the times.
struct SysJob : store::Audit {
    int64_t jobId = 0;           ///< job id, assigned by the database; finds the job
    std::string jobName;         ///< job name
    std::string jobParams;       ///< task parameters separated by "|"
    std::string jobGroup;        ///< job group
    std::string invokeTarget;    ///< name of the registered task to run
    std::string cronExpression;  ///< schedule
    int64_t misfirePolicy = 0;   ///< 1 run on every tick, otherwise once
    int64_t concurrent = 0;      ///< concurrency flag
    int64_t status = 0;          ///< 0 normal, 1 paused
    std::string remark;          ///< remark

    static constexpr auto kColumns = store::columns(
        store::column(kSysJobColumns.jobId, &SysJob::jobId),
        store::column(kSysJobColumns.jobName, &SysJob::jobName),
        store::column(kSysJobColumns.jobParams, &SysJob::jobParams),
        store::column(kSysJobColumns.jobGroup, &SysJob::jobGroup),
        store::column(kSysJobColumns.invokeTarget, &SysJob::invokeTarget),
        store::column(kSysJobColumns.cronExpression, &SysJob::cronExpression),
        store::column(kSysJobColumns.misfirePolicy, &SysJob::misfirePolicy),
        store::column(kSysJobColumns.concurrent, &SysJob::concurrent),
        store::column(kSysJobColumns.status, &SysJob::status), store::authorColumns(store::kCreateByAudit),
        store::column(kSysJobColumns.remark, &SysJob::remark), store::timeColumns(store::kCreateByAudit));
};

}  // namespace velmo::jobs
