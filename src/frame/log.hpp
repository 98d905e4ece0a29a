#pragma once
// One asynchronous log. Every line starts with date, time and the source location that wrote it.

#include <spdlog/spdlog.h>

#include <string>
#include <string_view>

namespace velmo::frame {

struct LogSettings {
    std::string path;  ///< folder for the log file; empty: standard output only
    std::string level = "info";
    bool toStdout = true;
};

/// The accepted values of `logger.level`, as start-up names them when it refuses another.
inline constexpr const char* kLogLevels = "trace, debug, info, warn, error, critical, off";

/// The level a `logger.level` text names (empty: info); throws std::runtime_error naming the
/// accepted levels for any other text.
spdlog::level::level_enum parseLogLevel(std::string_view text);

/// Replaces the default logger by the asynchronous one described by `settings`; queued lines reach
/// their sinks within about a second (a periodic flush), errors at once. Throws std::runtime_error for
/// an unknown level or a log folder that cannot be created.
void setupLogging(const LogSettings& settings);
/// Flushes queued lines (tests and fatal start-up errors).
void flushLog();
/// Writes every queued line and ends the logging; the last call before the process exits.
void endLog();
/// The file the log writes to now (it changes daily: <path>/velmo_YYYY-MM-DD.log); "" when none.
std::string currentLogFile();
/// The line layout, exposed for tests: "2024-01-02 03:04:05 /full/path/file.cpp:12 [info] text".
inline constexpr const char* kLogPattern = "%Y-%m-%d %H:%M:%S %g:%# [%l] %v";

}  // namespace velmo::frame

#define VLOG_DEBUG(...) SPDLOG_DEBUG(__VA_ARGS__)
#define VLOG_INFO(...) SPDLOG_INFO(__VA_ARGS__)
#define VLOG_WARN(...) SPDLOG_WARN(__VA_ARGS__)
#define VLOG_ERROR(...) SPDLOG_ERROR(__VA_ARGS__)
