#pragma once
// Handlers of the job pages (sysJob).

#include <cstdint>

#include "frame/handler.hpp"
#include "jobs/job_service.hpp"

namespace velmo::jobs {

/// {"currentPage", "total", "list"}, an empty page's list as null.
inline constexpr frame::PageLayout kJobPageLayout{{"currentPage", "total", "list"}, true};

/// The job pages: each binds its record, calls the job service and returns the reply data.
class JobHandler {
  public:
    /// The "id" parameter of one job.
    struct JobIdReq {
        int64_t id = 0;
        static constexpr auto kFields = std::make_tuple(frame::field("id", &JobIdReq::id));
    };

    /// Serves through `service`, which must outlive the handler.
    explicit JobHandler(JobService& service) : service_(service) {}

    /// GET list: {"currentPage", "total", "list"} with null for an empty page.
    Json list(const SysJobSearchReq& req) const;
    /// POST add: "任务添加成功".
    Json add(SysJobAddReq req, const frame::Request& call) const;
    /// GET get: the job of `id`.
    Json get(const JobIdReq& req) const;
    /// PUT edit: "修改任务成功".
    Json edit(SysJobEditReq req, const frame::Request& call) const;
    /// PUT start: "定时任务管理启动成功"; failures read "定时任务管理启动" + the reason.
    Json start(const JobIdReq& req) const;
    /// PUT stop: "定时任务管理停止成功"; failures read "定时任务管理停止" + the reason.
    Json stop(const JobIdReq& req) const;
    /// PUT run: "定时任务管理执行成功"; failures read "定时任务管理执行" + the reason.
    Json run(const JobIdReq& req) const;
    /// DELETE delete: "删除成功".
    Json remove(const frame::IdsReq& req) const;

  private:
    JobService& service_;
};

}  // namespace velmo::jobs
