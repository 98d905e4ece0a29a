/*
 * Builds log lines on the calling thread and queues them in an asynchronous spdlog logger, whose
 * own thread formats and writes them. setupLogging installs that logger and stores the chosen
 * format in an atomic flag, which writeLog reads for each line. The request id lives in a
 * thread-local pointer set by RequestIdScope, so writeLog has to put it into the text before the
 * line changes threads. For JSON the finished members travel inside the payload behind a mark byte
 * that JsonFormatter looks for.
 */
#include "frame/log.hpp"

#include <spdlog/async.h>
#include <spdlog/formatter.h>
#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "frame/json.hpp"

namespace velmo::frame {

namespace {

std::mutex fileSinkMutex;
// Shares ownership of the logger's file sink so that currentLogFile can ask it for its name; null
// when there is no log file. fileSinkMutex guards the pointer.
std::shared_ptr<spdlog::sinks::daily_file_sink_mt> fileSink;
std::atomic<bool> jsonFormat{false};
thread_local const std::string* requestId = nullptr;

/// Opens the members a JSON line's text carries for the formatter (the line is formatted on the log's
/// own thread, where the request is no longer known).
constexpr char kFieldsMark = '\x1e';

/// A JSON string literal; bytes that are no UTF-8 become U+FFFD rather than break the line.
std::string jsonString(std::string_view text) {
    // The indent of -1 gives the compact form. With its default error handler dump() would throw
    // on invalid UTF-8.
    return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Neither `name` nor `literal` is escaped here, so callers pass finished JSON: a number, null or
// the result of jsonString. The first member after the mark gets no comma; the formatter adds that
// one when it joins the members to the line.
void appendMember(std::string& out, std::string_view name, std::string_view literal) {
    if (!out.empty() && out.back() != kFieldsMark) out += ',';
    out += '"';
    out += name;
    out += "\":";
    out += literal;
}

/// Formats one line as a JSON object: time with its zone offset, level, source, then the members the
/// writer prepared (or the text as "msg" for a line written past writeLog).
class JsonFormatter final : public spdlog::formatter {
  public:
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
        const auto time = spdlog::log_clock::to_time_t(msg.time);
        // The part within the second, since strftime has no milliseconds: 1700000000042 ms leaves
        // 42, written as .042.
        const auto millis =
            std::chrono::duration_cast<std::chrono::milliseconds>(msg.time.time_since_epoch()).count() % 1000;
        std::tm local{};
        ::localtime_r(&time, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
        // %z gives five characters such as +0130; the format below splits them after the third to
        // write +01:30.
        char zone[8];
        std::strftime(zone, sizeof zone, "%z", &local);
        const auto levelName = spdlog::level::to_string_view(msg.level);
        const std::string_view level(levelName.data(), levelName.size());
        std::string line =
            fmt::format(R"({{"time":"{}.{:03}{}:{}","level":"{}")", stamp, millis, std::string_view(zone, 3),
                        std::string_view(zone + 3, 2), std::string_view(level.data(), level.size()));
        if (msg.source.filename != nullptr) {
            line += ",\"source\":" + jsonString(fmt::format("{}:{}", msg.source.filename, msg.source.line));
        }
        const std::string_view payload(msg.payload.data(), msg.payload.size());
        // The first byte alone decides: a marked payload is already JSON and is inserted without
        // its mark, since escaping it again would turn the members into one string.
        if (!payload.empty() && payload.front() == kFieldsMark) {
            line += ',';
            line += payload.substr(1);
        } else {
            line += ",\"msg\":" + jsonString(payload);
        }
        line += "}\n";
        dest.append(line.data(), line.data() + line.size());
    }
    // The formatter has no state, so a new one serves as the copy spdlog needs when a logger has
    // several sinks.
    std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<JsonFormatter>(); }
};

}  // namespace

bool jsonLog() { return jsonFormat.load(std::memory_order_relaxed); }

// Keeps the pointer it replaces, so nested scopes must end on the same thread in reverse order of
// their start.
RequestIdScope::RequestIdScope(const std::string& id) : outer_(requestId) { requestId = &id; }
RequestIdScope::~RequestIdScope() { requestId = outer_; }

const std::string* currentRequestId() { return requestId; }

void writeLog(spdlog::source_loc where, spdlog::level::level_enum level, std::string_view message,
              const AccessFields* access) {
    // Avoids a reference count change per line but owns nothing: the default logger must not be
    // replaced while other threads write.
    auto* logger = spdlog::default_logger_raw();
    const std::string* id = requestId;
    if (!jsonLog()) {
        // The message is passed as an argument because it is finished text; as the format string,
        // braces in it would be read as placeholders.
        if (id == nullptr) return logger->log(where, level, "{}", message);
        return logger->log(where, level, "{} req={}", message, *id);
    }
    std::string fields(1, kFieldsMark);
    appendMember(fields, "request_id", id ? jsonString(*id) : "null");
    if (access != nullptr) {
        appendMember(fields, "method", jsonString(access->method));
        appendMember(fields, "path", jsonString(access->path));
        appendMember(fields, "route", jsonString(access->route));
        appendMember(fields, "status", std::to_string(access->status));
        // The code is written without quotes, so it must be valid JSON by itself, such as a
        // number; "-" is not and becomes null.
        appendMember(fields, "code", access->code == "-" ? "null" : std::string(access->code));
        // Keeps the fraction of a millisecond: 1234567 ns is written as 1.235.
        appendMember(
            fields, "duration_ms",
            fmt::format("{:.3f}", std::chrono::duration<double, std::milli>(access->duration).count()));
        appendMember(fields, "client", access->client.empty() ? "null" : jsonString(access->client));
    }
    appendMember(fields, "msg", jsonString(message));
    logger->log(where, level, "{}", fields);
}

// The match is exact, including case: "WARN" is refused. "warning" is taken as a second spelling
// of "warn".
spdlog::level::level_enum parseLogLevel(std::string_view text) {
    using spdlog::level::level_enum;
    static const std::pair<std::string_view, level_enum> kLevels[] = {
        {"trace", level_enum::trace},       {"debug", level_enum::debug},  {"info", level_enum::info},
        {"warn", level_enum::warn},         {"warning", level_enum::warn}, {"error", level_enum::err},
        {"critical", level_enum::critical}, {"off", level_enum::off},
    };
    if (text.empty()) return level_enum::info;
    for (const auto& [name, level] : kLevels) {
        if (text == name) return level;
    }
    throw std::runtime_error("logger.level \"" + std::string(text) +
                             "\" is not a log level; use one of: " + kLogLevels);
}

void setupLogging(const LogSettings& settings) {
    // Level and format are checked before anything is created or replaced, so a refused setting
    // leaves the current logger working. An empty format means text.
    const auto level = parseLogLevel(settings.level);
    if (settings.format != "text" && settings.format != "json" && !settings.format.empty()) {
        throw std::runtime_error("logger.format \"" + settings.format +
                                 "\" is not a log format; use one of: " + kLogFormats);
    }
    const bool json = settings.format == "json";
    std::vector<spdlog::sink_ptr> sinks;
    // An empty path turns standard output on even if toStdout is false, so the logger has at least
    // one sink.
    if (settings.toStdout || settings.path.empty()) {
        sinks.push_back(std::make_shared<spdlog::sinks::stdout_color_sink_mt>());
    }
    std::shared_ptr<spdlog::sinks::daily_file_sink_mt> file;
    if (!settings.path.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(settings.path, ec);
        if (ec)
            throw std::runtime_error("cannot create the log folder " + settings.path + ": " + ec.message());
        // The two zeros are the hour and minute at which the sink starts a new file: midnight.
        file = std::make_shared<spdlog::sinks::daily_file_sink_mt>(settings.path + "/velmo.log", 0, 0);
        sinks.push_back(file);
    }
    // A later call reuses the existing pool. It holds 8192 queued entries, and its single thread
    // keeps them in queue order; with the block policy a full queue makes the writer wait instead
    // of losing a line.
    if (!spdlog::thread_pool()) spdlog::init_thread_pool(8192, 1);
    auto logger = std::make_shared<spdlog::async_logger>(
        "velmo", sinks.begin(), sinks.end(), spdlog::thread_pool(), spdlog::async_overflow_policy::block);
    if (json) {
        logger->set_formatter(std::make_unique<JsonFormatter>());
    } else {
        logger->set_pattern(kLogPattern);
    }
    jsonFormat.store(json, std::memory_order_relaxed);
    logger->set_level(level);
    logger->flush_on(spdlog::level::err);
    // Installed only after sinks, layout and level are set, so no thread gets a half-configured
    // logger.
    spdlog::set_default_logger(logger);
    {
        std::lock_guard lock(fileSinkMutex);
        fileSink = std::move(file);
    }
    // Lines below error level would otherwise wait in the file's buffer until it fills up.
    spdlog::flush_every(std::chrono::seconds(1));
}

void flushLog() {
    // The default logger is null once endLog has run.
    if (auto logger = spdlog::default_logger()) logger->flush();
}

void endLog() {
    // Joins the logging thread once it has written every queued line; an async logger's flush() only
    // queues the flush.
    spdlog::shutdown();
}

std::string currentLogFile() {
    std::lock_guard lock(fileSinkMutex);
    return fileSink ? fileSink->filename() : std::string{};
}

}  // namespace velmo::frame
