#pragma once
// Signing in and out: captchas, token sessions, the sign-in limits, online sessions, and the token check
// and request context of the signed-in groups.

#include "frame/worker_pool.hpp"
#include "wiring/module.hpp"

namespace velmo::auth {

wiring::Module module();

/// The few threads that write the sign-ins' online-session rows; each holds a database connection while
/// it writes.
class OnlineRecordPool : public frame::WorkerPool {
  public:
    using WorkerPool::WorkerPool;
};

}  // namespace velmo::auth
