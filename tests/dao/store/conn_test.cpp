// Connections against the real server: how values travel in and out, scripts, the statement cache,
// lost connections and the pool.

#include "store/conn.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "org/user_dao.hpp"
#include "store/db_error.hpp"
#include "store/db_pool.hpp"
#include "support/test_db.hpp"

namespace velmo {
namespace {

using store::Value;

// Exercises a single connection, the pool that lends it and the errors both raise, against a
// running server. A typical test acquires a handle, runs SQL through exec, query or execScript and
// compares the typed values that come back. The lost-connection tests have a second connection
// kill the first by its server thread id, then check whether the next statement is repeated,
// reported or run on a new connection. Tests that depend on the pool's size build their own Db,
// and a handle goes back to its pool when it leaves scope.
class ConnTest : public test::DbTest {};

TEST_F(ConnTest, ColumnsArriveTypedByTheirSqlType) {
    auto h = db().acquire();
    h->execScript(
        "CREATE TABLE t (i BIGINT, u BIGINT UNSIGNED, ti TINYINT UNSIGNED, d DOUBLE, dec_ DECIMAL(10,3), "
        "dt DATETIME, da DATE, ts TIMESTAMP NULL, tm TIME, s VARCHAR(20), tx MEDIUMTEXT, n INT)");
    // The bound numbers are the extremes of both 64-bit types. The text has 70000 bytes, past the
    // 65535 that a TEXT column can hold, which is why tx is MEDIUMTEXT.
    h->exec(
        "INSERT INTO t VALUES (?, ?, 200, 2.5, 12.345, '2024-03-04 05:06:07', '2024-03-04', "
        "'2024-03-04 05:06:07', '10:11:12', 'x', ?, NULL)",
        {std::numeric_limits<int64_t>::min(), std::numeric_limits<uint64_t>::max(), std::string(70000, 'z')});
    const auto rows = h->query("SELECT * FROM t");
    ASSERT_EQ(rows.size(), 1u);
    const store::Row& r = rows.front();
    EXPECT_EQ(r.at("i"), Value{std::numeric_limits<int64_t>::min()});
    EXPECT_EQ(r.at("u"), Value{std::numeric_limits<uint64_t>::max()});
    // An unsigned column arrives as uint64_t even when it is as narrow as a TINYINT.
    EXPECT_EQ(r.at("ti"), Value{uint64_t{200}});
    EXPECT_EQ(r.at("d"), Value{2.5});
    EXPECT_EQ(r.at("dec_"), Value{12.345});
    EXPECT_EQ(r.at("dt"), Value{std::string("2024-03-04 05:06:07")});
    // A DATE gains a midnight time, so it has the same shape as a DATETIME.
    EXPECT_EQ(r.at("da"), Value{std::string("2024-03-04 00:00:00")});
    EXPECT_EQ(r.getTime("ts"), "2024-03-04 05:06:07");
    EXPECT_EQ(r.getText("tm"), "10:11:12");
    EXPECT_EQ(r.getText("s"), "x");
    EXPECT_EQ(r.getText("tx")->size(), 70000u);
    EXPECT_TRUE(r.isNull("n"));
    // NULL reads as an empty optional, while a column that is not in the row throws, as the last
    // check shows.
    EXPECT_EQ(r.getI64("n"), std::nullopt);
    // The stored 2^64-1 is above the int64_t maximum of 2^63-1, so a signed read is refused
    // instead of wrapping to -1.
    EXPECT_THROW((void)r.getI64("u"), std::out_of_range);
    EXPECT_THROW((void)r.at("missing"), std::out_of_range);
}

TEST_F(ConnTest, BoundTextReachesTheDatabaseUnchanged) {
    // Texts that quoting, placeholder parsing, C strings or a three-byte character set could
    // damage. The explicit length 8 keeps the NUL and the four letters after it; without it the
    // string would end at "nul".
    const std::vector<std::string> nasty = {
        "O'Brien \"quoted\" \\ back`tick",
        "x'; DROP TABLE sys_user; --",
        "?",
        "%_",
        std::string("nul\0byte", 8),
        "中文 and 😀",
    };
    auto h = db().acquire();
    int n = 0;
    for (const std::string& text : nasty) {
        SCOPED_TRACE(text);
        // The counter gives each row its own mobile, m1 to m6, so the unique key cannot reject
        // one.
        const auto id = h->exec("INSERT INTO sys_user (user_name, mobile, user_nickname) VALUES (?, ?, ?)",
                                {text, "m" + std::to_string(++n), text})
                            .insertId;
        // The text is bound in the condition too, so it has to match as a parameter as well as
        // come back equal.
        const auto rows =
            h->query("SELECT user_nickname FROM sys_user WHERE id = ? AND user_name = ?", {id, text});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows.front().getText("user_nickname"), text);
    }
    EXPECT_EQ(h->query("SELECT COUNT(*) AS n FROM sys_user").front().getI64("n"),
              static_cast<int64_t>(nasty.size()));
}

TEST_F(ConnTest, ValuesAndPlaceholdersMustAgree) {
    auto h = db().acquire();
    // Two placeholders and one value: the mismatch is an invalid_argument, not a DbError from the
    // server.
    EXPECT_THROW(h->query("SELECT ? + ?", {int64_t{1}}), std::invalid_argument);
    EXPECT_EQ(h->query("SELECT ? + ? AS s", {int64_t{1}, uint64_t{2}}).front().getI64("s"), 3);
}

TEST_F(ConnTest, ServerErrorsCarryTheirNumber) {
    auto h = db().acquire();
    h->exec("INSERT INTO sys_config (config_key) VALUES ('k')");
    try {
        h->exec("INSERT INTO sys_config (config_key) VALUES ('k')");
        FAIL() << "duplicate key accepted";
    } catch (const store::DbError& e) {
        EXPECT_TRUE(e.isDuplicateKey());
        // SQLSTATE 23000 covers integrity violations in general; isDuplicateKey() is the narrower
        // test.
        EXPECT_EQ(e.sqlState(), "23000");
    }
    try {
        h->query("SELECT nope FROM sys_config");
        FAIL() << "unknown column accepted";
    } catch (const store::DbError& e) {
        // 1054 is the server's number for an unknown column.
        EXPECT_EQ(e.code(), 1054u);
        EXPECT_FALSE(e.isDuplicateKey());
    }
    // A failed statement leaves the connection usable.
    EXPECT_EQ(h->query("SELECT 1 AS one").front().getI64("one"), 1);
}

TEST_F(ConnTest, ScriptRunsEveryStatementAndStopsAtTheFirstError) {
    auto h = db().acquire();
    // The newline ends the SQL comment, so the insert after it still runs and the count is 2.
    h->execScript("CREATE TABLE s (v INT); INSERT INTO s VALUES (1); -- comment\nINSERT INTO s VALUES (2);");
    EXPECT_EQ(h->query("SELECT COUNT(*) AS n FROM s").front().getI64("n"), 2);

    EXPECT_THROW(
        h->execScript("INSERT INTO s VALUES (3); INSERT INTO nowhere VALUES (4); INSERT INTO s VALUES (5)"),
        store::DbError);
    // 1 + 2 + 3 = 6: the insert before the failing one stays, since a script is not undone as a
    // unit, and the 5 after it was not reached. SUM over an INT column is a decimal, hence getF64.
    EXPECT_EQ(h->query("SELECT SUM(v) AS n FROM s").front().getF64("n"), 6.0);

    // Outside a script a second statement in one text is still refused.
    EXPECT_THROW(h->exec("SELECT 1; SELECT 2"), store::DbError);
}

TEST_F(ConnTest, StatementCacheStaysBoundedAndCorrect) {
    auto h = db().acquire();
    // Three times the limit of distinct texts pushes statements out of the cache. The number in
    // the text shows that no query is answered by another's statement: for i = 5, binding 1 gives
    // 6 and binding 2 gives 7.
    for (int i = 0; i < 3 * static_cast<int>(store::Conn::kMaxCachedStatements); ++i) {
        const std::string sql = "SELECT ? + " + std::to_string(i) + " AS v";
        ASSERT_EQ(h->query(sql, {int64_t{1}}).front().getI64("v"), i + 1);
        // The same text again reuses its statement.
        ASSERT_EQ(h->query(sql, {int64_t{2}}).front().getI64("v"), i + 2);
    }
    EXPECT_LE(h->cachedStatements(), store::Conn::kMaxCachedStatements);
}

// Rows the server read by scanning a table, on this connection so far.
int64_t scannedRows(store::Conn& conn) {
    const auto rows = conn.query("SHOW SESSION STATUS WHERE Variable_name = 'Handler_read_rnd_next'");
    // SHOW STATUS returns the name in column 0 and the number in column 1, so the value is read by
    // position.
    return store::asI64(rows.at(0).at(size_t{1})).value_or(-1);
}

TEST_F(ConnTest, FreshReadKeepsItsIndexOnlyPlanAfterAWideReadOfTheTable) {
    constexpr int64_t kRows = 20000;
    auto h = db().acquire();
    // seq_1_to_N is a table of MariaDB's sequence engine that yields the numbers 1 to N. Even ones
    // get kind 'a', so exactly half the rows match, and ANALYZE gives the optimizer current
    // statistics.
    h->execScript(
        "CREATE TABLE wide (id BIGINT PRIMARY KEY, kind VARCHAR(10) NOT NULL, body TEXT NOT NULL, KEY kind "
        "(kind));"
        "INSERT INTO wide SELECT seq, IF(seq % 2 = 0, 'a', 'b'), REPEAT('x', 200) FROM seq_1_to_" +
        std::to_string(kRows) + "; ANALYZE TABLE wide");
    const std::string count = "SELECT COUNT(*) AS n FROM wide WHERE kind = ?";
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        // The wide read must come before the count in each run, because its effect on the count's
        // plan is what is tested.
        ASSERT_EQ(h->query("SELECT * FROM wide WHERE id = ?", {int64_t{7}}).size(), 1u);
        const int64_t before = scannedRows(*h);
        ASSERT_EQ(h->queryFresh(count, {std::string("a")}).front().getI64("n"), kRows / 2);
        // Reading the index alone scans no table rows; the status query itself scans a few hundred.
        EXPECT_LT(scannedRows(*h) - before, kRows / 4);
    }
    // The two cached texts are the read by id and the status query; keeping the count would make
    // three.
    EXPECT_EQ(h->cachedStatements(), 2u) << "the fresh count is not kept";
}

