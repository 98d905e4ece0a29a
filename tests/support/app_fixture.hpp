#pragma once
// The whole application against a test database of its own: schema and starting rows loaded, the
// administrator given a known password, served on a loopback port, with helpers for signing in and for
// authorised requests.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "boot/application.hpp"
#include "frame/json.hpp"
#include "store/row.hpp"
#include "store/value.hpp"
#include "support/test_db.hpp"
#include "support/test_server.hpp"

namespace velmo::test {

/// The password the fixture gives the seeded administrator "admin" (id 1).
inline constexpr const char* kAdminPassword = "Velmo-Admin-2024";
/// The salt stored with it.
inline constexpr const char* kAdminSalt = "s4ltVelmo1";
/// The updated_at the fixture gives the administrator row, to see that a sign-in leaves it alone.
inline constexpr const char* kAdminUpdatedAt = "2024-01-02 03:04:05";
/// A User-Agent the sign-in helpers send: parsed as browser "Firefox 121.0" on system "Linux".
inline constexpr const char* kFirefoxLinux =
    "Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0";

/// Where the application keeps token sessions.
enum class SessionStore { Memory, Redis };

/// What differs between the applications the tests start.
struct AppOptions {
    SessionStore sessions = SessionStore::Memory;  ///< Redis needs VELMO_TEST_REDIS_HOST/PORT
    bool multiLogin = false;                       ///< token.system.MultiLogin
    int64_t timeoutMs = 0;                         ///< token.system.Timeout; 0 keeps the default
    int64_t maxRefreshMs = 0;                      ///< token.system.MaxRefresh; 0 keeps the default
    std::string ipLocation;                        ///< ipLocation.Address; empty: no lookups
    int64_t operLogQueue = 0;                      ///< system.operLogQueue; 0 keeps the default
    std::string serverToml;                        ///< lines added to the [server] section
    std::string loggerToml;                        ///< lines added to the [logger] section (level "warn")
    std::string systemToml;                        ///< lines added to the [system] section
    bool redisCache = false;                       ///< redis.open: the shared cache in Redis too
    std::string redisAddress;                      ///< redis.default.Address; empty: the test server's
    std::string redisToml;                         ///< lines added to the [redis.default] section
    std::string extraToml;                         ///< appended to the generated settings
    std::string logLevel = "warn";                 ///< logger.level
};

/// True when the environment names a Redis server for the tests.
bool testRedisConfigured();

/// `text` with every byte but letters, digits and "-._~" percent-encoded, for query and form values.
std::string urlEncode(std::string_view text);

/// Fixture: SetUp gives each test a fresh database with the starting rows (skipped without a test
/// MariaDB); the test then starts the application with startApp.
class AppFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    /// Starts the application with `options`; `bind` may add routes to its router before it serves.
    /// The debug switch is turned on, so any non-empty captcha answer is accepted.
    void startApp(const AppOptions& options = {}, const std::function<void(boot::Application&)>& bind = {});

    /// Stops the application (as at a SIGTERM) and lets it go; startApp may start a new one, which
    /// finds the same spool folder.
    void stopApp();
    /// The log spool folder of this test's applications.
    const std::string& spoolDir();
    /// The settings startApp would start the application with (for a server run as a process).
    std::string appSettings(const AppOptions& options);
    /// Where the test database is.
    const store::DbSettings& dbSettings() const { return testDb_->settings(); }

    /// The running application.
    boot::Application& app() { return *app_; }
    /// A client of it, shared by the helpers below.
    HttpClient& client() { return *client_; }

    /// Signs in by GET with a query (captcha answer "1"); returns the token, or "" with a test failure
    /// when the sign-in is refused.
    std::string signIn(std::string_view user = "admin", std::string_view password = kAdminPassword,
                       const HeaderList& headers = {});
    /// A request carrying "Authorization: Bearer <token>" (none when `token` is empty) and a JSON body
    /// (none when `body` is null); returns the reply's JSON.
    Json call(std::string_view method, std::string_view target, std::string_view token,
              const Json& body = nullptr);
    /// Waits until the login-log and online-session pools have written what they were handed.
    void waitForWorkers();

    /// Runs a statement on the test database with bound parameters.
    void exec(std::string_view sql, const std::vector<store::Value>& params = {});
    /// Rows of a query on the test database, with bound parameters.
    std::vector<store::Row> rows(std::string_view sql, const std::vector<store::Value>& params = {});
    /// Adds an account with the given password, status and administrator flag; returns its id.
    uint64_t addUser(std::string_view name, std::string_view password, int status, int isAdmin);
    /// Adds an active console account in the seeded role 1, which holds every menu rule; returns its id.
    /// The grouping line goes to the table, so call it before a non-administrator's first request.
    uint64_t addRoleOneUser(std::string_view name, std::string_view password);

    /// The token.system.CacheKey of this test, unique so that parallel tests share Redis safely.
    const std::string& cacheKey() const { return cacheKey_; }

  private:
    std::unique_ptr<TestDb> testDb_;
    std::unique_ptr<boot::Application> app_;
    std::unique_ptr<HttpClient> client_;
    std::string cacheKey_;
    std::string spoolDir_;
    bool redisUsed_ = false;
};

}  // namespace velmo::test
