#pragma once
// One asynchronous log. In the text format every line starts with date, time and the source location
// that wrote it; in the JSON format every line is one object. A line written while the thread works for
// a request carries that request's id.

#include <spdlog/spdlog.h>

#include <chrono>
#include <string>
#include <string_view>

namespace velmo::frame {

struct LogSettings {
    std::string path;  ///< folder for the log file; empty: standard output only
    std::string level = "info";
    bool toStdout = true;
    std::string format = "text";  ///< "text" or "json"
};

/// The accepted values of `logger.format`.
inline constexpr const char* kLogFormats = "text, json";

/// The accepted values of `logger.level`, as start-up names them when it refuses another.
inline constexpr const char* kLogLevels = "trace, debug, info, warn, error, critical, off";

/// The level a `logger.level` text names (empty: info); throws std::runtime_error naming the
/// accepted levels for any other text.
spdlog::level::level_enum parseLogLevel(std::string_view text);

/// Replaces the default logger by the asynchronous one described by `settings`; queued lines reach
/// their sinks within about a second (a periodic flush), errors at once. Throws std::runtime_error for
/// an unknown level or a log folder that cannot be created.
void setupLogging(const LogSettings& settings);
/// Whether lines are written as JSON objects (logger.format = "json").
bool jsonLog();

/// Marks the calling thread as working for the request with this id for the scope's lifetime; the id
/// must outlive the scope. Scopes nest: the outer id is back when the inner one ends.
class RequestIdScope {
  public:
    explicit RequestIdScope(const std::string& id);
    ~RequestIdScope();
    RequestIdScope(const RequestIdScope&) = delete;
    RequestIdScope& operator=(const RequestIdScope&) = delete;

  private:
    const std::string* outer_;
};

/// The id of the request the calling thread works for, or nullptr.
const std::string* currentRequestId();

/// What the access line of an answered request adds as fields of its own in the JSON format.
struct AccessFields {
    std::string_view method;
    std::string_view path;
    std::string_view route;  ///< the route group, "static" or "unmatched"
    unsigned status = 0;
    std::string_view code;  ///< envelope code, "-" for other replies
    std::chrono::nanoseconds duration{0};
    std::string_view client;
};

/// Writes one line: in the text format `message` followed by " req=ID" within a request, in the JSON
/// format an object with time, level, source, request_id, msg and the access fields when given.
void writeLog(spdlog::source_loc where, spdlog::level::level_enum level, std::string_view message,
              const AccessFields* access = nullptr);

/// Flushes queued lines (tests and fatal start-up errors).
void flushLog();
/// Writes every queued line and ends the logging; the last call before the process exits.
void endLog();
/// The file the log writes to now (it changes daily: <path>/velmo_YYYY-MM-DD.log); "" when none.
std::string currentLogFile();
/// The line layout, exposed for tests: "2024-01-02 03:04:05 /full/path/file.cpp:12 [info] text".
inline constexpr const char* kLogPattern = "%Y-%m-%d %H:%M:%S %g:%# [%l] %v";

}  // namespace velmo::frame

// The text is formatted only when the level is on. An expression, like the spdlog macros.
#define VLOG_AT(level, ...)                                                                         \
    (spdlog::should_log(level)                                                                      \
         ? ::velmo::frame::writeLog(spdlog::source_loc{__FILE__, __LINE__, SPDLOG_FUNCTION}, level, \
                                    fmt::format(__VA_ARGS__))                                       \
         : void())
#define VLOG_DEBUG(...) VLOG_AT(spdlog::level::debug, __VA_ARGS__)
#define VLOG_INFO(...) VLOG_AT(spdlog::level::info, __VA_ARGS__)
#define VLOG_WARN(...) VLOG_AT(spdlog::level::warn, __VA_ARGS__)
#define VLOG_ERROR(...) VLOG_AT(spdlog::level::err, __VA_ARGS__)
