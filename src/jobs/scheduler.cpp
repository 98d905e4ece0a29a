/*
 * Holds cron entries in a map and starts the due ones once per second. The loop thread calls tick,
 * which picks due entries under mutex_ and hands each to launch, which gives the run its own
 * thread. Finished threads are collected by the next tick or by waitIdle, and the destructor joins
 * what is left. Entries are guarded by mutex_, runs by runsMutex_ and the stop flag by stopMutex_;
 * tick takes runsMutex_ while holding mutex_, so the reverse order must not be introduced. Tasks
 * themselves run with none of these locks held.
 */
#include "jobs/scheduler.hpp"

#include <algorithm>

#include "frame/log.hpp"
#include "frame/metrics.hpp"

namespace velmo::jobs {

Scheduler::Scheduler(Options options) : clock_(std::move(options.clock)) {
    if (options.ownThread) thread_ = std::thread([this] { loop(); });
}

Scheduler::~Scheduler() {
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopWake_.notify_all();
    // The ticking thread ends first, so it can launch no further run while the list below is
    // emptied.
    if (thread_.joinable()) thread_.join();
    std::list<Run> runs;
    {
        std::lock_guard lock(runsMutex_);
        // Moved out so that the joins happen without the lock; a run still in progress needs
        // runsMutex_ to finish its bookkeeping and would otherwise deadlock.
        runs.swap(runs_);
    }
    for (auto& run : runs) run.thread.join();
}

std::optional<std::string> Scheduler::add(std::string_view expression, std::function<void()> run, Mode mode,
                                          std::string name) {
    Entry entry;
    entry.schedule = parseCron(expression);  // throws before anything changes
    entry.mode = mode;
    entry.run = std::move(run);
    // The period counts from the moment of adding: "@every 5s" added at 10.4 s is due at 15.4 and
    // starts at the boundary 16.
    if (entry.schedule.every) entry.nextDue = now() + std::chrono::seconds(entry.schedule.everySeconds);
    std::lock_guard lock(mutex_);
    entry.unnamed = name.empty();
    if (name.empty()) {
        // Unnamed entries are numbered; a number already taken by a named entry is passed over.
        do {
            name = "cron-" + std::to_string(++unnamedCount_);
        } while (entries_.count(name) != 0);
    } else if (entries_.count(name) != 0) {
        return std::nullopt;
    }
    entries_.emplace(name, std::move(entry));
    return name;
}

bool Scheduler::has(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return entries_.find(name) != entries_.end();
}

bool Scheduler::start(std::string_view name) { return has(name); }

bool Scheduler::remove(std::string_view name) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(name);
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
}

std::vector<std::string> Scheduler::names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& [name, entry] : entries_) out.push_back(name);
    return out;
}

std::vector<std::string> Scheduler::repeatingNames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [name, entry] : entries_) {
        // Numbered entries are left out because no stored job stands behind their names;
        // syncStoredJobs would otherwise remove them.
        if (entry.mode == Mode::Singleton && !entry.unnamed) out.push_back(name);
    }
    return out;
}

void Scheduler::setRepeatingGate(std::function<bool()> mayRun) {
    std::lock_guard lock(mutex_);
    repeatingGate_ = std::move(mayRun);
}

void Scheduler::tick(std::time_t second) {
    reapFinished();
    std::tm local{};
    localtime_r(&second, &local);  // the process zone, Asia/Shanghai
    const Clock::time_point at = Clock::from_time_t(second);
    std::lock_guard lock(mutex_);
    // Asked once per tick, so all entries of this second get the same answer.
    const bool repeatingMayRun = !repeatingGate_ || repeatingGate_();
    for (auto it = entries_.begin(); it != entries_.end();) {
        Entry& entry = it->second;
        bool due = false;
        if (entry.schedule.every) {
            // A period of zero is never due; without this check the loop that advances nextDue
            // would not end.
            if (entry.schedule.everySeconds > 0 && at >= entry.nextDue) {
                due = true;
                // Whole periods are added until nextDue lies after this second, which keeps the
                // phase and gives one run for several missed periods. With 5 s, nextDue 15.4 and a
                // tick at 32, it moves to 35.4. It advances even if the run is then skipped, so a
                // skipped moment is not made up.
                const auto period = std::chrono::seconds(entry.schedule.everySeconds);
                while (entry.nextDue <= at) entry.nextDue += period;
            }
        } else {
            due = entry.schedule.matches(local);
        }
        if (!due) {
            ++it;
            continue;
        }
        // Runs are counted by job name; numbered entries (runs started by hand) all under one label, so
        // that the series do not grow with every such run.
        std::string label = entry.unnamed ? "run-once" : it->first;
        if (entry.mode == Mode::Once) {
            launch(entry, std::move(label));
            // Erasing is fine while the run goes on, because launch copied the function and shares
            // the busy flag.
            it = entries_.erase(it);
            continue;
        }
        // A singleton skips while its last run goes on, and a job's schedule while another process runs
        // the schedules.
        if (!entry.busy->load() && (repeatingMayRun || entry.unnamed)) launch(entry, std::move(label));
        ++it;
    }
}

