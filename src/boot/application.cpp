#include "boot/application.hpp"

#include <iostream>
#include <set>

#include "access/auth_middleware.hpp"
#include "access/auth_rule_handler.hpp"
#include "access/auth_rule_service.hpp"
#include "access/policy_store.hpp"
#include "access/role_handler.hpp"
#include "access/role_service.hpp"
#include "access/routes.hpp"
#include "access/user_menu_service.hpp"
#include "audit/ip_location.hpp"
#include "audit/log_maintenance.hpp"
#include "audit/log_spool.hpp"
#include "audit/login_log_handler.hpp"
#include "audit/login_log_service.hpp"
#include "audit/oper_log_handler.hpp"
#include "audit/oper_log_service.hpp"
#include "audit/routes.hpp"
#include "auth/account_gate.hpp"
#include "auth/captcha_handler.hpp"
#include "auth/captcha_redis_store.hpp"
#include "auth/captcha_service.hpp"
#include "auth/login_guard.hpp"
#include "auth/login_handler.hpp"
#include "auth/login_service.hpp"
#include "auth/routes.hpp"
#include "auth/token_check.hpp"
#include "auth/token_service.hpp"
#include "auth/user_online_handler.hpp"
#include "auth/user_online_service.hpp"
#include "boot/generated_routes.hpp"
#include "boot/modules.hpp"
#include "cache/cache.hpp"
#include "cache/redis_pool.hpp"
#include "cache/shared_state.hpp"
#include "frame/cors.hpp"
#include "frame/debug_switch.hpp"
#include "frame/log.hpp"
#include "frame/swagger.hpp"
#include "frame/time_util.hpp"
#include "gen/gen_code_service.hpp"
#include "gen/gen_settings.hpp"
#include "gen/gen_table_handler.hpp"
#include "gen/gen_table_service.hpp"
#include "gen/routes.hpp"
#include "jobs/job_handler.hpp"
#include "jobs/job_service.hpp"
#include "jobs/routes.hpp"
#include "jobs/scheduler.hpp"
#include "jobs/shared_schedule.hpp"
#include "jobs/task_registry.hpp"
#include "monitor/readiness.hpp"
#include "monitor/routes.hpp"
#include "monitor/server_info_handler.hpp"
#include "monitor/server_info_service.hpp"
#include "org/dept_handler.hpp"
#include "org/dept_service.hpp"
#include "org/routes.hpp"
#include "org/user_handler.hpp"
#include "org/user_profile_handler.hpp"
#include "org/user_profile_service.hpp"
#include "org/user_service.hpp"
#include "settings/config_handler.hpp"
#include "settings/config_service.hpp"
#include "settings/dict_data_handler.hpp"
#include "settings/dict_data_service.hpp"
#include "settings/dict_type_handler.hpp"
#include "settings/dict_type_service.hpp"
#include "settings/routes.hpp"
#include "settings/web_set_handler.hpp"
#include "settings/web_set_service.hpp"
#include "store/db_pool.hpp"
#include "store/db_settings.hpp"
#include "upload/file_store.hpp"
#include "upload/routes.hpp"
#include "upload/upload_handler.hpp"
#include "upload/upload_service.hpp"

namespace velmo::boot {

namespace fs = std::filesystem;

/// Jobs the online-record pool holds before a sign-in waits for room.
constexpr size_t kRecordQueueLimit = 2000;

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

namespace {

/// cluster.enabled, refused unless everything one process would keep to itself lives in Redis.
bool clusterEnabled(const frame::Config& config) {
    if (!config.getBool("cluster.enabled", false)) return false;
    if (!config.getBool("redis.open", false) ||
        config.getInt("token.system.CacheMode") != auth::kTokenModeRedis) {
        throw std::runtime_error(
            "cluster.enabled = true needs the shared cache and the token sessions in Redis: set "
            "redis.open = true and token.system.CacheMode = 2");
    }
    return true;
}

}  // namespace

Application::Application(frame::Config config) : config_(std::move(config)) {
    // The process zone goes first: TZ must not change once threads run, and even the log lines of the
    // earlier steps carry Asia/Shanghai times.
    frame::setProcessZone();
    // Step 1: the embedded API description must be readable, or the server does not start.
    Json description;
    try {
        description = frame::loadPackedDescription();
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("add binary content to resource manager failed: ") + e.what());
    }
    // Step 2: the database link every table-access object uses. Connections open on first use.
    db_ = std::make_shared<store::Db>(store::fromConfig(config_));
    store::Db::setDefault(db_);

