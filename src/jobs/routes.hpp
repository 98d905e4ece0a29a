#pragma once
// Routes of the scheduled jobs.

#include "frame/router.hpp"

namespace velmo::jobs {

class JobHandler;

/// <monitor>/job/list, /add, /get, /edit, /start, /stop, /run and /delete.
void bindJobRoutes(const frame::Group& monitor, JobHandler& handler);

}  // namespace velmo::jobs
