#pragma once
// The server monitor: the server's figures page, and /healthz, /readyz and /metrics outside the console.

#include <vector>

#include "monitor/readiness.hpp"
#include "wiring/module.hpp"

namespace velmo::monitor {

wiring::Module module();

/// The queues /readyz watches besides the database and Redis, in the order it names them. A module with
/// such a queue adds it here in its report step; it must come before this module in the list, whose own
/// report step builds the readiness checks from what is here then.
struct WatchedQueues {
    std::vector<WatchedQueue> queues;
};

}  // namespace velmo::monitor
