#pragma once
// Throwaway databases for tests that need a real MariaDB server.
//
// The server comes from the environment: VELMO_TEST_MYSQL_SOCKET (preferred), or VELMO_TEST_MYSQL_HOST
// and VELMO_TEST_MYSQL_PORT, with VELMO_TEST_MYSQL_USER (default root) and VELMO_TEST_MYSQL_PASS.
// scripts/test starts a private server and sets them.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/db_pool.hpp"
#include "store/db_settings.hpp"
#include "store/row.hpp"
#include "store/value.hpp"

namespace velmo::test {

/// Settings of the test server without a database name; nullopt when the environment names none.
std::optional<store::DbSettings> testServerSettings();

/// The text of a file of the repository (e.g. "db/seed.sql"), looked up from the working directory
/// upwards; throws when not found.
std::string repoFileText(const std::string& relative);
/// The text of db/schema.sql.
std::string schemaText();
/// The text of db/seed.sql.
std::string seedText();

/// A database of its own (velmo_t_<pid>_<n>) with db/schema.sql loaded, registered as the default link
/// while it lives; dropped on destruction.
class TestDb {
  public:
    /// Creates and loads the database on `server`; throws store::DbError on failure.
    explicit TestDb(const store::DbSettings& server);
    ~TestDb();
    TestDb(const TestDb&) = delete;
    TestDb& operator=(const TestDb&) = delete;

    /// The database name.
    const std::string& name() const { return name_; }
    /// Connection settings of the database (the same the default link uses).
    const store::DbSettings& settings() const { return settings_; }
    /// The registered link.
    store::Db& db() { return *db_; }

  private:
    store::DbSettings server_;
    store::DbSettings settings_;
    std::string name_;
    std::shared_ptr<store::Db> db_;
};

/// What a database test says when the environment names no test server: it fails, never skips, so
/// that a run without the server cannot pass unnoticed.
inline constexpr const char* kNoTestServer =
    "no test MariaDB server: set VELMO_TEST_MYSQL_SOCKET or VELMO_TEST_MYSQL_HOST/PORT (scripts/test does)";

/// A fresh database on the test server; a fatal test failure (kNoTestServer) when none is configured.
/// Fixtures call it from SetUp and return when HasFatalFailure().
void openTestDb(std::unique_ptr<TestDb>& out);

/// Fixture giving each test a fresh database as the default link; the test fails when no test server is
/// configured (derived fixtures return from SetUp when HasFatalFailure()).
class DbTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    /// The test's database.
    TestDb& testDb() { return *testDb_; }
    /// Its link (also store::db()).
    store::Db& db() { return testDb_->db(); }
    /// Runs one statement on the test's database.
    void exec(std::string_view sql, const std::vector<store::Value>& params = {});
    /// The rows of one query on the test's database.
    std::vector<store::Row> rows(std::string_view sql, const std::vector<store::Value>& params = {});

  private:
    std::unique_ptr<TestDb> testDb_;
};

}  // namespace velmo::test
