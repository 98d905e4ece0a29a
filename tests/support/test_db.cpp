/*
 * Gives a test an empty copy of the schema on a real server and removes it afterwards. The server
 * settings come from the environment; TestDb creates a uniquely named database with them, loads
 * the schema and registers its link as the default, and its destructor undoes this in reverse.
 * DbTest ties that life cycle to SetUp and TearDown through openTestDb().
 */
#include "support/test_db.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "frame/time_util.hpp"
#include "store/conn.hpp"

namespace velmo::test {

namespace {

// An unset variable and an empty one both give "", so callers treat them alike.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? std::string() : std::string(v);
}

// Tells apart the databases of one process; the pid in the name tells apart processes that run at
// the same time.
std::atomic<int> databaseCounter{0};

}  // namespace

std::optional<store::DbSettings> testServerSettings() {
    store::DbSettings s;
    s.socket = env("VELMO_TEST_MYSQL_SOCKET");
    const std::string host = env("VELMO_TEST_MYSQL_HOST");
    const std::string port = env("VELMO_TEST_MYSQL_PORT");
    // The user and password alone do not name a server. One of the other three is enough, and what
    // is not given keeps the default of DbSettings.
    if (s.socket.empty() && host.empty() && port.empty()) return std::nullopt;
    if (!host.empty()) s.host = host;
    if (!port.empty()) s.port = std::stoi(port);
    s.user = env("VELMO_TEST_MYSQL_USER");
    if (s.user.empty()) s.user = "root";
    s.pass = env("VELMO_TEST_MYSQL_PASS");
    s.poolSize = 4;
    return s;
}

std::string repoFileText(const std::string& relative) {
    namespace fs = std::filesystem;
    for (fs::path dir = fs::current_path();; dir = dir.parent_path()) {
        const fs::path file = dir / relative;
        if (fs::is_regular_file(file)) {
            std::ifstream in(file, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            return text.str();
        }
        if (dir == dir.parent_path()) break;
    }
    throw std::runtime_error(relative + " not found from " + fs::current_path().string());
}

std::string schemaText() { return repoFileText("db/schema.sql"); }

std::string seedText() { return repoFileText("db/seed.sql"); }

TestDb::TestDb(const store::DbSettings& server) : server_(server) {
    // The administrative connection must not select a database, since the one for this test does
    // not exist yet.
    server_.name.clear();
    name_ = "velmo_t_" + std::to_string(::getpid()) + "_" + std::to_string(databaseCounter++);
    {
        store::Conn admin(server_);
        // The drop clears a leftover of an earlier process that had the same pid and did not clean
        // up. In process 4711 the names run velmo_t_4711_0, velmo_t_4711_1 and so on.
        admin.execScript("DROP DATABASE IF EXISTS `" + name_ + "`; CREATE DATABASE `" + name_ +
                         "` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci");
    }
    settings_ = server_;
    settings_.name = name_;
    db_ = std::make_shared<store::Db>(settings_);
    // Loaded before the link becomes the default, so users of the default link find the tables in
    // place.
    db_->acquire()->execScript(schemaText());
    store::Db::setDefault(db_);
}

TestDb::~TestDb() {
    // Cleared only when it is still this one: a test may have registered another link since.
    if (store::Db::getDefault() == db_) store::Db::setDefault(nullptr);
    db_.reset();
    try {
        store::Conn admin(server_);
        admin.execScript("DROP DATABASE IF EXISTS `" + name_ + "`");
    } catch (const std::exception& e) {
        // A destructor must not throw, so a failed drop is recorded as a test failure instead.
        ADD_FAILURE() << "could not drop test database " << name_ << ": " << e.what();
    }
}

void openTestDb(std::unique_ptr<TestDb>& out) {
    frame::setProcessZone();
    const auto server = testServerSettings();
    // ASSERT_TRUE returns from the function, which therefore has to be void and hands the database
    // over through `out`. On failure `out` is left as it was, so callers must check before they
    // use it.
    ASSERT_TRUE(server) << kNoTestServer;
    out = std::make_unique<TestDb>(*server);
}

void DbTest::SetUp() { openTestDb(testDb_); }

void DbTest::exec(std::string_view sql, const std::vector<store::Value>& params) {
    // The link is acquired for this one statement; do not count on two calls sharing session
    // state.
    db().acquire()->exec(sql, params);
}

std::vector<store::Row> DbTest::rows(std::string_view sql, const std::vector<store::Value>& params) {
    return db().acquire()->query(sql, params);
}

// Drops the database here; harmless when SetUp failed and there is none.
void DbTest::TearDown() { testDb_.reset(); }

}  // namespace velmo::test
