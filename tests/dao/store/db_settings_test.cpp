// Connection settings read from the configuration file, and a link opened with them.

#include "store/db_settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "frame/config.hpp"
#include "store/db_pool.hpp"
#include "support/test_db.hpp"

namespace velmo {
namespace {

// Sets an environment variable for the length of a test.
class ScopedEnv {
  public:
    // Remembers the current value before changing it; a null value removes the variable for the
    // length of the scope. The old text is copied because setenv may invalidate the pointer that
    // getenv returned.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value == nullptr) {
            ::unsetenv(name);
        } else {
            ::setenv(name, value, 1);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* name_;
    // Empty means that the variable was not set before, which the destructor restores by unsetting
    // it, as distinct from an empty value.
    std::optional<std::string> old_;
};

TEST(DbSettingsTest, KeysOfTheLinkSection) {
    ScopedEnv env("VELMO_DB_PASSWORD", "from-env");
    const auto config = frame::Config::fromString(R"(
[database.default]
host = "db.example"
port = 3307
user = "velmo"
pass = "secret"
name = "velmo"
socket = "/run/db.sock"
maxOpen = 7
)");
    const store::DbSettings s = store::fromConfig(config);
    EXPECT_EQ(s.host, "db.example");
    EXPECT_EQ(s.port, 3307);
    EXPECT_EQ(s.user, "velmo");
    EXPECT_EQ(s.pass, "secret");  // the file wins over the environment
    EXPECT_EQ(s.name, "velmo");
    EXPECT_EQ(s.socket, "/run/db.sock");
    EXPECT_EQ(s.poolSize, 7);
}

TEST(DbSettingsTest, AbsentKeysKeepDefaultsAndPasswordComesFromTheEnvironment) {
    ScopedEnv env("VELMO_DB_PASSWORD", "from-env");
    const store::DbSettings s =
        store::fromConfig(frame::Config::fromString("[database.default]\nname = \"x\"\n"));
    // Comparing with a default-constructed object keeps the test valid when a default changes.
    const store::DbSettings defaults;
    EXPECT_EQ(s.host, defaults.host);
    EXPECT_EQ(s.port, defaults.port);
    EXPECT_EQ(s.poolSize, defaults.poolSize);
    EXPECT_EQ(s.pass, "from-env");

    // Nested in the scope of `env`: this one is destroyed first and puts "from-env" back, then
    // `env` restores the value from before the test.
    ScopedEnv none("VELMO_DB_PASSWORD", nullptr);
    EXPECT_EQ(store::fromConfig(frame::Config()).pass, "");
    // The second argument names the section to read; without it the settings come from
    // database.default.
    EXPECT_EQ(store::fromConfig(frame::Config::fromString("[other]\nmaxOpen = 3\n"), "other").poolSize, 3);
}

class DbSettingsLiveTest : public test::DbTest {};

TEST_F(DbSettingsLiveTest, SettingsFromTheFileOpenTheLink) {
    const store::DbSettings& t = testDb().settings();
    // The test server's settings are written out as file text, so they pass through the parser and
    // fromConfig() before the link opens.
    const std::string text = "[database.default]\nhost = \"" + t.host +
                             "\"\nport = " + std::to_string(t.port) + "\nuser = \"" + t.user +
                             "\"\npass = \"" + t.pass + "\"\nname = \"" + t.name + "\"\nsocket = \"" +
                             t.socket + "\"\nmaxOpen = 2\n";
    store::Db link(store::fromConfig(frame::Config::fromString(text)));
    // This is the name of the link, not that of the database, which the DATABASE() query below
    // checks.
    EXPECT_EQ(link.name(), "default");
    auto h = link.acquire();
    EXPECT_EQ(h->query("SELECT DATABASE() AS d").front().getText("d"), t.name);
    // utf8mb4 is MySQL's full UTF-8; its older utf8 stops at three bytes and cannot hold an emoji.
    EXPECT_EQ(h->query("SELECT @@character_set_connection AS c").front().getText("c"), "utf8mb4");
}

}  // namespace
}  // namespace velmo