    // Step 3: the one shared tagged cache (Redis when redis.open is true). Token sessions in mode 2 use
    // the same Redis connections.
    const bool redisNeeded =
        config_.getBool("redis.open") || config_.getInt("token.system.CacheMode") == auth::kTokenModeRedis;
    // Read even when unused, so that the keys of the section count as known.
    auto redisSettings = cache::RedisSettings::fromConfig(config_);
    if (redisNeeded) redis_ = std::make_unique<cache::RedisPool>(std::move(redisSettings));
    cache_ = cache::makeTaggedCache(config_, redis_.get());

    // Step 4: the captcha answers, in process memory, or in Redis when several processes share the work.
    // Every piece of state kept in one process here must then be shared through Redis.
    const bool cluster = clusterEnabled(config_);
    const std::string sharedPrefix = cluster ? auth::TokenSettings::fromConfig(config_).cacheKey : "";
    captcha_ = std::make_unique<auth::CaptchaService>(
        auth::CaptchaSettings::fromConfig(config_),
        cluster ? std::make_shared<auth::RedisCaptchaAnswers>(*redis_, sharedPrefix + "captcha_") : nullptr);

    // Step 5: services. The two logs write their rows in batches on threads of their own, over
    // connections of their own, with a spool on disk for what the database cannot take at the moment;
    // both look places up through one shared cache.
    const auto logSpool = audit::LogSpoolSettings::fromConfig(config_);
    auto spoolBudget = std::make_shared<audit::SpoolBudget>(logSpool.maxBytes);
    places_ = std::make_shared<audit::PlaceLookup>(audit::IpLocationSettings::fromConfig(config_));
    audit::LoginLogSettings loginLogSettings;
    loginLogSettings.places = places_;
    loginLogSettings.database = db_->pool().settings();
    if (logSpool.enabled()) {
        loginLogSettings.spoolFile = logSpool.folder / "login_log.spool";
        loginLogSettings.spoolBudget = spoolBudget;
    }
    auto operLogSettings = audit::OperLogSettings::fromConfig(config_);
    operLogSettings.database = db_->pool().settings();
    operLogSettings.places = places_;
    if (logSpool.enabled()) {
        operLogSettings.spoolFile = logSpool.folder / "oper_log.spool";
        operLogSettings.spoolBudget = spoolBudget;
    }
    depts_ = std::make_unique<org::DeptService>(*cache_);
    operLog_ = std::make_unique<audit::OperLogService>(std::move(operLogSettings), *depts_);
    // The sign-in's online-session rows are written by a few threads: each holds a database connection
    // while it writes. The queue is bounded: a sign-in burst waits for room rather than grow memory.
    onlinePool_ = std::make_unique<frame::WorkerPool>(4, kRecordQueueLimit);
    dictData_ = std::make_unique<settings::DictDataService>(*cache_);
    rules_ = std::make_unique<access::RuleService>(*cache_, *dictData_);
    enforcer_ = std::make_unique<access::Enforcer>(config_);  // reads nothing before its first use
    if (cluster) {
        // A grant changed through another process is honoured here from the next access check on.
        policyChanges_ = std::make_unique<cache::SharedCounter>(*redis_, sharedPrefix + "policy_changes");
        enforcer_->shareChanges(policyChanges_.get());
    }
    superAdmins_ = std::make_shared<const std::set<uint64_t>>(access::readSuperAdmins(config_));
    roles_ = std::make_unique<access::RoleService>(*cache_, *enforcer_);
    userMenus_ = std::make_unique<access::UserMenuService>(*rules_, *enforcer_, superAdmins_);
    // Sessions are ended through the token service of step 7, which exists before the first request.
    const org::AccountSettings accounts{
        org::PasswordHasher::fromConfig(config_),
        [this](uint64_t userId, const frame::Request* keep) { endSessions_(userId, keep); }};
    users_ = std::make_unique<org::UserService>(*roles_, *userMenus_, *enforcer_, accounts);
    loginLog_ = std::make_unique<audit::LoginLogService>(std::move(loginLogSettings));
    logMaintenance_ = std::make_unique<audit::LogMaintenance>(
        audit::LogMaintenanceSettings::fromConfig(config_), db_->pool().settings());
    configs_ = std::make_unique<settings::ConfigService>(*cache_);
    webSet_ = std::make_unique<settings::WebSetService>(*cache_);
    profiles_ = std::make_unique<org::UserProfileService>(*roles_, *enforcer_, accounts);
    serverInfo_ = std::make_unique<monitor::ServerInfoService>();  // its start time is the process's

