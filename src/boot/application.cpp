#include "boot/application.hpp"

#include <iostream>
#include <set>

#include "frame/debug_switch.hpp"
#include "frame/log.hpp"
#include "frame/swagger.hpp"
#include "frame/time_util.hpp"

namespace velmo::boot {

namespace fs = std::filesystem;

Options parseArgs(int argc, char** argv) {
    frame::rememberDebugOption(argc, argv);
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--config" && i + 1 < argc) {
            options.configFile = argv[++i];
        } else if (arg.substr(0, 9) == "--config=") {
            options.configFile = std::string(arg.substr(9));
        }
    }
    return options;
}

frame::Config loadConfig(const Options& options, const fs::path& exeDir) {
    if (options.configFile) return frame::Config::fromFile(*options.configFile);
    if (auto found = frame::Config::locate(exeDir)) return frame::Config::fromFile(*found);
    return frame::Config{};
}

std::vector<std::string> unknownConfigKeys(const frame::Config& config) {
    static const std::set<std::string, std::less<>> kKnown = {
        "server.Address", "server.ServerRoot", "server.MaxBodyBytes", "server.MaxHeaderBytes",
        "server.ReadTimeoutMs", "server.IdleTimeoutMs", "server.IoThreads", "server.Workers",
        "redis.open", "redis.default.Address", "redis.default.Db", "redis.default.Pass",
        "redis.default.PoolSize", "logger.path", "logger.level", "logger.stdout", "ipLocation.Address",
        "ipLocation.TimeoutMs", "system.notCheckAuthAdminIds", "enforcer.modelFile", "enforcer.policyFile",
        "token.system.CacheMode", "token.system.CacheKey", "token.system.Timeout", "token.system.MaxRefresh",
        "token.system.TokenDelimiter", "token.system.EncryptKey", "token.system.AuthFailMsg",
        "token.system.MultiLogin", "upload.type", "upload.tencentCOS.UpPath", "upload.tencentCOS.RawUrl",
        "upload.tencentCOS.SecretID", "upload.tencentCOS.SecretKey", "gen.packageName", "gen.moduleName",
        "gen.author", "gen.autoRemovePre", "gen.tablePrefix", "gen.frontDir", "gen.templatePath",
        "captcha.FontFile", "swagger.Title", "swagger.Host", "swagger.BasePath", "swagger.User",
        "swagger.Pass"};
    static const std::set<std::string, std::less<>> kDatabaseKeys = {"host", "port", "user", "pass",
                                                                     "name", "socket", "maxOpen"};
    std::vector<std::string> unknown;
    for (const auto& key : config.leafKeys()) {
        if (kKnown.count(key)) continue;
        // database.<link>.<key>: any link name, known keys only.
        if (key.rfind("database.", 0) == 0) {
            size_t dot = key.rfind('.');
            if (dot > 9 && kDatabaseKeys.count(key.substr(dot + 1))) continue;
        }
        unknown.push_back(key);
    }
    return unknown;
}

std::string bannerText() {
    return R"(
 __     __   _
 \ \   / /__| |_ __ ___   ___
  \ \ / / _ \ | '_ ` _ \ / _ \
   \ V /  __/ | | | | | | (_) |
    \_/ \___|_|_| |_| |_|\___/
)" + std::string("当前版本： ") + kVersion + "\n";
}

Application::Application(frame::Config config) : config_(std::move(config)) {
    // Step 1: the embedded API description must be readable, or the server does not start.
    Json description;
    try {
        description = frame::loadPackedDescription();
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("add binary content to resource manager failed: ") + e.what());
    }
    // Steps 2 to 8 (captcha store, table access, cache, services and their pools, upload store, token
    // settings, scheduled jobs) are built by their modules as they are wired in below.

    // Step 9: zone, banner, logging.
    frame::setProcessZone();
    std::cout << bannerText() << std::flush;
    frame::LogSettings log;
    log.path = config_.getString("logger.path");
    log.level = config_.getString("logger.level", "info");
    log.toStdout = config_.getBool("logger.stdout", true);
    frame::setupLogging(log);
    for (const auto& key : unknownConfigKeys(config_)) VLOG_WARN("unknown setting {} is ignored", key);

    // Steps 10 and 11: routes, then the API description page.
    bindRoutes();
    frame::installSwagger(router_, std::move(description), frame::SwaggerSettings::fromConfig(config_));
}

Application::~Application() { stop(); }

void Application::bindRoutes() {
    auto settings = frame::ServerSettings::fromConfig(config_);
    router_.setStaticRoot(settings.serverRoot);
    router_.group("/");
}

void Application::start() {
    server_ = std::make_unique<frame::HttpServer>(frame::ServerSettings::fromConfig(config_), router_);
    server_->start();
    VLOG_INFO("serving on {} (port {})", config_.getString("server.Address", "127.0.0.1:8200"), server_->port());
}

uint16_t Application::port() const { return server_ ? server_->port() : 0; }

void Application::waitForStop() {
    if (server_) server_->waitForStop();
}

void Application::stop() {
    if (server_) server_->stop();
}

}  // namespace velmo::boot
