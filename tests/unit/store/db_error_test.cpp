// Database error texts reach the log; the values the server quotes in them must not.

#include "store/db_error.hpp"

#include <gtest/gtest.h>

namespace velmo::store {
namespace {

// Only the quoted text after "Duplicate entry" and "value:" is replaced by '?'. Quoted names of
// keys, columns, tables, databases and users stay, and a quote without a partner leaves the text
// unchanged.
TEST(DbError, LogTextKeepsNamesAndDropsQuotedValues) {
    const struct {
        const char* server;
        const char* logged;
    } cases[] = {
        {"Duplicate entry 'c2VjcmV0LXRva2Vu' for key 'token'", "Duplicate entry '?' for key 'token'"},
        {"Incorrect integer value: 'hunter2' for column 'status' at row 1",
         "Incorrect integer value: '?' for column 'status' at row 1"},
        {"Data too long for column 'remark' at row 1", "Data too long for column 'remark' at row 1"},
        {"Table 'velmo.sys_post' doesn't exist", "Table 'velmo.sys_post' doesn't exist"},
        {"Access denied for user 'root'@'localhost'", "Access denied for user 'root'@'localhost'"},
        {"Unknown database 'velmo'", "Unknown database 'velmo'"},
        {"unbalanced 'quote", "unbalanced 'quote"},
        {"no quotes at all", "no quotes at all"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        // Every case uses the same error code, even for texts of other errors, so the masking has
        // to go by the wording and not by the code.
        DbError e(kErDupEntry, "23000", c.server, "INSERT INTO t (a) VALUES (?)");
        EXPECT_EQ(std::string(e.what()), std::string(c.logged) + " [1062] in: INSERT INTO t (a) VALUES (?)");
        // This text still holds the quoted values, so it is for comparing and not for the log.
        EXPECT_EQ(e.serverMessage(), c.server) << "callers that branch on the text still see it whole";
    }
}

}  // namespace
}  // namespace velmo::store
