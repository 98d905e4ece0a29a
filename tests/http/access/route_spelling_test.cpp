// Every guarded /system route of the starting rules, walked in every spelling a client could send for
// its path: a user without the grant never reaches the route (refused, or the path is not found) and
// nothing in the database changes, while the super administrator reaches each route as written. A new
// route is walked as soon as it is bound, so another spelling can never open it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "frame/router.hpp"
#include "support/app_fixture.hpp"

namespace velmo::test {
namespace {

constexpr const char* kNoAccess = "没有访问权限";
constexpr const char* kPassword = "Walk-Test-2024";

/// A body that would change rows on most write routes if it got through.
const Json kWriteBody = {
    {"id", 2},     {"ids", {2}},      {"userId", 2},         {"roleIds", {1}}, {"password", "owned123"},
    {"status", 0}, {"userStatus", 0}, {"tables", "sys_user"}};

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

/// The ways of writing `path` that a lax router might take for the same route.
std::vector<std::string> spellings(const std::string& path) {
    return {path,        path + "/",   path + "%2F",  path + "%2f", path + "//",
            path + "/.", path + "/./", path + "/%2E", upper(path)};
}

/// The menu-rule name without its access parameters: a rule named "a?x=1" also guards "a".
std::string bareName(const std::string& name) { return name.substr(0, name.find('?')); }

class RouteSpellingTest : public AppFixture {
  protected:
    /// Every bound /system route that an enabled rule guards (not "nocheck").
    std::vector<frame::RouteInfo> guardedRoutes() {
        std::map<std::string, bool> guarded;
        for (const auto& row : rows("SELECT name, `condition` FROM sys_auth_rule WHERE status = 1 AND "
                                    "deleted_at IS NULL")) {
            const std::string condition = row.getText("condition").value_or("");
            guarded["/" + bareName(row.getText("name").value_or(""))] |= upper(condition) != "NOCHECK";
        }
        std::vector<frame::RouteInfo> out;
        for (const auto& route : app().router().routes()) {
            if (route.path.rfind("/system/", 0) != 0) continue;
            if (auto it = guarded.find(route.path); it != guarded.end() && it->second) out.push_back(route);
        }
        return out;
    }

    /// A checksum of every table a call could change; the logs, their hourly counts and the online list
    /// change on every call.
    std::map<std::string, std::string> checksums() {
        std::map<std::string, std::string> out;
        for (const auto& row : rows("SHOW TABLES")) {
            const std::string table = row.getText(row.name(0)).value_or("");
            if (table == "sys_oper_log" || table == "sys_login_log" || table == "sys_log_count" ||
                table == "sys_user_online")
                continue;
            out[table] = rows("CHECKSUM TABLE `" + table + "`").front().getText("Checksum").value_or("null");
        }
        return out;
    }

    HttpReply send(const frame::RouteInfo& route, const std::string& target, const std::string& token) {
        const std::string method =
            route.method == frame::Method::Any ? "GET" : std::string(methodName(route.method));
        HeaderList headers = {{"Authorization", "Bearer " + token}};
        std::string body;
        if (method != "GET") {
            headers.emplace_back("Content-Type", "application/json");
            body = kWriteBody.dump();
        }
        return client().request(method, target, std::move(body), headers);
    }
};

TEST_F(RouteSpellingTest, NoSpellingOfAGuardedPathReachesItsRouteWithoutTheGrant) {
    addUser("walker", kPassword, 1, 1);  // no role: holds no rule
    startApp();
    const std::string token = signIn("walker", kPassword);
    const auto routes = guardedRoutes();
    ASSERT_GT(routes.size(), 40u) << "the starting rules guard the console's routes";
    const auto before = checksums();

    for (const auto& route : routes) {
        for (const std::string& target : spellings(route.path)) {
            SCOPED_TRACE(std::string(methodName(route.method)) + " " + target);
            const HttpReply reply = send(route, target, token);
            if (reply.status == 404) continue;
            ASSERT_EQ(reply.status, 200u) << reply.body;
            EXPECT_EQ(reply.json().value("msg", ""), kNoAccess) << reply.body.substr(0, 200);
        }
    }
    EXPECT_EQ(checksums(), before);
}

TEST_F(RouteSpellingTest, TheSuperAdministratorReachesEveryGuardedRouteAsWritten) {
    startApp();
    const std::string token = signIn();
    for (const auto& route : guardedRoutes()) {
        SCOPED_TRACE(std::string(methodName(route.method)) + " " + route.path);
        const HttpReply reply = send(route, route.path, token);
        ASSERT_EQ(reply.status, 200u) << reply.body;
        EXPECT_NE(reply.json().value("msg", ""), kNoAccess);
    }
}

}  // namespace
}  // namespace velmo::test
