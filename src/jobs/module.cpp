#include "jobs/module.hpp"

#include <iostream>

#include "auth/user_online_service.hpp"
#include "cache/shared_state.hpp"
#include "jobs/job_handler.hpp"
#include "jobs/job_service.hpp"
#include "jobs/routes.hpp"
#include "jobs/scheduler.hpp"
#include "jobs/shared_schedule.hpp"
#include "jobs/task_registry.hpp"

namespace velmo::jobs {

namespace {

// The built-in tasks, then every stored job with status 0.
void build(wiring::Parts& parts) {
    auto& tasks = parts.make<TaskRegistry>();
    registerBuiltinTasks(
        tasks, [&online = parts.get<auth::UserOnlineService>()] { online.checkUserOnline(); }, std::cout);
    auto& scheduler = parts.make<Scheduler>();
    auto& jobs = parts.make<JobService>(tasks, scheduler);
    jobs.startStoredJobs();
    if (const auto& cluster = parts.get<cache::Cluster>(); cluster.enabled)
        parts.make<SharedSchedule>(parts.get<cache::RedisPool>(), cluster.prefix, jobs, scheduler);
}

void bind(wiring::Parts& parts, const wiring::Routes& routes) {
    bindJobRoutes(routes.system.group("/monitor"), parts.make<JobHandler>(parts.get<JobService>()));
}

// Another process takes the jobs over at once instead of waiting for the lease to run out.
uint64_t stop(wiring::Parts& parts, const wiring::StopDeadlines&) {
    parts.drop<SharedSchedule>();
    return 0;
}

}  // namespace

wiring::Module module() { return {.name = "jobs", .build = build, .bind = bind, .stop = stop}; }

}  // namespace velmo::jobs
