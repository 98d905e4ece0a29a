// The policy store against casbin_rule: write-through of every change, reads from memory only, rows
// loaded as they are, and the enforcer that builds the store once.

#include "access/policy_store.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/db_error.hpp"
#include "support/test_db.hpp"

namespace velmo::access {
namespace {

using Lines = std::vector<LineFields>;

constexpr const char* kModelFile = "config/rbac_model.conf";
constexpr const char* kPolicyFile = "config/rbac_policy.csv";

// The helpers work on the table directly and bypass PolicyStore, so a test can compare what the
// store holds in memory with what the table really contains, or change the table without the store
// noticing.
class PolicyStoreTest : public test::DbTest {
  protected:
    void insertRow(std::vector<std::string> f) {
        // Pads a short list with empty strings, so that f[0] to f[6] exist for the seven
        // placeholders.
        f.resize(7);
        db().acquire()->exec(
            "INSERT INTO casbin_rule (ptype, v0, v1, v2, v3, v4, v5) VALUES (?, ?, ?, ?, ?, ?, ?)",
            {f[0], f[1], f[2], f[3], f[4], f[5], f[6]});
    }
    /// Every row as "ptype v0 v1 ... v5" with empty fields kept, in table order.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (const auto& r : db().acquire()->query("SELECT * FROM casbin_rule")) {
            std::string line;
            // The separator goes before every field but the first, so a policy of 2, 3 and All
            // reads "p|2|3|All|||". A NULL is spelled out to tell it from an empty field.
            for (size_t i = 0; i < r.size(); ++i)
                line += (i ? "|" : "") + store::asText(r.at(i)).value_or("NULL");
            out.push_back(line);
        }
        return out;
    }
    void dropTable() { db().acquire()->exec("DROP TABLE casbin_rule"); }
};

// The caller gives two fields and the store adds the third, All. Memory and table are both
// compared, since a repeated grant must leave one line in each.
TEST_F(PolicyStoreTest, GrantsAreWrittenOnceEach) {
    PolicyStore store;
    store.addPolicy("2", "3");
    store.addPolicy("2", "5");
    store.addPolicy("2", "3");  // present already: no error, no second row
    EXPECT_EQ(store.policiesOf("2"), (Lines{{"2", "3", "All"}, {"2", "5", "All"}}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"p|2|3|All|||", "p|2|5|All|||"}));
    EXPECT_TRUE(store.hasPolicy("2", "5"));
    EXPECT_FALSE(store.hasPolicy("2", "4"));
    // The fields are not interchangeable: (2, 5) was granted, (5, 2) was not.
    EXPECT_FALSE(store.hasPolicy("5", "2"));

    store.addGrouping("7", "2");
    store.addGrouping("7", "2");
    EXPECT_EQ(store.groupingsOf("7"), (Lines{{"7", "2"}}));
    EXPECT_EQ(rows().back(), "g|7|2||||");
    // Two policies and one grouping; the repeated addGrouping added no row.
    EXPECT_EQ(rows().size(), 3u);
}

// Each neighbour of "2" guards against a looser match: "12" and "21" contain it, ("21", "2") has
// it in the second field, and the grouping has it under another kind. Only the two policies whose
// first field is exactly "2" may go.
TEST_F(PolicyStoreTest, RemovalMatchesTheFirstFieldExactly) {
    PolicyStore store;
    store.addPolicy("2", "3");
    store.addPolicy("12", "3");
    store.addPolicy("2", "5");
    store.addPolicy("21", "2");
    store.addGrouping("2", "2");  // another kind with the same first field stays too
    store.removePoliciesOf("2");

    EXPECT_EQ(store.policiesOf("2"), Lines{});
    EXPECT_EQ(store.lines(kPolicyKind), (Lines{{"12", "3", "All"}, {"21", "2", "All"}}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"p|12|3|All|||", "p|21|2|All|||", "g|2|2||||"}));
    EXPECT_EQ(store.groupingsOf("2"), (Lines{{"2", "2"}}));

    store.removeGroupingsOf("2");
    EXPECT_EQ(store.groupingsOf("2"), Lines{});
    // What is left are the policies of "12" and "21".
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_THROW(store.removePoliciesOf(""), std::invalid_argument)
        << "an empty filter would match every row";
}