    // Step 6: the upload store upload.type names; without one every upload fails.
    auto fileStore = upload::makeFileStore(config_);
    if (!fileStore)
        VLOG_WARN("upload.type \"{}\" names no upload store: uploads will fail",
                  config_.getString("upload.type"));
    if (cluster && config_.getString("upload.type") == "local") {
        VLOG_WARN(
            "uploads are stored on this machine only (upload.type = \"local\"): fine when every process "
            "shares the folder below server.ServerRoot, otherwise set upload.type = \"tencentCOS\"");
    }
    uploads_ = std::make_unique<upload::UploadService>(*configs_, std::move(fileStore));

    // Step 7: token settings; a missing key or an unknown mode stops start-up.
    tokens_ = std::make_unique<auth::TokenService>(auth::TokenSettings::fromConfig(config_), redis_.get());
    online_ = std::make_unique<auth::UserOnlineService>(*onlinePool_, *tokens_);
    accounts_ = std::make_unique<auth::AccountGate>(
        [users = users_.get()](uint64_t userId) { return users->accountActive(userId); });
    endSessions_ = auth::sessionEnder(*tokens_, *accounts_);

    // The sign-in limits count in the shared cache, below the token sessions' key prefix.
    loginGuard_ = std::make_unique<auth::LoginGuard>(
        auth::LoginGuardSettings::fromConfig(config_, tokens_->settings().cacheKey), *cache_);
    login_ = std::make_unique<auth::LoginService>(*captcha_, *tokens_, *users_, *loginLog_, *online_,
                                                  *loginGuard_);
    loginHandler_ = std::make_unique<auth::LoginHandler>(*login_);
    captchaHandler_ = std::make_unique<auth::CaptchaHandler>(*captcha_, loginGuard_.get());
    // Step 8: the built-in tasks, then every stored job with status 0.
    tasks_ = std::make_unique<jobs::TaskRegistry>();
    jobs::registerBuiltinTasks(
        *tasks_, [online = online_.get()] { online->checkUserOnline(); }, std::cout);
    scheduler_ = std::make_unique<jobs::Scheduler>();
    jobs_ = std::make_unique<jobs::JobService>(*tasks_, *scheduler_);
    jobs_->startStoredJobs();
    if (cluster)
        sharedSchedule_ = std::make_unique<jobs::SharedSchedule>(*redis_, sharedPrefix, *jobs_, *scheduler_);