// Opens a connection of its own, outside the pool, while the test still holds the handle to be cut
// off. The holder finds out at its next statement.
void killConnection(const store::DbSettings& settings, uint64_t id) {
    store::Conn admin(settings);
    admin.execScript("KILL CONNECTION " + std::to_string(id));
}

TEST_F(ConnTest, ReadAfterLostConnectionIsRetriedOnANewOne) {
    auto h = db().acquire();
    const std::string sql = "SELECT COUNT(*) AS n FROM sys_user";
    // Prepared statements belong to one server session, so after the kill the cached one is
    // useless and the retry has to prepare it again.
    ASSERT_EQ(h->query(sql).front().getI64("n"), 0);  // prepared and cached
    const uint64_t before = h->serverThreadId();
    killConnection(testDb().settings(), before);

    EXPECT_EQ(h->query(sql).front().getI64("n"), 0);
    EXPECT_NE(h->serverThreadId(), before);
}

TEST_F(ConnTest, SessionsRunInTheZoneOfStoredTimes) {
    auto h = db().acquire();
    const std::string sql = "SELECT @@session.time_zone AS tz";
    // The zone is a session setting: it has to be applied again whenever a connection is replaced,
    // or stored times would be read in another zone.
    EXPECT_EQ(h->query(sql).front().getText("tz"), "+08:00");
    killConnection(testDb().settings(), h->serverThreadId());
    EXPECT_EQ(h->query(sql).front().getText("tz"), "+08:00") << "a replaced connection too";
}

