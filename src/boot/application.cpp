#include "boot/application.hpp"

#include <iostream>

#include "auth/token_check.hpp"
#include "boot/generated_routes.hpp"
#include "boot/modules.hpp"
#include "frame/cors.hpp"
#include "frame/debug_switch.hpp"
#include "frame/log.hpp"
#include "frame/swagger.hpp"
#include "frame/time_util.hpp"

namespace velmo::boot {

namespace fs = std::filesystem;

Options parseArgs(int argc, char** argv) {
    frame::rememberDebugOption(argc, argv);
    Options options;
    const std::string debugPrefix = std::string("--") + frame::kDebugSwitch + "=";
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--config") {
            if (i + 1 >= argc) throw std::invalid_argument("--config needs a file name (see --help)");
            options.configFile = argv[++i];
        } else if (arg.substr(0, 9) == "--config=") {
            options.configFile = std::string(arg.substr(9));
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version" || arg == "-V") {
            options.version = true;
        } else if (arg.substr(0, debugPrefix.size()) != debugPrefix) {
            throw std::invalid_argument("unknown option " + std::string(arg) + " (see --help)");
        }
    }
    return options;
}

std::string usageText() {
    return std::string("Usage: velmo [--config FILE] [--") + frame::kDebugSwitch + R"(=1]
       velmo --help | --version

Serves the administration console's JSON interface until stopped (SIGINT or SIGTERM).

  --config FILE     settings file; without it config.toml is looked up in the working directory,
                    its config/ folder, the executable's folder, its config/ folder and the
                    install's etc/velmo folder (/etc/velmo for an executable in /usr/bin)
  --)" + frame::kDebugSwitch +
           R"(=1     development only: the sign-in does not check the captcha (the
                    environment variable )" +
           frame::kDebugSwitch + R"( wins over this option)
  -h, --help        print this text and exit
  -V, --version     print the version and exit

Environment: VELMO_TOKEN_KEY (token key when token.system.EncryptKey is empty), VELMO_DB_PASSWORD
(database password when database.default.pass is empty), )" +
           frame::kDebugSwitch + R"(.
)";
}

bool tokenFreePath(std::string_view path) {
    auto below = [&](std::string_view prefix) {
        return path.substr(0, prefix.size()) == prefix &&
               (path.size() == prefix.size() || path[prefix.size()] == '/');
    };
    return !below("/system") || auth::signInPath(path);
}

frame::Config loadConfig(const Options& options, const fs::path& exeDir) {
    if (options.configFile) return frame::Config::fromFile(*options.configFile);
    if (auto found = frame::Config::locate(exeDir)) return frame::Config::fromFile(*found);
    return frame::Config{};
}

std::vector<std::string> unknownConfigKeys(const frame::Config& config) { return config.unreadKeys(); }

std::string bannerText() {
    return R"(
 __     __   _
 \ \   / /__| |_ __ ___   ___
  \ \ / / _ \ | '_ ` _ \ / _ \
   \ V /  __/ | | | | | | (_) |
    \_/ \___|_|_| |_| |_|\___/
)" + std::string("当前版本： ") +
           kVersion + "\n";
}

Application::Application(frame::Config config) : config_(std::move(config)) {
    // The process zone goes first: TZ must not change once threads run, and even the log lines of the
    // earlier steps carry Asia/Shanghai times.
    frame::setProcessZone();
    // The embedded API description must be readable, or the server does not start.
    Json description;
    try {
        description = frame::loadPackedDescription();
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("add binary content to resource manager failed: ") + e.what());
    }
    // The modules' parts, each module's from the settings and the parts of the modules before it.
    parts_ = std::make_unique<wiring::Parts>(config_);
    for (const wiring::Module& module : modules()) {
        if (module.build) module.build(*parts_);
    }

    // Banner and logging (the zone is already set, see above).
    std::cout << bannerText() << std::flush;
    frame::LogSettings log;
    log.path = config_.getString("logger.path");
    log.level = config_.getString("logger.level", "info");
    log.toStdout = config_.getBool("logger.stdout", true);
    log.format = config_.getString("logger.format", "text");
    frame::setupLogging(log);
    if (auto file = frame::currentLogFile(); !file.empty()) VLOG_INFO("log file: {}", file);
    if (frame::debugSwitchOn()) {
        // Loud on purpose: a server reachable by others must never run like this.
        const std::string warning = std::string("WARNING: ") + frame::kDebugSwitch +
                                    " is on: the sign-in does NOT check the captcha. Development only.";
        std::cerr << "\n*** " << warning << " ***\n\n" << std::flush;
        VLOG_WARN("{}", warning);
    }
    // The modules' start-up lines, the readiness checks and the figures read at each scrape.
    for (const wiring::Module& module : modules()) {
        if (module.report) module.report(*parts_);
    }

    // Routes, then the API description page.
    bindRoutes();
    frame::installSwagger(router_, std::move(description), frame::SwaggerSettings::fromConfig(config_),
                          tokenFreePath);
    // Every reader has run by now, so a key none of them asked for is unknown (most likely mistyped).
    for (const auto& key : unknownConfigKeys(config_)) VLOG_WARN("unknown setting {} is ignored", key);
}

