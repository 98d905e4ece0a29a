// config/config.example.toml shows what an absent key gives: read through the same readers as the
// server, the example and an empty file give the same settings.

#include <gtest/gtest.h>
#include <stdlib.h>

#include "auth/captcha_service.hpp"
#include "auth/login_guard.hpp"
#include "auth/token_service.hpp"
#include "cache/redis_pool.hpp"
#include "frame/config.hpp"
#include "frame/http_server.hpp"
#include "store/db_settings.hpp"

namespace velmo::frame {
namespace {

// Loaded on first use and shared by both tests. The path is relative, so the tests have to run
// from the directory that contains config/.
const Config& example() {
    static const Config config = Config::fromFile("config/config.example.toml");
    return config;
}

// Each reader runs twice, on the example (names ending in e) and on a default-built Config (names
// ending in 0), and the results are compared member by member. A mismatch means that the example
// shows something other than the reader's fallback. A member added to a settings struct is covered
// only once it gets its own line here.
TEST(ConfigExample, SectionsWithReadersMatchAnEmptyFile) {
    const Config empty;
    auto se = ServerSettings::fromConfig(example()), s0 = ServerSettings::fromConfig(empty);
    EXPECT_EQ(se.address, s0.address);
    EXPECT_EQ(se.serverRoot, s0.serverRoot);
    EXPECT_EQ(se.consoleRoot, s0.consoleRoot);
    EXPECT_EQ(se.maxBodyBytes, s0.maxBodyBytes);
    EXPECT_EQ(se.uploadMaxBodyBytes, s0.uploadMaxBodyBytes);
    EXPECT_EQ(se.maxHeaderBytes, s0.maxHeaderBytes);
    EXPECT_EQ(se.readTimeout, s0.readTimeout);
    EXPECT_EQ(se.idleTimeout, s0.idleTimeout);
    EXPECT_EQ(se.ioThreads, s0.ioThreads);
    EXPECT_EQ(se.workers, s0.workers);

    auto de = store::fromConfig(example()), d0 = store::fromConfig(empty);
    EXPECT_EQ(de.host, d0.host);
    EXPECT_EQ(de.port, d0.port);
    EXPECT_EQ(de.user, d0.user);
    EXPECT_EQ(de.pass, d0.pass);
    EXPECT_EQ(de.name, d0.name);
    EXPECT_EQ(de.socket, d0.socket);
    EXPECT_EQ(de.poolSize, d0.poolSize);
    EXPECT_EQ(de.acquireTimeoutMs, d0.acquireTimeoutMs);

    auto re = cache::RedisSettings::fromConfig(example()), r0 = cache::RedisSettings::fromConfig(empty);
    EXPECT_EQ(re.address, r0.address);
    EXPECT_EQ(re.db, r0.db);
    EXPECT_EQ(re.pass, r0.pass);
    EXPECT_EQ(re.poolSize, r0.poolSize);
    EXPECT_EQ(re.connectTimeoutMs, r0.connectTimeoutMs);
    EXPECT_EQ(re.commandTimeoutMs, r0.commandTimeoutMs);

    // The second argument is the same on both sides, so a difference can only come from the
    // configuration.
    auto le = auth::LoginGuardSettings::fromConfig(example(), ""),
         l0 = auth::LoginGuardSettings::fromConfig(empty, "");
    EXPECT_EQ(le.maxFailures, l0.maxFailures);
    EXPECT_EQ(le.lockMinutes, l0.lockMinutes);
    EXPECT_EQ(le.addressLimit, l0.addressLimit);

    // Both settings objects are temporaries that live until the end of this statement, long enough
    // for their fontFile members to be compared.
    EXPECT_EQ(auth::CaptchaSettings::fromConfig(example()).fontFile,
              auth::CaptchaSettings::fromConfig(empty).fontFile);

    // The example has no token key; the readers take it from the environment then.
    ::setenv("VELMO_TOKEN_KEY", "0123456789abcdef", 1);
    // Both reads have to happen while the variable is set. It belongs to the whole process, so it
    // is removed right afterwards to keep it from reaching other tests.
    auto te = auth::TokenSettings::fromConfig(example()), t0 = auth::TokenSettings::fromConfig(empty);
    ::unsetenv("VELMO_TOKEN_KEY");
    EXPECT_EQ(te.cacheMode, t0.cacheMode);
    EXPECT_EQ(te.cacheKey, t0.cacheKey);
    EXPECT_EQ(te.timeoutMs, t0.timeoutMs);
    EXPECT_EQ(te.maxRefreshMs, t0.maxRefreshMs);
    EXPECT_EQ(te.delimiter, t0.delimiter);
    EXPECT_EQ(te.multiLogin, t0.multiLogin);
    EXPECT_EQ(te.authFailMsg, t0.authFailMsg);
}

TEST(ConfigExample, KeysReadWithoutFallbackAreEmpty) {
    // These keys are read as they are: absent means the empty value of their type.
    for (const char* key : {"server.ServerRoot",
                            "enforcer.modelFile",
                            "enforcer.policyFile",
                            "upload.type",
                            "upload.tencentCOS.UpPath",
                            "upload.tencentCOS.RawUrl",
                            "upload.tencentCOS.SecretID",
                            "upload.tencentCOS.SecretKey",
                            "gen.author",
                            "gen.moduleName",
                            "gen.packageName",
                            "gen.tablePrefix",
                            "gen.templatePath",
                            "gen.frontDir",
                            "logger.path",
                            "ipLocation.Address",
                            "swagger.Title",
                            "swagger.Host",
                            "swagger.BasePath",
                            "swagger.User",
                            "swagger.Pass",
                            "token.system.EncryptKey"}) {
        // An absent key and one present with empty text read alike, so the example may list these
        // keys as long as it gives them no value. The empty token.system.EncryptKey is what sends
        // the test above to the environment.
        EXPECT_EQ(example().getString(key), "") << key;
    }
    for (const char* key : {"redis.open", "gen.autoRemovePre", "token.system.MultiLogin"}) {
        // Absent and false cannot be told apart here; the example may name these switches but must
        // leave them off.
        EXPECT_FALSE(example().getBool(key)) << key;
    }
    EXPECT_TRUE(example().getStrings("system.notCheckAuthAdminIds").empty());
    // From here on the expected values are not the empty ones. These reads pass no fallback
    // either, so "info", true and 3000 have to stand in the example file itself; removing one of
    // those keys would give an empty text, false or 0.
    EXPECT_EQ(example().getString("logger.level"), "info");
    EXPECT_TRUE(example().getBool("logger.stdout"));
    EXPECT_EQ(example().getInt("ipLocation.TimeoutMs"), 3000);
}

}  // namespace
}  // namespace velmo::frame