TEST_F(ConnTest, WriteAfterLostConnectionRunsAtMostOnce) {
    auto h = db().acquire();
    const std::string insert = "INSERT INTO sys_role (name) VALUES (?)";
    h->exec(insert, {"first"});
    killConnection(testDb().settings(), h->serverThreadId());

    // The insert goes again on a new connection only when it cannot have reached the server; when it
    // might have, the caller sees the loss instead. Either way it lands at most once, and the next
    // statement runs on a new connection.
    int64_t expected = 1;
    try {
        h->exec(insert, {"second"});
        ++expected;
    } catch (const store::DbError& e) {
        EXPECT_TRUE(e.isConnectionLost()) << e.what();
    }
    h->exec(insert, {"third"});
    ++expected;
    // Counts what the caller was told: 3 rows when the second insert returned normally, 2 when it
    // reported the loss. A repeated insert would give one more.
    EXPECT_EQ(h->query("SELECT COUNT(*) AS n FROM sys_role").front().getI64("n"), expected);
}

TEST_F(ConnTest, TransactionBeginsOnAReplacedConnection) {
    auto h = db().acquire();
    killConnection(testDb().settings(), h->serverThreadId());
    // begin() is what meets the dead connection. No transaction work exists yet, so a replacement
    // loses nothing.
    h->begin();
    h->exec("INSERT INTO sys_role (name) VALUES ('r')");
    h->commit();
    EXPECT_EQ(h->query("SELECT COUNT(*) AS n FROM sys_role").front().getI64("n"), 1);
}

