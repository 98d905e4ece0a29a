#include "frame/log.hpp"

#include <spdlog/async.h>
#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace velmo::frame {

namespace {

std::mutex fileSinkMutex;
std::shared_ptr<spdlog::sinks::daily_file_sink_mt> fileSink;

}  // namespace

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
    const auto level = parseLogLevel(settings.level);
    std::vector<spdlog::sink_ptr> sinks;
    if (settings.toStdout || settings.path.empty()) {
        sinks.push_back(std::make_shared<spdlog::sinks::stdout_color_sink_mt>());
    }
    std::shared_ptr<spdlog::sinks::daily_file_sink_mt> file;
    if (!settings.path.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(settings.path, ec);
        if (ec)
            throw std::runtime_error("cannot create the log folder " + settings.path + ": " + ec.message());
        file = std::make_shared<spdlog::sinks::daily_file_sink_mt>(settings.path + "/velmo.log", 0, 0);
        sinks.push_back(file);
    }
    if (!spdlog::thread_pool()) spdlog::init_thread_pool(8192, 1);
    auto logger = std::make_shared<spdlog::async_logger>(
        "velmo", sinks.begin(), sinks.end(), spdlog::thread_pool(), spdlog::async_overflow_policy::block);
    logger->set_pattern(kLogPattern);
    logger->set_level(level);
    logger->flush_on(spdlog::level::err);
    spdlog::set_default_logger(logger);
    {
        std::lock_guard lock(fileSinkMutex);
        fileSink = std::move(file);
    }
    // Lines below error level would otherwise wait in the file's buffer until it fills up.
    spdlog::flush_every(std::chrono::seconds(1));
}

void flushLog() {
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
