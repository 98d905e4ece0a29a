#pragma once
// The jobs of several processes on one Redis: one process, the holder of a lease, runs the repeating
// schedules for all; every process keeps its schedule in line with the table, so that whichever takes
// the lease over (within a few seconds of the holder's death) runs the same jobs.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "cache/shared_state.hpp"

namespace velmo::cache {
class RedisPool;
}

namespace velmo::jobs {

class JobService;
class Scheduler;

class SharedSchedule {
  public:
    /// How often the lease is renewed or tried and the table's schedule looked at.
    static constexpr std::chrono::milliseconds kBeat{1000};
    /// The lease's lifetime: a holder that stops renewing is replaced within about this plus one beat.
    static constexpr std::chrono::milliseconds kLeaseLife{3000};

    /// Keys below `prefix`; gates `scheduler`'s repeating entries on the lease and has `jobs` report
    /// its starts and stops. All must outlive this object. The first beat runs before the constructor
    /// returns, so a lone process holds the lease from its start.
    SharedSchedule(cache::RedisPool& pool, const std::string& prefix, JobService& jobs, Scheduler& scheduler);
    /// Stops the beat and lets the lease go.
    ~SharedSchedule();
    SharedSchedule(const SharedSchedule&) = delete;
    SharedSchedule& operator=(const SharedSchedule&) = delete;

    /// Whether this process runs the schedules now.
    bool holder() const { return lease_.held(); }

  private:
    void beat();
    void loop();

    JobService& jobs_;
    Scheduler& scheduler_;
    cache::Lease lease_;
    cache::SharedCounter changes_;
    int64_t seen_ = -1;  ///< the change count the schedule was last brought in line with
    bool wasHolder_ = false;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace velmo::jobs