TEST_F(ConnTest, LossInsideATransactionIsReportedNotPapered) {
    auto h = db().acquire();
    h->begin();
    h->exec("INSERT INTO sys_role (name) VALUES ('lost')");
    killConnection(testDb().settings(), h->serverThreadId());
    // Outside a transaction this read would be retried. Here a new connection would lack the
    // uncommitted insert and answer as if it had not been made, so the loss is thrown and the
    // transaction state cleared.
    EXPECT_THROW(h->query("SELECT COUNT(*) FROM sys_role"), store::DbError);
    EXPECT_FALSE(h->inTransaction());
    // The connection comes back for the next statement, without the lost transaction's row.
    EXPECT_EQ(h->query("SELECT COUNT(*) AS n FROM sys_role").front().getI64("n"), 0);
}

TEST_F(ConnTest, PoolNeverOpensMoreThanItsSize) {
    store::DbSettings settings = testDb().settings();
    settings.poolSize = 2;
    store::Db small(settings);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // Six threads compete for two connections, so waiting for a free one is normal and must not
    // count as a failure.
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                // An exception that left the thread function would end the process, so it is
                // caught here and counted in the atomic.
                try {
                    auto h = small.acquire();
                    if (h->query("SELECT ? AS v", {int64_t{i}}).front().getI64("v") != i) ++failures;
                } catch (const std::exception&) {
                    ++failures;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_LE(small.pool().openCount(), 2u);
    // After the joins no handle is out, so the open connections must all be idle again.
    EXPECT_EQ(small.pool().idleCount(), small.pool().openCount());
}

TEST_F(ConnTest, HandlesHeldAtOnceHaveDistinctConnections) {
    auto a = db().acquire();
    auto b = db().acquire();
    EXPECT_NE(a->serverThreadId(), b->serverThreadId());
}

TEST_F(ConnTest, OpenTransactionIsRolledBackWhenTheHandleReturns) {
    store::DbSettings settings = testDb().settings();
    // With a single connection the second acquire has to get the one just returned, where a
    // transaction left open would still show its own row.
    settings.poolSize = 1;
    store::Db one(settings);
    {
        // This handle is destroyed at the closing brace without a commit, which is what triggers
        // the rollback.
        auto h = one.acquire();
        h->begin();
        h->exec("INSERT INTO sys_role (name) VALUES ('left open')");
    }
    auto h = one.acquire();
    EXPECT_FALSE(h->inTransaction());
    EXPECT_EQ(h->query("SELECT COUNT(*) AS n FROM sys_role").front().getI64("n"), 0);
}

TEST_F(ConnTest, UnreachableServerIsAConnectFailure) {
    store::DbSettings settings;
    // No such socket exists, so the constructor itself fails before any server is involved.
    settings.socket = "/nonexistent/velmo.sock";
    settings.user = "root";
    try {
        store::Conn c(settings);
        FAIL() << "connected to nothing";
    } catch (const store::DbError& e) {
        EXPECT_TRUE(e.isConnectFailure()) << e.what();
    }
}

}  // namespace
}  // namespace velmo
