#pragma once
// The process's own scheduler: one thread wakes at each second boundary and starts the entries due at
// that second, each run on a thread of its own.
//
// An entry is named (a job's task name) or unnamed ("cron-1", "cron-2", ... in order of adding). Field
// schedules are matched against the second in the process zone (Asia/Shanghai); "@every" entries run
// at the first boundary at or after each whole period counted from when they were added. A singleton
// entry skips a moment while its previous run is still going; a one-shot entry is removed when it
// starts its run. Entries run from the moment they are added.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "jobs/cron_parser.hpp"

namespace velmo::jobs {

class Scheduler {
  public:
    using Clock = std::chrono::system_clock;

    /// How an entry repeats.
    enum class Mode {
        Singleton,  ///< every matching moment, unless the previous run is still going
        Once,       ///< the first matching moment only, then the entry is removed
    };

    struct Options {
        bool ownThread = true;  ///< false: nothing ticks unless tick() is called (tests)
        std::function<Clock::time_point()>
            clock;  ///< "now" for adding "@every" entries; empty: the system clock
    };

    /// Starts the ticking thread unless `options.ownThread` is false.
    explicit Scheduler(Options options);
    Scheduler() : Scheduler(Options{}) {}
    /// Stops ticking and waits for the runs in progress.
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    /// Adds an entry running `run` on `expression` and returns its name ("cron-N" when `name` is empty);
    /// nullopt when an entry of that name exists (nothing is added). Throws CronError for a refused
    /// expression.
    std::optional<std::string> add(std::string_view expression, std::function<void()> run, Mode mode,
                                   std::string name = {});
    /// Whether an entry of this name exists.
    bool has(std::string_view name) const;
    /// Lets the named entry run; entries already run from the moment they are added, so this only
    /// reports whether it exists.
    bool start(std::string_view name);
    /// Removes the named entry (a run in progress finishes); false when there was none.
    bool remove(std::string_view name);
    /// The names of all entries, in name order.
    std::vector<std::string> names() const;
    /// The names of the named repeating entries (the jobs' schedules), in name order.
    std::vector<std::string> repeatingNames() const;

    /// With several processes only one runs the jobs' schedules: while `mayRun` says no, the named
    /// repeating entries let their moments pass (one-shot and unnamed entries, a job's single run, still
    /// run where they were added). Asked under the entries' lock at each tick, so it must be cheap and
    /// must not call back into the scheduler; empty: they always run.
    void setRepeatingGate(std::function<bool()> mayRun);

    /// Starts every entry due at Unix second `second` (what the thread does at each boundary).
    void tick(std::time_t second);
    /// Blocks until no run is in progress.
    void waitIdle();
    /// Runs started so far (for tests and diagnostics).
    uint64_t runsStarted() const { return runsStarted_.load(); }

  private:
    struct Entry {
        CronSchedule schedule;
        Mode mode = Mode::Singleton;
        bool unnamed = false;  ///< numbered "cron-N" rather than named by its caller
        std::function<void()> run;
        Clock::time_point nextDue;  ///< "@every" entries: the next moment of a run
        std::shared_ptr<std::atomic<bool>> busy = std::make_shared<std::atomic<bool>>(false);
    };
    struct Run {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    Clock::time_point now() const { return clock_ ? clock_() : Clock::now(); }
    void loop();
    /// Starts a run of `entry`; its figures are counted under `label`.
    void launch(const Entry& entry, std::string label);
    void reapFinished();

    std::function<Clock::time_point()> clock_;
    std::function<bool()> repeatingGate_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry, std::less<>> entries_;
    uint64_t unnamedCount_ = 0;

    std::mutex runsMutex_;
    std::condition_variable runsIdle_;
    std::list<Run> runs_;
    size_t active_ = 0;
    std::atomic<uint64_t> runsStarted_{0};

    std::mutex stopMutex_;
    std::condition_variable stopWake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace velmo::jobs
