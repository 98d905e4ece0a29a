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
#include "frame/router.hpp"
#include "frame/worker_pool.hpp"

namespace velmo::store {
class Db;
}
namespace velmo::cache {
class RedisPool;
class TaggedCache;
}  // namespace velmo::cache
namespace velmo::org {
class UserService;
}
namespace velmo::audit {
class LoginLogService;
class LoginLogHandler;
}  // namespace velmo::audit
namespace velmo::auth {
class CaptchaService;
class TokenService;
class UserOnlineService;
class LoginHandler;
class UserOnlineHandler;
}  // namespace velmo::auth
namespace velmo::access {
class Enforcer;
class RuleService;
class AuthRuleHandler;
class RoleService;
class RoleHandler;
}  // namespace velmo::access
namespace velmo::settings {
class DictTypeService;
class DictDataService;
class DictTypeHandler;
class DictDataHandler;
}  // namespace velmo::settings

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

    /// Starts serving on server.Address.
    void start();
    /// The port it listens on (after start).
    uint16_t port() const;
    /// Serves until SIGINT/SIGTERM or stop().
    void waitForStop();
    void stop();

    frame::Router& router() { return router_; }
    const frame::Config& config() const { return config_; }

    /// The three record pools: login-log rows, operation-log rows, online-session rows.
    frame::WorkerPool& loginLogPool() { return *loginLogPool_; }
    frame::WorkerPool& operLogPool() { return *operLogPool_; }
    frame::WorkerPool& onlinePool() { return *onlinePool_; }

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
    /// The users who pass every access check (system.notCheckAuthAdminIds).
    const std::shared_ptr<const std::set<uint64_t>>& superAdmins() const { return superAdmins_; }

private:
    void bindRoutes();

    frame::Config config_;
    frame::Router router_;
    std::shared_ptr<store::Db> db_;
    std::unique_ptr<cache::RedisPool> redis_;
    std::unique_ptr<cache::TaggedCache> cache_;
    std::unique_ptr<auth::CaptchaService> captcha_;
    std::unique_ptr<auth::TokenService> tokens_;
    std::unique_ptr<org::UserService> users_;
    std::unique_ptr<audit::LoginLogService> loginLog_;
    std::unique_ptr<auth::UserOnlineService> online_;
    std::unique_ptr<auth::LoginHandler> loginHandler_;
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
    // Declared after the services their jobs use, so they are joined before those go away.
    std::unique_ptr<frame::WorkerPool> loginLogPool_;
    std::unique_ptr<frame::WorkerPool> operLogPool_;
    std::unique_ptr<frame::WorkerPool> onlinePool_;
    std::unique_ptr<frame::HttpServer> server_;
};

}  // namespace velmo::boot
