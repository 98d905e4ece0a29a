/*
 * Builds a throwaway application for each test: SetUp prepares a database, startApp turns
 * AppOptions into TOML settings and starts the server on a free port, and the helpers talk to it
 * through one shared client. Requests go over HTTP, while exec, rows and addUser go straight to
 * the test database and bypass the application. startApp must come before signIn, call and
 * waitForWorkers, which use the running application. The cache key and spool folder belong to the
 * test, not to one application, so a restarted application finds the same state.
 */
#include "support/app_fixture.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "audit/login_log_service.hpp"
#include "audit/oper_log_service.hpp"
#include "auth/module.hpp"
#include "cache/redis_pool.hpp"
#include "crypto/crypto.hpp"
#include "dao/cache/redis_test_env.hpp"
#include "frame/config.hpp"
#include "frame/debug_switch.hpp"
#include "frame/time_util.hpp"
#include "store/conn.hpp"
#include "store/db_pool.hpp"

namespace velmo::test {

namespace {

/// A TOML basic string holding `text`.
std::string tomlString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // Quotes and backslashes are the only characters escaped, so the text must not contain
        // line breaks or other control characters, which a TOML basic string does not allow.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Writes the settings section by section. The caller's extra lines go in while their section is
// still open, so serverToml and its siblings should hold plain keys; a new section belongs in
// extraToml, which comes last.
std::string settingsText(const store::DbSettings& db, const AppOptions& options, const std::string& cacheKey,
                         const std::string& spoolDir) {
    std::ostringstream t;
    // Port 0 lets the system choose a free port, so parallel tests do not collide. The real one is
    // known only after the start, through app_->port().
    t << "[server]\nAddress = \"127.0.0.1:0\"\n" << options.serverToml << "\n";
    t << "[logger]\nlevel = " << tomlString(options.logLevel) << "\n" << options.loggerToml << "\n";
    // The administrator passes the access check of the /system groups without policies.
    t << "[system]\nnotCheckAuthAdminIds = [1]\nlogSpoolDir = " << tomlString(spoolDir) << "\n"
      << options.systemToml << "\n";
    if (options.operLogQueue > 0) t << "operLogQueue = " << options.operLogQueue << "\n";
    t << "[database.default]\n";
    if (!db.socket.empty()) {
        t << "socket = " << tomlString(db.socket) << "\n";
    } else {
        t << "host = " << tomlString(db.host) << "\nport = " << db.port << "\n";
    }
    t << "user = " << tomlString(db.user) << "\npass = " << tomlString(db.pass)
      << "\nname = " << tomlString(db.name) << "\nmaxOpen = 8\n";
    t << "[token.system]\nEncryptKey = \"velmo-signin-tests-cipher-key-32\"\n";
    t << "CacheKey = " << tomlString(cacheKey) << "\n";
    t << "CacheMode = " << (options.sessions == SessionStore::Redis ? 2 : 1) << "\n";
    t << "MultiLogin = " << (options.multiLogin ? "true" : "false") << "\n";
    // Zero means the line is left out, so the application's own default applies; writing "Timeout
    // = 0" would set a value instead.
    if (options.timeoutMs > 0) t << "Timeout = " << options.timeoutMs << "\n";
    if (options.maxRefreshMs > 0) t << "MaxRefresh = " << options.maxRefreshMs << "\n";
    if (options.redisCache) t << "[redis]\nopen = true\n";
    if (options.sessions == SessionStore::Redis || options.redisCache || !options.redisAddress.empty()) {
        const auto redis = testRedisSettings();
        // An address given by the test wins over the test server's. With neither, the address is
        // empty; startApp throws before that can happen, but appSettings does not check.
        const std::string address = !options.redisAddress.empty() ? options.redisAddress
                                    : redis                       ? redis->address
                                                                  : "";
        t << "[redis.default]\nAddress = " << tomlString(address) << "\n" << options.redisToml << "\n";
    }
    if (!options.ipLocation.empty()) {
        t << "[ipLocation]\nAddress = " << tomlString(options.ipLocation) << "\nTimeoutMs = 5000\n";
    }
    // The repository's policy model, as an installed server has it, unless the test brings its own.
    if (options.extraToml.find("[enforcer]") == std::string::npos) {
        // Written only when extraToml has no [enforcer] of its own, because TOML does not allow
        // the same table to be defined twice.
        t << "[enforcer]\nmodelFile = \"config/rbac_model.conf\"\npolicyFile = \"config/rbac_policy.csv\"\n";
    }
    t << options.extraToml << "\n";
    return t.str();
}

}  // namespace

bool testRedisConfigured() { return testRedisSettings().has_value(); }

std::string urlEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned: isalnum is undefined for negative values, and c >> 4 has to stay
    // within 0 to 15 to index kHex. A space (0x20) becomes %20, and the byte 0xC3 becomes %C3.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

void AppFixture::SetUp() {
    openTestDb(testDb_);
    if (HasFatalFailure()) return;
    testDb_->db().acquire()->execScript(seedText());
    // The hash is made with the same salt that is stored beside it, so kAdminPassword works at
    // sign-in. The fixed updated_at lets a test notice an unwanted write to the row.
    exec("UPDATE sys_user SET user_password = ?, user_salt = ?, updated_at = ? WHERE id = 1",
         {crypto::encryptPassword(kAdminPassword, kAdminSalt), kAdminSalt, kAdminUpdatedAt});
    // The seeded pruning job would start with the application and could remove the online rows a test
    // is looking at; a test that wants it scheduled sets its status back to 0.
    exec("UPDATE sys_job SET status = 1 WHERE invoke_target = 'checkUserOnline'");
    cacheKey_ = uniqueKeyPrefix("signin");
}

// The client goes first, then the server is stopped before it is destroyed. The database, cache
// key and spool folder stay for the next startApp. Calling it with no application running does
// nothing.
void AppFixture::stopApp() {
    client_.reset();
    if (app_) app_->stop();
    app_.reset();
}

std::string AppFixture::appSettings(const AppOptions& options) {
    return settingsText(testDb_->settings(), options, cacheKey_, spoolDir());
}

// Created on first use and then kept, so the settings text and a test that looks into the folder
// see the same path.
const std::string& AppFixture::spoolDir() {
    if (spoolDir_.empty()) spoolDir_ = makeTempDir("velmo-spool");
    return spoolDir_;
}

void AppFixture::TearDown() {
    client_.reset();
    app_.reset();
    if (!spoolDir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(spoolDir_, ec);
    }
    // The application registered its own link as the default one; let its connections go before the
    // database is dropped.
    store::Db::setDefault(nullptr);
    // Removes only keys that start with this test's own prefix, since other tests may be using the
    // same server. A test that gave its own redisAddress leaves redisUsed_ false and nothing is
    // deleted.
    if (redisUsed_) {
        if (auto settings = testRedisSettings()) {
            cache::RedisPool pool(*settings);
            deleteKeys(pool, cacheKey_ + "*");
        }
    }
    testDb_.reset();
    ::unsetenv(frame::kDebugSwitch);
}

void AppFixture::startApp(const AppOptions& options, const std::function<void(boot::Application&)>& bind) {
    const bool testRedis =
        options.redisAddress.empty() && (options.sessions == SessionStore::Redis || options.redisCache);
    if (testRedis && !testRedisConfigured()) {
        throw std::logic_error("Redis sessions need VELMO_TEST_REDIS_HOST/PORT; skip the test before");
    }
    redisUsed_ = testRedis;
    ::setenv(frame::kDebugSwitch, "1", 1);
    // bind runs between construction and start, the one moment when the application exists but
    // does not serve yet. The client comes after start because it needs the port that was chosen.
    app_ = std::make_unique<boot::Application>(
        frame::Config::fromString(settingsText(testDb_->settings(), options, cacheKey_, spoolDir())));
    if (bind) bind(*app_);
    app_->start();
    client_ = std::make_unique<HttpClient>(app_->port());
}

std::string AppFixture::signIn(std::string_view user, std::string_view password, const HeaderList& headers) {
    HeaderList all = {{"User-Agent", kFirefoxLinux}};
    all.insert(all.end(), headers.begin(), headers.end());
    const std::string target =
        "/system/login?username=" + urlEncode(user) + "&password=" + urlEncode(password) + "&verifyCode=1";
    Json reply = client_->request("GET", target, "", all).json();
    // A refusal is recorded as a non-fatal failure and the reply printed, then "" is returned. The
    // test goes on, and call() with that empty token sends no Authorization header.
    if (reply.value("code", -1) != 0 || !reply["data"].is_object()) {
        ADD_FAILURE() << "sign-in of " << user << " refused: " << reply.dump();
        return {};
    }
    return reply["data"].value("token", "");
}

Json AppFixture::call(std::string_view method, std::string_view target, std::string_view token,
                      const Json& body) {
    HeaderList headers;
    if (!token.empty()) headers.emplace_back("Authorization", "Bearer " + std::string(token));
    std::string text;
    if (!body.is_null()) {
        headers.emplace_back("Content-Type", "application/json");
        text = body.dump();
    }
    return client_->request(method, target, std::move(text), headers).json();
}

// Log and online-session rows are written by background pools after the reply has gone out. Call
// this before reading those tables, or a test may look too early.
void AppFixture::waitForWorkers() {
    app_->get<audit::LoginLogService>().waitIdle();
    app_->get<auth::OnlineRecordPool>().waitIdle();
    app_->get<audit::OperLogService>().waitIdle();
}

// Takes a connection from the pool for this one statement, so session state such as an open
// transaction must not be expected to last from one call to the next.
void AppFixture::exec(std::string_view sql, const std::vector<store::Value>& params) {
    testDb_->db().acquire()->exec(sql, params);
}

std::vector<store::Row> AppFixture::rows(std::string_view sql, const std::vector<store::Value>& params) {
    return testDb_->db().acquire()->query(sql, params);
}

uint64_t AppFixture::addUser(std::string_view name, std::string_view password, int status, int isAdmin) {
    // A fresh salt per account, used for the hash and stored in the same row, because sign-in
    // needs both to match.
    const std::string salt = crypto::randomSalt(10);
    // mobile is unique, so each account gets its own.
    return testDb_->db()
        .acquire()
        ->exec(
            "INSERT INTO sys_user (user_name, mobile, user_nickname, user_password, user_salt, user_status, "
            "is_admin, dept_id, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, 101, NOW(), NOW())",
            {std::string(name), "m-" + std::string(name), std::string(name),
             crypto::encryptPassword(password, salt), salt, status, isAdmin})
        .insertId;
}

uint64_t AppFixture::addRoleOneUser(std::string_view name, std::string_view password) {
    const uint64_t id = addUser(name, password, 1, 1);
    // The grouping line links the account to role 1 by its id as text: for id 7 the row is g, 7,
    // 1.
    exec("INSERT INTO casbin_rule (ptype, v0, v1) VALUES ('g', ?, '1')", {std::to_string(id)});
    return id;
}

}  // namespace velmo::test
