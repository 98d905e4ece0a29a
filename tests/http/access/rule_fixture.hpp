#pragma once
// The application with menu rules, users and policy lines of the test's own: the seeded rules and lines
// are removed first, so each test sees exactly what it sets up.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "cache/cache.hpp"
#include "cache/cache_keys.hpp"
#include "support/app_fixture.hpp"

namespace velmo::access::test {

using velmo::test::AppOptions;
using velmo::test::urlEncode;

/// The password of every account the tests add.
inline constexpr const char* kUserPassword = "Rule-Test-2024";
/// The enforcer settings of the repository's model and policy files (tests run in the source folder).
inline constexpr const char* kEnforcerToml =
    "[enforcer]\nmodelFile = \"config/rbac_model.conf\"\npolicyFile = \"config/rbac_policy.csv\"\n";

class RuleFixture : public velmo::test::AppFixture {
  protected:
    bool started_ = false;

    void SetUp() override {
        AppFixture::SetUp();
        if (HasFatalFailure()) return;
        exec("DELETE FROM sys_auth_rule");
        exec("DELETE FROM casbin_rule");
    }

    /// Starts the application with the repository's enforcer files, or with `enforcerToml`.
    void start(std::string enforcerToml = kEnforcerToml) {
        AppOptions options;
        options.extraToml = std::move(enforcerToml);
        startApp(options);
        started_ = true;
    }

    /// Inserts an enabled (or, with `status` 0, disabled) rule with a fixed id.
    void addRule(uint64_t id, std::string_view name, std::string_view condition = "", uint64_t status = 1,
                 uint64_t pid = 0, uint64_t menuType = 2, std::string_view path = "") {
        exec(
            "INSERT INTO sys_auth_rule (id, pid, name, title, `condition`, menu_type, status, path, "
            "created_at, "
            "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, NOW(), NOW())",
            {id, pid, std::string(name), "title " + std::to_string(id), std::string(condition), menuType,
             status, std::string(path)});
        // A running application has cached the rule list at its first /system call (the operation log
        // reads it), so a row written behind its back needs the drop that a real change makes.
        if (started_) app().get<cache::TaggedCache>().removeByTag(cache::kSysAuthTag);
    }
    /// The policy line (role, rule, All), written to the table before the store is first used.
    void grant(uint64_t role, uint64_t rule) {
        exec("INSERT INTO casbin_rule (ptype, v0, v1, v2) VALUES ('p', ?, ?, 'All')",
             {std::to_string(role), std::to_string(rule)});
    }
    /// The grouping line (user, role), written to the table before the store is first used.
    void assign(uint64_t user, uint64_t role) {
        exec("INSERT INTO casbin_rule (ptype, v0, v1) VALUES ('g', ?, ?)",
             {std::to_string(user), std::to_string(role)});
    }
    /// An active console account with kUserPassword; returns its id.
    uint64_t addAccount(std::string_view name) { return addUser(name, kUserPassword, 1, 1); }
    /// Signs in an account added with addAccount.
    std::string signInAccount(std::string_view name) { return signIn(name, kUserPassword); }

    /// "ok" for a success envelope, its message otherwise.
    static std::string outcome(const Json& reply) {
        if (reply.value("code", -99) == 0) return "ok";
        return reply.value("msg", std::string("<no message>"));
    }
};

}  // namespace velmo::access::test
