// Transactions: commit, rollback on every other path, and isolation from other connections.

#include "store/tx.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "access/role_dao.hpp"
#include "store/db_error.hpp"
#include "support/test_db.hpp"

namespace velmo {
namespace {

// Writes roles inside a transaction and counts them afterwards, to show that only commit keeps
// them and that scope exit, an exception, a failed statement and an explicit rollback all drop
// them. addRole inserts on the connection it is given, while roles() counts through the default
// pool and so sees committed rows only. That difference is what makes the isolation visible.
class TxTest : public test::DbTest {
  protected:
    int64_t roles() { return access::sysRoleDao().query().count(); }
    void addRole(store::Conn& conn, const char* name) {
        access::sysRoleDao().query().insert(conn, {{"name", name}});
    }
};

TEST_F(TxTest, CommitKeepsEveryStatement) {
    {
        store::Tx tx;
        addRole(tx, "a");
        addRole(tx, "b");
        tx.commit();
        EXPECT_FALSE(tx.active());
    }
    EXPECT_EQ(roles(), 2);
}

TEST_F(TxTest, ScopeExitWithoutCommitRollsBack) {
    {
        store::Tx tx;
        addRole(tx, "a");
        // Inside, the transaction sees its own row; other connections do not.
        EXPECT_EQ(access::sysRoleDao().query().count(tx), 1);
        EXPECT_EQ(roles(), 0);
    }
    EXPECT_EQ(roles(), 0);
}

TEST_F(TxTest, ExceptionRollsBack) {
    // The throw unwinds the lambda, so the destructor of tx has already run when EXPECT_THROW
    // catches the exception and the roles are counted.
    auto work = [] {
        store::Tx tx;
        access::sysRoleDao().query().insert(tx, {{"name", "a"}});
        throw std::runtime_error("service failed half-way");
    };
    EXPECT_THROW(work(), std::runtime_error);
    EXPECT_EQ(roles(), 0);
}

TEST_F(TxTest, FailedStatementThenScopeExitRollsBackTheEarlierOnes) {
    try {
        store::Tx tx;
        addRole(tx, "a");
        // The first role in the empty table got key 1, so this insert collides with it.
        access::sysRoleDao().query().insert(tx, {{"id", 1}, {"name", "same key"}});
        tx.commit();
        FAIL() << "duplicate primary key accepted";
    } catch (const store::DbError& e) {
        // tx was declared inside the try block, so it is already gone here, and "a" with it.
        EXPECT_TRUE(e.isDuplicateKey());
    }
    EXPECT_EQ(roles(), 0);
}

TEST_F(TxTest, ExplicitRollbackAndReuseOfTheConnection) {
    store::DbSettings settings = testDb().settings();
    // With a single connection, a transaction that failed to give it back would leave the second
    // one below with nothing to run on.
    settings.poolSize = 1;
    store::Db one(settings);
    {
        store::Tx tx(one);
        addRole(tx, "a");
        tx.rollback();
        // A finished transaction cannot be committed. The call is reported as misuse with
        // logic_error and not as a database error.
        EXPECT_THROW(tx.commit(), std::logic_error);
    }
    // The single connection went back to the pool clean and takes a new transaction.
    store::Tx tx(one);
    addRole(tx, "b");
    tx.commit();
    EXPECT_EQ(roles(), 1);
}

TEST_F(TxTest, TransactionOnAHeldConnection) {
    auto h = db().acquire();
    {
        store::Tx tx(*h);
        addRole(tx, "a");
        // A connection carries one transaction at a time. The refused one must leave the outer one
        // in place, to be rolled back at the end of the block.
        EXPECT_THROW(store::Tx nested(*h), std::logic_error);
    }
    EXPECT_FALSE(h->inTransaction());
    // Counted on the held connection itself, because a transaction still open there would show its
    // own uncommitted row.
    EXPECT_EQ(access::sysRoleDao().query().count(*h), 0);
}

}  // namespace
}  // namespace velmo