namespace {

void countRun(const std::string& job, const char* result) {
    frame::metrics::Registry::process()
        .counter("velmo_job_runs_total", "Scheduled job runs by job and result.",
                 {{"job", frame::metrics::labelValue(job)}, {"result", result}})
        .inc();
}

}  // namespace

void Scheduler::launch(const Entry& entry, std::string label) {
    auto busy = entry.busy;
    // Set here and not in the new thread, so the next tick already sees the run even if its thread
    // has not begun.
    busy->store(true);
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Held until the run is in the list, so even a very short run cannot report itself finished
    // before it is counted and stored.
    std::lock_guard lock(runsMutex_);
    ++active_;
    ++runsStarted_;
    runs_.push_back(Run{std::thread([this, run = entry.run, busy, done, label = std::move(label)] {
                            const char* result = "success";
                            try {
                                run();
                            } catch (const std::exception& e) {
                                result = "failure";
                                VLOG_ERROR("scheduled run failed: {}", e.what());
                            } catch (...) {
                                result = "failure";
                                VLOG_ERROR("scheduled run failed with an unknown exception");
                            }
                            // Counted before the run is marked done, so the metric is up to date
                            // once waitIdle returns.
                            countRun(label, result);
                            busy->store(false);
                            std::lock_guard runsLock(runsMutex_);
                            done->store(true);
                            if (--active_ == 0) runsIdle_.notify_all();
                        }),
                        done});
}

void Scheduler::reapFinished() {
    std::list<Run> finished;
    {
        std::lock_guard lock(runsMutex_);
        for (auto it = runs_.begin(); it != runs_.end();) {
            if (it->done->load()) {
                // Taken before the splice, after which the iterator belongs to the other list.
                auto next = std::next(it);
                finished.splice(finished.end(), runs_, it);
                it = next;
            } else {
                ++it;
            }
        }
    }
    // Joined after the lock is released, so runs that are ending are not held up.
    for (auto& run : finished) run.thread.join();
}

void Scheduler::waitIdle() {
    {
        std::unique_lock lock(runsMutex_);
        runsIdle_.wait(lock, [this] { return active_ == 0; });
    }
    reapFinished();
}

void Scheduler::loop() {
    std::unique_lock lock(stopMutex_);
    std::time_t last = 0;
    while (!stopping_) {
        // Wake at the next whole second of the system clock.
        const auto current = Clock::now();
        // At 12:00:00.300 this gives 12:00:01; at exactly 12:00:01 it gives 12:00:02.
        const auto next = std::chrono::floor<std::chrono::seconds>(current) + std::chrono::seconds(1);
        if (stopWake_.wait_until(lock, next, [this] { return stopping_; })) break;
        // Released during the tick so that the destructor can set stopping_ meanwhile; it is taken
        // again before the flag is read.
        lock.unlock();
        // After a late wake-up only the latest boundary counts; missed seconds are not replayed.
        const std::time_t second = Clock::to_time_t(std::chrono::floor<std::chrono::seconds>(Clock::now()));
        try {
            // Each second is ticked once, even when the wait ends a little early.
            if (second > last) tick(second);
            last = std::max(last, second);
        } catch (const std::exception& e) {
            VLOG_ERROR("scheduler tick failed: {}", e.what());
        }
        lock.lock();
    }
}

}  // namespace velmo::jobs
