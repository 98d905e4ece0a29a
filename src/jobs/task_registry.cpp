/*
 * Keeps the tasks in one vector behind a reader-writer lock: changes take it exclusively, lookups
 * share it and return copies, so no caller holds a reference into the vector. Searches by name run
 * from the front and stop at the first match, so a second task of the same name can't be reached
 * that way. A running task fetches its parameters by calling back into the registry, as test2
 * does.
 */
#include "jobs/task_registry.hpp"

#include <ostream>

namespace velmo::jobs {

void TaskRegistry::add(std::string funcName, std::function<void()> run) {
    std::unique_lock lock(mutex_);
    tasks_.push_back(TimeTask{std::move(funcName), {}, std::move(run)});
}

std::optional<TimeTask> TaskRegistry::getByName(std::string_view name) const {
    std::shared_lock lock(mutex_);
    for (const auto& task : tasks_) {
        // The copy lets the caller invoke run after the lock is released; a task that calls
        // params() would otherwise lock the mutex twice on one thread.
        if (task.funcName == name) return task;
    }
    return std::nullopt;
}

bool TaskRegistry::editParams(std::string_view name, std::vector<std::string> params) {
    std::unique_lock lock(mutex_);
    for (auto& task : tasks_) {
        if (task.funcName == name) {
            task.param = std::move(params);
            return true;
        }
    }
    return false;
}

std::vector<std::string> TaskRegistry::params(std::string_view name) const {
    std::shared_lock lock(mutex_);
    for (const auto& task : tasks_) {
        if (task.funcName == name) return task.param;
    }
    return {};
}

std::vector<std::string> TaskRegistry::names() const {
    std::shared_lock lock(mutex_);
    std::vector<std::string> out;
    for (const auto& task : tasks_) out.push_back(task.funcName);
    return out;
}

namespace {

/// Writes one whole line and flushes it, so that lines of parallel runs never mix.
void writeLine(std::ostream& out, const std::string& line) {
    static std::mutex outputLock;
    std::lock_guard lock(outputLock);
    out << line << '\n' << std::flush;
}

}  // namespace

void registerBuiltinTasks(TaskRegistry& registry, std::function<void()> checkUserOnline, std::ostream& out) {
    registry.add("test1", [&out] { writeLine(out, "无参测试"); });
    // Captured by reference, so the registry and the stream must outlive every run.
    registry.add("test2", [&registry, &out] {
        std::string line;
        for (const auto& p : registry.params("test2")) line += "参数:" + p + ";  ";
        writeLine(out, line);
    });
    registry.add("checkUserOnline", std::move(checkUserOnline));
}

std::vector<std::string> splitJobParams(std::string_view text) {
    std::vector<std::string> out;
    size_t pos = 0;
    for (;;) {
        const size_t bar = text.find('|', pos);
        // "a||b|" gives "a", "", "b" and "": empty parts keep their positions.
        out.emplace_back(
            text.substr(pos, bar == std::string_view::npos ? std::string_view::npos : bar - pos));
        if (bar == std::string_view::npos) return out;
        pos = bar + 1;
    }
}

}  // namespace velmo::jobs