    onlineHandler_ = std::make_unique<auth::UserOnlineHandler>(*online_, *tokens_);
    loginLogHandler_ = std::make_unique<audit::LoginLogHandler>(*loginLog_);
    operLogHandler_ = std::make_unique<audit::OperLogHandler>(*operLog_, *rules_);
    jobHandler_ = std::make_unique<jobs::JobHandler>(*jobs_);
    dictTypes_ = std::make_unique<settings::DictTypeService>(*cache_);
    dictTypeHandler_ = std::make_unique<settings::DictTypeHandler>(*dictTypes_);
    dictDataHandler_ = std::make_unique<settings::DictDataHandler>(*dictData_);
    ruleHandler_ = std::make_unique<access::AuthRuleHandler>(*rules_);
    roleHandler_ = std::make_unique<access::RoleHandler>(*roles_, *rules_);
    userHandler_ = std::make_unique<org::UserHandler>(*users_, *userMenus_, *roles_);
    deptHandler_ = std::make_unique<org::DeptHandler>(*depts_, *roles_);
    configHandler_ = std::make_unique<settings::ConfigHandler>(*configs_);
    webSetHandler_ = std::make_unique<settings::WebSetHandler>(*webSet_);
    uploadHandler_ = std::make_unique<upload::UploadHandler>(*uploads_);
    profileHandler_ = std::make_unique<org::UserProfileHandler>(*profiles_, *uploads_);
    serverInfoHandler_ = std::make_unique<monitor::ServerInfoHandler>(*serverInfo_);
    const auto genSettings = gen::GenSettings::fromConfig(config_);
    genTables_ = std::make_unique<gen::GenTableService>(genSettings);
    genCode_ = std::make_unique<gen::GenCodeService>(genSettings, *cache_);
    genHandler_ = std::make_unique<gen::GenTableHandler>(*genTables_, *genCode_);

    // Step 9: banner and logging (the zone is already set, see above).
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
    VLOG_INFO("token sessions: {}", tokens_->settings().describe());

    // The readiness checks and the figures read from the parts at each scrape.
    monitor::ReadinessSettings readiness;
    readiness.database = db_->pool().settings();
    readiness.redis = redis_.get();
    readiness.queues.push_back(
        {"operation log", [log = operLog_.get()] { return log->queueLength(); }, operLog_->queueLimit()});
    readiness.queues.push_back(
        {"login log", [log = loginLog_.get()] { return log->queueLength(); }, loginLog_->queueLimit()});
    readiness_ = std::make_unique<monitor::ReadinessProbe>(std::move(readiness));
    watchFigures();

    // Steps 10 and 11: routes, then the API description page.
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
    auto systemMiddleware = [this] {
        return frame::SignedInSteps{.tokenCheck = auth::tokenCheck(*tokens_, accounts_.get()),
                                    .context = auth::contextMiddleware(*tokens_),
                                    .accessCheck = access::authMiddleware(*rules_, *enforcer_, superAdmins_)}
            .chain();
    };
    auto demo = router_.group("/system/demoGenClass", systemMiddleware());
    auth::bindLoginRoutes(demo, *loginHandler_);

    const auto serverSettings = frame::ServerSettings::fromConfig(config_);
    auto system = router_.group("/system", systemMiddleware());
    auth::bindLoginRoutes(system, *loginHandler_);
    // Uploads take bodies as large as their size parameters allow (read for every request, never below
    // server.UploadMaxBodyBytes); every other route keeps server.MaxBodyBytes.
    const frame::BodyLimit uploadLimit = [uploads = uploads_.get(),
                                          floor = serverSettings.uploadMaxBodyBytes] {
        return uploads->bodyLimit(floor);
    };
    upload::bindUploadRoutes(system.group("/upload").withBodyLimit(uploadLimit), *uploadHandler_);
    auto user = system.group("/user");
    org::bindProfileRoutes(user, user.withBodyLimit(uploadLimit), *profileHandler_);
    auto monitor = system.group("/monitor");
    auth::bindOnlineRoutes(monitor, *onlineHandler_);
    monitor::bindServerInfoRoutes(monitor, *serverInfoHandler_);
    audit::bindLoginLogRoutes(monitor, *loginLogHandler_);
    audit::bindOperLogRoutes(monitor, *operLogHandler_);
    jobs::bindJobRoutes(monitor, *jobHandler_);
    audit::hookOperationLog(router_, *operLogHandler_);
    auto config = system.group("/config");
    settings::bindDictRoutes(config, *dictTypeHandler_, *dictDataHandler_);
    settings::bindConfigRoutes(config, *configHandler_, *webSetHandler_);
    auto authGroup = system.group("/auth");
    access::bindMenuRoutes(authGroup, *ruleHandler_);
    access::bindRoleRoutes(authGroup, *roleHandler_);
    org::bindUserRoutes(system.group("/user"), authGroup, *userHandler_);
    org::bindDeptRoutes(authGroup, *deptHandler_);
    for (const RouteModule& module : routeModules()) module.bind(system.group(module.group));
    auto tools = system.group("/tools");
    gen::bindGenRoutes(tools, *genHandler_);
    bindGeneratedModules(system);