// User 7 has the roles 2 and 4, in that order, and each role holds a different rule. A search that
// stopped at the first role would miss rule 9.
TEST_F(PolicyStoreTest, AccessCheckWalksTheUsersRolesInOrder) {
    PolicyStore store;
    store.addGrouping("7", "2");
    store.addGrouping("7", "4");
    store.addPolicy("4", "9");
    store.addPolicy("2", "8");
    struct Case {
        const char* user;
        const char* rule;
        bool holds;
        bool hasRoles;
    };
    const Case cases[] = {
        {"7", "9", true, true},     // through the second role only
        {"7", "8", true, true},     // through the first
        {"7", "10", false, true},   // no role holds it
        {"70", "9", false, false},  // exact user id: "70" is not "7"
        {"8", "9", false, false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so the check below passes only if
        // anyRoleHolds really writes its output parameter.
        bool hasRoles = !c.hasRoles;
        EXPECT_EQ(store.anyRoleHolds(c.user, c.rule, hasRoles), c.holds) << c.user << " " << c.rule;
        EXPECT_EQ(hasRoles, c.hasRoles) << c.user << " " << c.rule;
    }
}

// Dropping the table makes each later write throw. Memory must then still hold exactly the two
// lines from before, so a change may not stay visible in memory when its table write has failed.
TEST_F(PolicyStoreTest, FailedWritesLeaveMemoryUnchanged) {
    PolicyStore store;
    store.addPolicy("2", "3");
    store.addGrouping("7", "2");
    dropTable();

    EXPECT_THROW(store.addPolicy("2", "5"), store::DbError);
    EXPECT_THROW(store.addGrouping("7", "4"), store::DbError);
    // A failed removal must keep its lines as well: the policy and the grouping are still expected
    // below.
    EXPECT_THROW(store.removePoliciesOf("2"), store::DbError);
    EXPECT_THROW(store.removeGroupingsOf("7"), store::DbError);
    EXPECT_EQ(store.lines(kPolicyKind), (Lines{{"2", "3", "All"}}));
    EXPECT_EQ(store.lines(kGroupingKind), (Lines{{"7", "2"}}));
    EXPECT_FALSE(store.hasPolicy("2", "5"));
    // A line already present is answered from memory without touching the missing table.
    EXPECT_NO_THROW(store.addPolicy("2", "3"));
}

// The rows are inserted by hand before load(), so they may hold gaps and duplicates that the
// store's own add methods would not produce. Loading must neither reject nor merge them.
TEST_F(PolicyStoreTest, RowsLoadAsTheyAre) {
    insertRow({"p", "1", "3", "All"});
    insertRow({"g", "7", "", "1"});     // gap closed: (7, 1)
    insertRow({"p", "1", "3", "All"});  // duplicated by hand
    insertRow({"p", "", "4", "All"});
    insertRow({"p", "5", "6", "All"});
    PolicyStore store;
    store.load();

    // Empty fields are dropped and later ones move left: the row ("", "4", "All") becomes ("4",
    // "All"). The duplicate of (1, 3, All) is kept as a second line.
    EXPECT_EQ(store.lines(kPolicyKind),
              (Lines{{"1", "3", "All"}, {"1", "3", "All"}, {"4", "All"}, {"5", "6", "All"}}));
    EXPECT_EQ(store.groupingsOf("7"), (Lines{{"7", "1"}}));
    bool hasRoles = false;
    // The closed gap counts in access checks too: user 7 reaches role 1, which holds rule 3.
    EXPECT_TRUE(store.anyRoleHolds("7", "3", hasRoles));

    // Both copies go, in memory and in the table; the rest keeps its order.
    store.removePoliciesOf("1");
    EXPECT_EQ(store.lines(kPolicyKind), (Lines{{"4", "All"}, {"5", "6", "All"}}));
    EXPECT_FALSE(store.hasPolicy("1", "3"));
    // The table keeps the gaps as they were inserted, "g|7||1|||" for instance; only the lines in
    // memory are closed up.
    EXPECT_EQ(rows(), (std::vector<std::string>{"g|7||1|||", "p||4|All|||", "p|5|6|All|||"}));
}

// Calls the adapter without a store, so the table alone shows the effect. The number given to
// removeFilteredPolicy is the index of the first field to compare.
TEST_F(PolicyStoreTest, AdapterFiltersFromTheGivenFieldAndIgnoresEmptyValues) {
    insertRow({"p", "1", "3", "All"});
    insertRow({"p", "2", "3", "All"});
    insertRow({"p", "2", "4", "All"});
    insertRow({"g", "1", "3"});
    CasbinRuleAdapter adapter;
    // Index 1 compares v1 with "3"; the empty value places no condition on v2. Both policies with
    // 3 there go, while the grouping (1, 3) stays because its kind differs.
    EXPECT_EQ(adapter.removeFilteredPolicy("p", 1, {"3", ""}), 2u);
    EXPECT_EQ(rows(), (std::vector<std::string>{"p|2|4|All|||", "g|1|3||||"}));
    // The empty first value is ignored here too, so v1 = "4" alone selects the row.
    EXPECT_EQ(adapter.removePolicy("p", {"", "4"}), 1u);
    EXPECT_EQ(rows(), (std::vector<std::string>{"g|1|3||||"}));
    // Two values from index 5 would need a field v6, but the fields end at v5.
    EXPECT_THROW(adapter.removeFilteredPolicy("p", 5, {"a", "b"}), std::invalid_argument);

    adapter.savePolicy({{"p", {"9", "1", "All"}}, {"g", {"3", "9"}}});
    // savePolicy adds to the table and does not replace it: the earlier grouping is still the
    // first row.
    EXPECT_EQ(rows(), (std::vector<std::string>{"g|1|3||||", "p|9|1|All|||", "g|3|9||||"}));
    // Seven values do not fit into the six fields v0 to v5.
    EXPECT_THROW(adapter.addPolicy("p", {"1", "2", "3", "4", "5", "6", "7"}), std::invalid_argument);
}

TEST_F(PolicyStoreTest, EnforcerLoadsTheTableOnceForTheLifeOfTheProcess) {
    insertRow({"p", "2", "15", "All"});
    insertRow({"g", "7", "2"});
    Enforcer enforcer(kModelFile, kPolicyFile);
    std::string error;
    PolicyStore* store = enforcer.get(error);
    // ASSERT ends the test at a null pointer, which the lines below would dereference.
    ASSERT_NE(store, nullptr) << error;
    EXPECT_TRUE(store->hasPolicy("2", "15"));
    EXPECT_EQ(store->groupingsOf("7"), (Lines{{"7", "2"}}));

    // A row deleted behind the store's back still grants until a new store is built.
    db().acquire()->exec("DELETE FROM casbin_rule WHERE ptype = 'p'");
    std::string again;
    // The same pointer comes back, so the second call built nothing new and the deleted policy is
    // still in memory.
    EXPECT_EQ(enforcer.get(again), store);
    EXPECT_TRUE(store->hasPolicy("2", "15"));

    // A second enforcer stands in for a restarted process: it builds its own store from the table,
    // where the policy is gone.
    Enforcer restarted(kModelFile, kPolicyFile);
    PolicyStore* fresh = restarted.get(error);
    ASSERT_NE(fresh, nullptr) << error;
    EXPECT_FALSE(fresh->hasPolicy("2", "15"));
}

// The first get() fails on the missing table and reports why. The outcome is kept like a
// successful one, so later calls return the same null pointer and the same text.
TEST_F(PolicyStoreTest, EnforcerRemembersATableThatCouldNotBeRead) {
    dropTable();
    Enforcer enforcer(kModelFile, kPolicyFile);
    std::string first;
    EXPECT_EQ(enforcer.get(first), nullptr);
    EXPECT_FALSE(first.empty());

    // The table is put back in readable form, so a second attempt could succeed; only then does
    // the null pointer below prove that none is made.
    db().acquire()->exec(
        "CREATE TABLE casbin_rule (ptype VARCHAR(10) NOT NULL DEFAULT '', v0 VARCHAR(256) NOT NULL "
        "DEFAULT '', v1 VARCHAR(256) NOT NULL DEFAULT '', v2 VARCHAR(256) NOT NULL DEFAULT '', "
        "v3 VARCHAR(256) NOT NULL DEFAULT '', v4 VARCHAR(256) NOT NULL DEFAULT '', "
        "v5 VARCHAR(256) NOT NULL DEFAULT '')");
    std::string second;
    EXPECT_EQ(enforcer.get(second), nullptr) << "a failed build is never retried";
    EXPECT_EQ(second, first);
}

}  // namespace
}  // namespace velmo::access
