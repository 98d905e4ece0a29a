/*
 * Turns each job request into a JobService call and replies with job data or a fixed success text.
 * Start, stop and run first load the job by id, then act on that copy. Failures travel as
 * exceptions, so a success text is reached only after the service call returned.
 */
#include "jobs/job_handler.hpp"

#include "frame/api_error.hpp"

namespace velmo::jobs {

namespace {

/// Runs `work`; a failure's message is shown after `prefix`.
template <class Work>
void prefixed(std::string_view prefix, Work&& work) {
    try {
        work();
    } catch (const frame::ApiError& e) {
        // Only the message gets the prefix: starting a job whose task is not registered reads
        // "定时任务管理启动没有绑定对应的方法". The detail is passed on unchanged.
        throw frame::ApiError(std::string(prefix) + e.what(), e.detail());
    }
}

}  // namespace

Json JobHandler::list(const SysJobSearchReq& req) const {
    return service_.jobList(req).toJson(kJobPageLayout);
}

Json JobHandler::add(SysJobAddReq req, const frame::Request& call) const {
    req.createBy = frame::signedInUser(call).id;
    service_.addJob(req);
    return "任务添加成功";
}

Json JobHandler::get(const JobIdReq& req) const { return store::toJson(service_.getJobInfoById(req.id)); }

Json JobHandler::edit(SysJobEditReq req, const frame::Request& call) const {
    req.updateBy = frame::signedInUser(call).id;
    service_.editJob(req);
    return "修改任务成功";
}

Json JobHandler::start(const JobIdReq& req) const {
    // Loaded outside prefixed, so a zero or missing id is reported without the start prefix.
    SysJob job = service_.getJobInfoById(req.id);
    prefixed("定时任务管理启动", [&] { service_.jobStart(job); });
    return "定时任务管理启动成功";
}

Json JobHandler::stop(const JobIdReq& req) const {
    SysJob job = service_.getJobInfoById(req.id);
    prefixed("定时任务管理停止", [&] { service_.jobStop(job); });
    return "定时任务管理停止成功";
}

Json JobHandler::run(const JobIdReq& req) const {
    SysJob job = service_.getJobInfoById(req.id);
    prefixed("定时任务管理执行", [&] { service_.jobRun(job); });
    return "定时任务管理执行成功";
}

Json JobHandler::remove(const frame::IdsReq& req) const {
    service_.deleteJobByIds(req.ids);
    return "删除成功";
}

}  // namespace velmo::jobs
