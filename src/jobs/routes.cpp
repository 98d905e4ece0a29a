/*
 * Registers the job pages under the caller's group plus "/job": reads are GET, creation is POST,
 * changes and single runs are PUT, and removal is DELETE.
 */
#include "jobs/routes.hpp"

#include "jobs/job_handler.hpp"

namespace velmo::jobs {

void bindJobRoutes(const frame::Group& monitor, JobHandler& h) {
    auto job = monitor.group("/job");
    job.get("/list", h, &JobHandler::list);
    job.post("/add", h, &JobHandler::add);
    job.get("/get", h, &JobHandler::get);
    job.put("/edit", h, &JobHandler::edit);
    job.put("/start", h, &JobHandler::start);
    job.put("/stop", h, &JobHandler::stop);
    job.put("/run", h, &JobHandler::run);
    job.del("/delete", h, &JobHandler::remove);
}

}  // namespace velmo::jobs
