#pragma once
// One asynchronous log. Every line starts with date, time and the source location that wrote it.

#include <spdlog/spdlog.h>

#include <string>

namespace velmo::frame {

struct LogSettings {
    std::string path;        ///< folder for the log file; empty: standard output only
    std::string level = "info";
    bool toStdout = true;
};

/// Replaces the default logger by the asynchronous one described by `settings`.
void setupLogging(const LogSettings& settings);
/// Flushes queued lines (tests and fatal start-up errors).
void flushLog();
/// The line layout, exposed for tests: "2024-01-02 03:04:05 /full/path/file.cpp:12 [info] text".
inline constexpr const char* kLogPattern = "%Y-%m-%d %H:%M:%S %g:%# [%l] %v";

}  // namespace velmo::frame

#define VLOG_DEBUG(...) SPDLOG_DEBUG(__VA_ARGS__)
#define VLOG_INFO(...) SPDLOG_INFO(__VA_ARGS__)
#define VLOG_WARN(...) SPDLOG_WARN(__VA_ARGS__)
#define VLOG_ERROR(...) SPDLOG_ERROR(__VA_ARGS__)
