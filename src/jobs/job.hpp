#pragma once
// sys_job: stored scheduled jobs.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "store/mapping.hpp"

namespace velmo::jobs {

/// The column names of sys_job, one member per column in table order.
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
    std::string_view createBy = "create_by";
    std::string_view updateBy = "update_by";
    std::string_view remark = "remark";
    std::string_view createdAt = "created_at";
    std::string_view updatedAt = "updated_at";
    std::string_view deletedAt = "deleted_at";
};

/// The column-name record of sys_job.
inline constexpr SysJobColumns kSysJobColumns{};

/// One row of sys_job.
struct SysJob {
    int64_t jobId = 0;           ///< job id, assigned by the database; finds the job
    std::string jobName;         ///< job name
    std::string jobParams;       ///< task parameters separated by "|"
    std::string jobGroup;        ///< job group
    std::string invokeTarget;    ///< name of the registered task to run
    std::string cronExpression;  ///< schedule
    int64_t misfirePolicy = 0;   ///< 1 run on every tick, otherwise once
    int64_t concurrent = 0;      ///< concurrency flag
    int64_t status = 0;          ///< 0 normal, 1 paused
    uint64_t createBy = 0;       ///< sys_user.id of the creator
    uint64_t updateBy = 0;       ///< sys_user.id of the last editor
    std::string remark;          ///< remark
    store::Time createdAt;       ///< set on insert
    store::Time updatedAt;       ///< set on every scoped update
    store::Time deletedAt;       ///< set by soft deletion

    static constexpr auto kColumns =
        std::make_tuple(store::column(kSysJobColumns.jobId, &SysJob::jobId),
                        store::column(kSysJobColumns.jobName, &SysJob::jobName),
                        store::column(kSysJobColumns.jobParams, &SysJob::jobParams),
                        store::column(kSysJobColumns.jobGroup, &SysJob::jobGroup),
                        store::column(kSysJobColumns.invokeTarget, &SysJob::invokeTarget),
                        store::column(kSysJobColumns.cronExpression, &SysJob::cronExpression),
                        store::column(kSysJobColumns.misfirePolicy, &SysJob::misfirePolicy),
                        store::column(kSysJobColumns.concurrent, &SysJob::concurrent),
                        store::column(kSysJobColumns.status, &SysJob::status),
                        store::column(kSysJobColumns.createBy, &SysJob::createBy),
                        store::column(kSysJobColumns.updateBy, &SysJob::updateBy),
                        store::column(kSysJobColumns.remark, &SysJob::remark),
                        store::column(kSysJobColumns.createdAt, &SysJob::createdAt),
                        store::column(kSysJobColumns.updatedAt, &SysJob::updatedAt),
                        store::column(kSysJobColumns.deletedAt, &SysJob::deletedAt));
};

}  // namespace velmo::jobs
