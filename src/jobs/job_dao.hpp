#pragma once
// The access object of sys_job.

#include "jobs/job.hpp"
#include "store/table_dao.hpp"

namespace velmo::jobs {

/// Access object of sys_job: its description, column names and queries.
class SysJobDao : public store::TableDao<SysJobDao, SysJob, SysJobColumns> {
  public:
    SysJobDao()
        : TableDao(store::tableMeta<SysJob>(
              "sys_job", {kSysJobColumns.jobId, kSysJobColumns.jobName, kSysJobColumns.jobGroup},
              kSysJobColumns.jobId)) {}
};

/// The shared access object of sys_job; thread-safe, created on first use.
inline const SysJobDao& sysJobDao() {
    static const SysJobDao dao;
    return dao;
}

}  // namespace velmo::jobs
