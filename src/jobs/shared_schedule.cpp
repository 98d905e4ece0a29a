/*
 * A thread beats once per kBeat: it renews or tries for the lease, then compares a change counter
 * shared through Redis with the last value handled and syncs the stored jobs when they differ. The
 * scheduler's gate reads the lease, and a local schedule change bumps the counter.
 */
#include "jobs/shared_schedule.hpp"

#include "cache/redis_pool.hpp"
#include "frame/log.hpp"
#include "jobs/job_service.hpp"
#include "jobs/scheduler.hpp"

namespace velmo::jobs {

SharedSchedule::SharedSchedule(cache::RedisPool& pool, const std::string& prefix, JobService& jobs,
                               Scheduler& scheduler)
    : jobs_(jobs),
      scheduler_(scheduler),
      lease_(pool, prefix + "scheduler_lease", cache::processToken(), kLeaseLife),
      changes_(pool, prefix + "scheduler_changes") {
    scheduler.setRepeatingGate([this] { return lease_.held(); });
    jobs.onScheduleChange([this] {
        try {
            changes_.bump();
        } catch (const cache::RedisError& e) {
            VLOG_ERROR("the other processes cannot be told of a schedule change: {}", e.what());
        }
    });
    // Runs before the thread starts, so seen_ and wasHolder_ are never touched by two threads at
    // once.
    beat();
    thread_ = std::thread([this] { loop(); });
}

SharedSchedule::~SharedSchedule() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    // The scheduler and the job service outlive this object: nothing of it may be called any more.
    scheduler_.setRepeatingGate([] { return false; });
    jobs_.onScheduleChange(nullptr);
    // Must follow the join: a beat still running could take the lease again.
    lease_.release();
}

void SharedSchedule::loop() {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, kBeat, [this] { return stopping_; })) {
        // Holding mutex_ through a slow beat would keep the destructor from setting stopping_.
        lock.unlock();
        beat();
        lock.lock();
    }
}

void SharedSchedule::beat() {
    const bool holder = lease_.refresh();
    if (holder != wasHolder_) {
        if (holder) {
            VLOG_INFO("process {} now runs the scheduled jobs of all processes", lease_.owner());
        } else {
            VLOG_INFO("process {} no longer runs the scheduled jobs: another process holds the lease",
                      lease_.owner());
        }
        wasHolder_ = holder;
    }
    try {
        const int64_t count = changes_.read();
        if (count == seen_) return;
        jobs_.syncStoredJobs();
        // Set only after a sync that did not throw, so a failed one is retried next beat. If the
        // counter goes from 7 to 8 during the sync, 7 is stored and the next beat syncs again.
        seen_ = count;
    } catch (const std::exception& e) {
        VLOG_WARN("the schedule cannot be brought in line with the table now: {}", e.what());
    }
}

}  // namespace velmo::jobs
