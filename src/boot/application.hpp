#pragma once
// The composition root: reads the settings, builds every part of the server in start-up order and
// binds the routes.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "frame/config.hpp"
#include "frame/http_server.hpp"
#include "frame/metrics.hpp"
#include "frame/router.hpp"
#include "frame/worker_pool.hpp"
#include "org/account_settings.hpp"

namespace velmo::store {
class Db;
}
namespace velmo::cache {
class RedisPool;
class SharedCounter;
class TaggedCache;
}  // namespace velmo::cache
namespace velmo::org {
class UserService;
class UserHandler;
class DeptService;
class DeptHandler;
}  // namespace velmo::org
namespace velmo::audit {
class LoginLogService;
class LoginLogHandler;
class OperLogService;
class LogMaintenance;
class OperLogHandler;
class PlaceLookup;
}  // namespace velmo::audit
namespace velmo::jobs {
class TaskRegistry;
class Scheduler;
class JobService;
class JobHandler;
class SharedSchedule;
}  // namespace velmo::jobs
namespace velmo::auth {
class CaptchaService;
class TokenService;
class AccountGate;
class UserOnlineService;
class LoginGuard;
class LoginService;
class CaptchaHandler;
class LoginHandler;
class UserOnlineHandler;
}  // namespace velmo::auth
namespace velmo::access {
class Enforcer;
class RuleService;
class AuthRuleHandler;
class RoleService;
class RoleHandler;
class UserMenuService;
}  // namespace velmo::access
namespace velmo::settings {
class DictTypeService;
class DictDataService;
class DictTypeHandler;
class DictDataHandler;
class ConfigService;
class ConfigHandler;
class WebSetService;
class WebSetHandler;
}  // namespace velmo::settings
namespace velmo::upload {
class UploadService;
class UploadHandler;
}  // namespace velmo::upload
namespace velmo::org {
class UserProfileService;
class UserProfileHandler;
}  // namespace velmo::org
namespace velmo::monitor {
class ServerInfoService;
class ServerInfoHandler;
class ReadinessProbe;
}  // namespace velmo::monitor

namespace velmo::gen {
class GenTableService;
class GenCodeService;
class GenTableHandler;
}  // namespace velmo::gen

namespace velmo::boot {

inline constexpr const char* kVersion = "2.0.3";

/// Command-line options of the executable.
struct Options {
    std::optional<std::filesystem::path> configFile;  ///< --config FILE
    bool help = false;                                ///< --help, -h
    bool version = false;                             ///< --version, -V
};

/// Reads --config FILE (or --config=FILE), --help, --version and remembers the debug switch option;
/// throws std::invalid_argument for any other argument.
Options parseArgs(int argc, char** argv);

/// The text --help prints.
std::string usageText();

/// True for a path the token check of the /system groups lets through: every path outside /system,
/// and below it the sign-in and sign-out paths (ending in /login or /logout, one trailing "/" ignored).
bool tokenFreePath(std::string_view path);

/// Loads the settings file named by the options or found by the lookup rule; none found gives empty
/// settings. Throws std::runtime_error when a named or found file cannot be parsed.
frame::Config loadConfig(const Options& options, const std::filesystem::path& exeDir);

/// Dotted keys of `config` that no settings reader has asked for so far; after start-up, the typos.
std::vector<std::string> unknownConfigKeys(const frame::Config& config);

/// The two banner lines: text art, then "当前版本： 2.0.3".
std::string bannerText();

class Application {
  public:
    /// Runs the start-up steps up to and including binding the routes; throws std::runtime_error with
    /// the reason when start-up must stop.
    explicit Application(frame::Config config);
    ~Application();

    /// Starts serving on server.Address (and /metrics on server.MetricsAddress when set).
    void start();
    /// The port it listens on (after start).
    uint16_t port() const;
    /// The port of the /metrics listener (after start), 0 when /metrics is served on port().
    uint16_t metricsPort() const;
    /// The database, Redis and queue checks of /readyz.
    monitor::ReadinessProbe& readiness() { return *readiness_; }
    /// Serves until SIGINT/SIGTERM or stop().
    void waitForStop();
    /// Stops within server.StopTimeoutMs: no new connections, requests in flight answered, queued log
    /// rows written or spooled; the last log line gives the rows not written. Only the first call acts.
    void stop();

    frame::Router& router() { return router_; }
    const frame::Config& config() const { return config_; }

    /// The login log, written in batches like the operation log.
    audit::LoginLogService& loginLog() { return *loginLog_; }
    /// The pool of the online-session rows.
    frame::WorkerPool& onlinePool() { return *onlinePool_; }
    /// The operation log, whose bounded queue is written in batches.
    audit::OperLogService& operLog() { return *operLog_; }
    /// The logs' upkeep (retention and the hourly counts' check), scheduled from start().
    audit::LogMaintenance& logMaintenance() { return *logMaintenance_; }
    /// The task registry and the scheduler the stored jobs run on.
    jobs::TaskRegistry& tasks() { return *tasks_; }
    jobs::Scheduler& scheduler() { return *scheduler_; }

