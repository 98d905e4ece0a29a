#pragma once
// The task registry: the named pieces of code stored jobs can run, each with the parameters of its
// next runs. Tasks are registered at start, before any job starts; afterwards only parameters change.

#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::jobs {

/// One registered task.
struct TimeTask {
    std::string funcName;            ///< the name a job's invoke_target must equal (letter case counts)
    std::vector<std::string> param;  ///< parameters of the next runs
    std::function<void()> run;       ///< the task's code; it reads its parameters from the registry
};

/// The ordered list of tasks (TimeTaskList). Thread-safe.
class TaskRegistry {
  public:
    /// Appends a task. Only at start, before jobs are started.
    void add(std::string funcName, std::function<void()> run);
    /// A copy of the first task named `name`, or nullopt.
    std::optional<TimeTask> getByName(std::string_view name) const;
    /// Sets the parameters of the first task named `name`; false when there is none.
    bool editParams(std::string_view name, std::vector<std::string> params);
    /// The parameters of the first task named `name` (empty when there is none).
    std::vector<std::string> params(std::string_view name) const;
    /// The names of all tasks, in registration order.
    std::vector<std::string> names() const;

  private:
    mutable std::shared_mutex mutex_;
    std::vector<TimeTask> tasks_;
};

/// Registers "test1", "test2" and "checkUserOnline" (which calls `checkUserOnline`), in that order. The
/// first two write whole lines to `out` (standard output in the server) and flush each at once.
void registerBuiltinTasks(TaskRegistry& registry, std::function<void()> checkUserOnline, std::ostream& out);

/// Splits job parameters at every "|"; an empty text gives one empty parameter.
std::vector<std::string> splitJobParams(std::string_view text);

}  // namespace velmo::jobs