    // Cross-origin headers on every routed reply; uploaded files get them from a hook, since static
    // files pass no middleware.
    router_.use(frame::corsMiddleware);
    router_.setStaticRoot(serverSettings.serverRoot);
    mountConsole(router_, serverSettings.consoleRoot);
    auto root = router_.group("/");
    upload::hookUploadedFiles(router_);
    auth::bindCaptchaRoutes(root, *captchaHandler_);
    // Outside /system and outside the route table: no token, no operation-log row.
    monitor::serveHealth(router_, *readiness_);
    if (serverSettings.recordMetrics) {
        const bool ownListener = !serverSettings.metricsAddress.empty();
        monitor::serveMetrics(ownListener ? metricsRouter_ : router_, serverSettings.metricsToken);
    }
}

void Application::watchFigures() {
    auto& registry = frame::metrics::Registry::process();
    figures_.push_back(registry.collect(frame::metrics::collectProcess));
    figures_.push_back(registry.collect([this](frame::metrics::Sink& sink) {
        auto& pool = db_->pool();
        const auto open = static_cast<double>(pool.openCount());
        sink.gauge("velmo_db_pool_size", "Most connections the database pool holds open.", {},
                   pool.settings().poolSize);
        sink.gauge("velmo_db_pool_open", "Connections of the database pool open now.", {}, open);
        sink.gauge("velmo_db_pool_in_use", "Connections of the database pool in use now.", {},
                   open - static_cast<double>(pool.idleCount()));
        sink.gauge("velmo_oplog_queue_depth", "Calls waiting for their operation-log row.", {},
                   static_cast<double>(operLog_->queueLength()));
        sink.gauge("velmo_oplog_queue_limit", "Bound of the operation-log queue.", {},
                   static_cast<double>(operLog_->queueLimit()));
        sink.counter("velmo_oplog_queue_overflows_total",
                     "Calls that found the operation-log queue full and went to the spool.", {},
                     static_cast<double>(operLog_->queueOverflows()));
        sink.counter("velmo_oplog_rows_spooled_total", "Operation-log rows written to the spool.", {},
                     static_cast<double>(operLog_->rowsSpooled()));
        sink.counter("velmo_oplog_rows_dropped_total", "Operation-log rows that could not be written.", {},
                     static_cast<double>(operLog_->rowsDropped()));
        sink.counter("velmo_oplog_rows_written_total", "Operation-log rows inserted.", {},
                     static_cast<double>(operLog_->rowsWritten()));
        sink.gauge("velmo_loginlog_queue_depth", "Sign-in records waiting to be written.", {},
                   static_cast<double>(loginLog_->queueLength()));
        const auto failing = readiness_->failing();
        sink.gauge("velmo_ready", "1 when /readyz answers 200.", {}, failing.empty() ? 1 : 0);
    }));
}

void Application::start() {
    auto settings = frame::ServerSettings::fromConfig(config_);
    // The first round of pings before the first request, so that /readyz does not answer 503 for
    // the second until the prober's first round.
    readiness_->probe();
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
    logMaintenance_->start();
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
    operLog_->finish(queueDeadline);
    loginLog_->finish(queueDeadline);
    // From here on a lookup under way is abandoned and rows keep an empty place rather than wait.
    places_->cacheOnly();
    uint64_t notWritten = operLog_->stop(writeDeadline) + loginLog_->stop(writeDeadline);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(writeDeadline - Clock::now());
    if (!onlinePool_->waitIdleFor(std::max(left, std::chrono::milliseconds{0})))
        notWritten += onlinePool_->pending();
    // Another process takes the jobs over at once instead of waiting for the lease to run out.
    sharedSchedule_.reset();
    VLOG_INFO("stopped: {} queued rows not written", notWritten);
}

}  // namespace velmo::boot