Application::~Application() { stop(); }

namespace {

// The browser console: its files hold no data (that comes through the API with the user's token), so
// they are served without the token check. Its pages run scripts, styles and fetches of this origin
// only; images may also be data: URLs (the captcha) or come from the object store (avatars).
void mountConsole(frame::Router& router, const std::string& folder) {
    if (folder.empty()) return;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        VLOG_WARN("console folder {} not found: /console/ answers not found", folder);
    }
    router.mountFolder(
        "/console", folder,
        {{"Content-Security-Policy",
          "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data: https:; "
          "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; "
          "frame-ancestors 'none'"},
         {"Referrer-Policy", "no-referrer"},
         {"Cache-Control", "no-cache"}});
}

}  // namespace

void Application::bindGeneratedModules(const frame::Group& system) {
    for (const auto& [name, bind] : generatedRoutes()) {
        try {
            bind(system);
            VLOG_INFO("generated module {}: routes bound", name);
        } catch (const std::logic_error& e) {
            // A generated table whose path the server already serves: the server's own route stays.
            VLOG_ERROR("generated module {}: not bound: {}", name, e.what());
        }
    }
}

void Application::bindRoutes() {
    const auto& steps = parts_->get<frame::SignedInSteps>();
    if (!steps.tokenCheck || !steps.context || !steps.accessCheck)
        throw std::logic_error("a step of the signed-in groups was left unset by the modules");
    const auto serverSettings = frame::ServerSettings::fromConfig(config_);
    const bool ownMetricsListener = serverSettings.recordMetrics && !serverSettings.metricsAddress.empty();
    const wiring::Routes routes{.router = router_,
                                .system = router_.group("/system", steps.chain()),
                                .root = router_.group("/"),
                                .metrics = ownMetricsListener ? metricsRouter_ : router_,
                                .server = serverSettings};
    for (const wiring::Module& module : modules()) {
        if (module.bind) module.bind(*parts_, routes);
    }
    bindGeneratedModules(routes.system);

    // Cross-origin headers on every routed reply; uploaded files get them from a hook, since static
    // files pass no middleware.
    router_.use(frame::corsMiddleware);
    router_.setStaticRoot(serverSettings.serverRoot);
    mountConsole(router_, serverSettings.consoleRoot);
}

void Application::start() {
    auto settings = frame::ServerSettings::fromConfig(config_);
    for (const wiring::Module& module : modules()) {
        if (module.start) module.start(*parts_);
    }
    if (!settings.metricsAddress.empty() && settings.recordMetrics) {
        frame::ServerSettings metrics;
        metrics.address = settings.metricsAddress;
        metrics.ioThreads = 1;
        metrics.workers = 1;
        metrics.recordMetrics = false;  // the scrapes are not requests of the console
        metrics.stopTimeout = settings.stopTimeout;
        metrics.trustedProxies = settings.trustedProxies;
        metricsServer_ = std::make_unique<frame::HttpServer>(std::move(metrics), metricsRouter_);
        metricsServer_->start();
        VLOG_INFO("metrics on {} (port {})", settings.metricsAddress, metricsServer_->port());
    }
    server_ = std::make_unique<frame::HttpServer>(std::move(settings), router_);
    server_->start();
    VLOG_INFO("serving on {} (port {})", config_.getString("server.Address", "127.0.0.1:8200"),
              server_->port());
}

uint16_t Application::port() const { return server_ ? server_->port() : 0; }

uint16_t Application::metricsPort() const { return metricsServer_ ? metricsServer_->port() : 0; }

void Application::waitForStop() {
    if (server_) server_->waitForStop();
}

void Application::stop() {
    if (!server_ || stopped_) return;
    stopped_ = true;
    // One deadline for everything: requests in flight get up to half of it, the queued log rows the
    // rest but a margin; what is still queued then goes to the spool, and batches under way get until
    // shortly before the deadline, so that the process ends within it whatever the database or the
    // location service do.
    using Clock = std::chrono::steady_clock;
    const auto budget = frame::ServerSettings::fromConfig(config_).stopTimeout;
    const auto started = Clock::now();
    const auto deadline = started + budget;
    const auto queueDeadline = started + budget * 7 / 10;
    const auto writeDeadline =
        deadline - std::min<Clock::duration>(budget / 10, std::chrono::milliseconds{500});
    if (metricsServer_) metricsServer_->stop(started + budget / 2);
    metricsServer_.reset();
    if (server_->stop(started + budget / 2)) {
        server_.reset();
    } else {
        (void)server_.release();  // its threads still run handlers: left to the process's exit
    }
    // In the list's order: the logs first, which hold the rows the requests left behind.
    uint64_t notWritten = 0;
    for (const wiring::Module& module : modules()) {
        if (module.stop)
            notWritten +=
                module.stop(*parts_, {.queues = queueDeadline, .writes = writeDeadline, .end = deadline});
    }
    VLOG_INFO("stopped: {} queued rows not written", notWritten);
}

}  // namespace velmo::boot
