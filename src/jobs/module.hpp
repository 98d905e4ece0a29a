#pragma once
// The scheduled jobs: the task registry with the built-in tasks, the scheduler, the stored jobs and, with
// several processes, the one schedule they share.

#include "wiring/module.hpp"

namespace velmo::jobs {

wiring::Module module();

}  // namespace velmo::jobs
