/*
 * Maps the job endpoints onto JobHandler methods and gives each route the schema of its reply.
 */
#include "jobs/routes.hpp"

#include "jobs/job_handler.hpp"
#include "store/paging.hpp"

namespace velmo::jobs {

void bindJobRoutes(const frame::Group& monitor, JobHandler& h) {
    using frame::returns;
    const Json text = frame::textSchema();
    auto job = monitor.group("/job");
    // Takes the same kJobPageLayout that JobHandler::list renders with; changing only one of them
    // would make the schema disagree with the reply.
    job.get("/list", h, &JobHandler::list, returns(store::Page<SysJob>::schema(kJobPageLayout)));
    job.post("/add", h, &JobHandler::add, returns(text));
    job.get("/get", h, &JobHandler::get, returns(store::schemaOf<SysJob>()));
    job.put("/edit", h, &JobHandler::edit, returns(text));
    job.put("/start", h, &JobHandler::start, returns(text));
    job.put("/stop", h, &JobHandler::stop, returns(text));
    job.put("/run", h, &JobHandler::run, returns(text));
    job.del("/delete", h, &JobHandler::remove, returns(text));
}

}  // namespace velmo::jobs
