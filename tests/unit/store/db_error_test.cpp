// Database error texts reach the log; the values the server quotes in them must not.

#include "store/db_error.hpp"

#include <gtest/gtest.h>

namespace velmo::store {
namespace {

// Builds a `DbError` from each server text and checks its two views: `what()`, with values masked,
// and `serverMessage()`, unchanged. What is masked depends on the words around the quotes: a
// duplicate entry or an incorrect value becomes '?', while names of columns, keys, tables, users
// and hosts stay readable.
TEST(DbError, LogTextKeepsNamesAndDropsQuotedValues) {
    // A masked value does not simply end at the next quote: in 'O'Brien' for key, stopping after
    // the O would leave "Brien" in the log. An empty value also becomes '?', so the log does not
    // tell it from a filled one.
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
        // The server's own apostrophes are no quotes; a value holding one is hidden whole.
        {"Can't connect to server on '127.0.0.1' (115)", "Can't connect to server on '127.0.0.1' (115)"},
        {"Unknown server host 'db.example' (-2)", "Unknown server host 'db.example' (-2)"},
        {"Duplicate entry 'O'Brien' for key 'user_name'", "Duplicate entry '?' for key 'user_name'"},
        {"Incorrect string value: 'it's' for column 'remark'",
         "Incorrect string value: '?' for column 'remark'"},
        {"Duplicate entry '' for key 'mobile'", "Duplicate entry '?' for key 'mobile'"},
        {"no quotes at all", "no quotes at all"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        // Code and state are the same for all cases, whatever error the text describes, so the
        // differing results come from the text alone.
        DbError e(kErDupEntry, "23000", c.server, "INSERT INTO t (a) VALUES (?)");
        EXPECT_EQ(std::string(e.what()), std::string(c.logged) + " [1062] in: INSERT INTO t (a) VALUES (?)");
        EXPECT_EQ(e.serverMessage(), c.server) << "callers that branch on the text still see it whole";
    }
}

}  // namespace
}  // namespace velmo::store