    auth::TokenService& tokens() { return *tokens_; }
    auth::CaptchaService& captcha() { return *captcha_; }
    auth::UserOnlineService& online() { return *online_; }
    cache::TaggedCache& cache() { return *cache_; }
    /// The menu-rule service (`rule`) the access check reads.
    access::RuleService& rules() { return *rules_; }
    /// The policy enforcer, built on its first use.
    access::Enforcer& enforcer() { return *enforcer_; }
    /// The role service (`sysRole`), whose role list the user and permission pages read.
    access::RoleService& roles() { return *roles_; }
    /// The department service (`dept`), whose list and descendant walk the user pages read.
    org::DeptService& depts() { return *depts_; }
    /// The system-parameter service (`sysConfig`) with the cached lookup by key.
    settings::ConfigService& configs() { return *configs_; }
    /// The shared upload object (`Upload`).
    upload::UploadService& uploads() { return *uploads_; }
    /// The users who pass every access check (system.notCheckAuthAdminIds).
    const std::shared_ptr<const std::set<uint64_t>>& superAdmins() const { return superAdmins_; }

  private:
    void bindRoutes();
    void bindGeneratedModules(const frame::Group& system);
    void watchFigures();

    frame::Config config_;
    frame::Router router_;
    std::shared_ptr<store::Db> db_;
    std::shared_ptr<audit::PlaceLookup> places_;
    bool stopped_ = false;
    std::unique_ptr<cache::RedisPool> redis_;
    std::unique_ptr<cache::TaggedCache> cache_;
    std::unique_ptr<auth::CaptchaService> captcha_;
    std::unique_ptr<auth::TokenService> tokens_;
    std::unique_ptr<auth::AccountGate> accounts_;  ///< the token check's view of account states
    org::EndSessions endSessions_;                 ///< what account changes end sessions with
    std::unique_ptr<org::UserService> users_;
    std::unique_ptr<audit::LoginLogService> loginLog_;
    std::unique_ptr<auth::UserOnlineService> online_;
    std::unique_ptr<auth::LoginGuard> loginGuard_;
    std::unique_ptr<auth::LoginService> login_;
    std::unique_ptr<auth::LoginHandler> loginHandler_;
    std::unique_ptr<auth::CaptchaHandler> captchaHandler_;
    std::unique_ptr<auth::UserOnlineHandler> onlineHandler_;
    std::unique_ptr<audit::LoginLogHandler> loginLogHandler_;
    std::unique_ptr<settings::DictTypeService> dictTypes_;
    std::unique_ptr<settings::DictDataService> dictData_;
    std::unique_ptr<settings::DictTypeHandler> dictTypeHandler_;
    std::unique_ptr<settings::DictDataHandler> dictDataHandler_;
    std::unique_ptr<access::RuleService> rules_;
    std::unique_ptr<access::Enforcer> enforcer_;
    std::shared_ptr<const std::set<uint64_t>> superAdmins_;
    std::unique_ptr<access::AuthRuleHandler> ruleHandler_;
    std::unique_ptr<access::RoleService> roles_;
    std::unique_ptr<access::RoleHandler> roleHandler_;
    std::unique_ptr<access::UserMenuService> userMenus_;
    std::unique_ptr<org::UserHandler> userHandler_;
    std::unique_ptr<org::DeptService> depts_;
    std::unique_ptr<org::DeptHandler> deptHandler_;
    std::unique_ptr<settings::ConfigService> configs_;
    std::unique_ptr<settings::ConfigHandler> configHandler_;
    std::unique_ptr<settings::WebSetService> webSet_;
    std::unique_ptr<settings::WebSetHandler> webSetHandler_;
    std::unique_ptr<upload::UploadService> uploads_;
    std::unique_ptr<upload::UploadHandler> uploadHandler_;
    std::unique_ptr<org::UserProfileService> profiles_;
    std::unique_ptr<org::UserProfileHandler> profileHandler_;
    std::unique_ptr<monitor::ServerInfoService> serverInfo_;
    std::unique_ptr<monitor::ServerInfoHandler> serverInfoHandler_;
    std::unique_ptr<gen::GenTableService> genTables_;
    std::unique_ptr<gen::GenCodeService> genCode_;
    std::unique_ptr<gen::GenTableHandler> genHandler_;
    // Declared after the services their jobs use, so they are joined before those go away.
    std::unique_ptr<frame::WorkerPool> onlinePool_;
    // The scheduler's runs use the online service and the registry; the operation log's writers drain
    // what the server's hooks queue, so both go after the server and before the rest.
    std::unique_ptr<jobs::TaskRegistry> tasks_;
    std::unique_ptr<jobs::Scheduler> scheduler_;
    std::unique_ptr<jobs::JobService> jobs_;
    /// Several processes: the counter of policy changes and the one scheduler; null for one process.
    std::unique_ptr<cache::SharedCounter> policyChanges_;
    std::unique_ptr<jobs::SharedSchedule> sharedSchedule_;
    std::unique_ptr<jobs::JobHandler> jobHandler_;
    std::unique_ptr<audit::OperLogService> operLog_;
    std::unique_ptr<audit::LogMaintenance> logMaintenance_;
    std::unique_ptr<audit::OperLogHandler> operLogHandler_;
    std::unique_ptr<monitor::ReadinessProbe> readiness_;
    std::vector<frame::metrics::Collector> figures_;  // the gauges read from the parts at each scrape
    frame::Router metricsRouter_;                     // the /metrics listener's, with server.MetricsAddress
    std::unique_ptr<frame::HttpServer> metricsServer_;
    std::unique_ptr<frame::HttpServer> server_;
};

}  // namespace velmo::boot
