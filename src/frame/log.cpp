#include "frame/log.hpp"

#include <spdlog/async.h>
#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <filesystem>
#include <vector>

namespace velmo::frame {

void setupLogging(const LogSettings& settings) {
    std::vector<spdlog::sink_ptr> sinks;
    if (settings.toStdout || settings.path.empty()) {
        sinks.push_back(std::make_shared<spdlog::sinks::stdout_color_sink_mt>());
    }
    if (!settings.path.empty()) {
        std::filesystem::create_directories(settings.path);
        sinks.push_back(std::make_shared<spdlog::sinks::daily_file_sink_mt>(settings.path + "/velmo.log", 0, 0));
    }
    if (!spdlog::thread_pool()) spdlog::init_thread_pool(8192, 1);
    auto logger = std::make_shared<spdlog::async_logger>("velmo", sinks.begin(), sinks.end(),
                                                         spdlog::thread_pool(),
                                                         spdlog::async_overflow_policy::block);
    logger->set_pattern(kLogPattern);
    logger->set_level(spdlog::level::from_str(settings.level.empty() ? "info" : settings.level));
    logger->flush_on(spdlog::level::err);
    spdlog::set_default_logger(logger);
}

void flushLog() {
    if (auto logger = spdlog::default_logger()) logger->flush();
}

}  // namespace velmo::frame
