// The starting rows of a fresh install (db/seed.sql) over the schema: every path the application binds
// below /system has its access rule, the navigation tree and the department tree hang together, posts
// are on offer, and the dictionaries and upload limits that the pages and uploads look up are present and
// readable.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/conn.hpp"
#include "support/app_fixture.hpp"
#include "support/test_db.hpp"

namespace velmo {
namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

/// Paths every signed-in user may call without a grant: their rule's condition is "nocheck".
bool openToEveryUser(std::string_view path) {
    return path.starts_with("/system/upload/") || path.starts_with("/system/user/");
}

struct Rule {
    uint64_t id = 0;
    uint64_t pid = 0;
    std::string name;
    std::string title;
    std::string condition;
    uint64_t menuType = 0;
    uint64_t status = 0;
    std::string path;
    std::string component;
    std::string moduleType;
};

class SeedTest : public test::AppFixture {
  protected:
    std::vector<store::Row> query(std::string_view sql, const std::vector<store::Value>& params = {}) {
        return rows(sql, params);
    }

    /// Every path the application binds below "/system/" except sign-in and sign-out (which need no
    /// rule), once each: two methods on one path share its rule.
    std::set<std::string> boundPaths() {
        startApp();
        std::set<std::string> out;
        for (const auto& route : app().router().routes()) {
            if (!route.path.starts_with("/system/")) continue;
            if (endsWith(route.path, "/login") || endsWith(route.path, "/logout")) continue;
            out.insert(route.path);
        }
        return out;
    }

    std::map<uint64_t, Rule> rules() {
        std::map<uint64_t, Rule> out;
        for (const auto& r :
             query("SELECT id, pid, name, title, `condition`, menu_type, status, path, component, "
                   "module_type FROM sys_auth_rule WHERE deleted_at IS NULL")) {
            Rule rule{*r.getU64("id"),          *r.getU64("pid"),        *r.getText("name"),
                      *r.getText("title"),      *r.getText("condition"), *r.getU64("menu_type"),
                      *r.getU64("status"),      *r.getText("path"),      *r.getText("component"),
                      *r.getText("module_type")};
            out.emplace(rule.id, std::move(rule));
        }
        return out;
    }
};

TEST_F(SeedTest, EveryBoundInterfacePathHasOneEnabledButtonBelowANavigationNode) {
    const auto all = rules();
    const auto bound = boundPaths();
    ASSERT_FALSE(bound.empty());
    for (const std::string& path : bound) {
        SCOPED_TRACE(path);
        const std::string key = path.substr(1);
        std::vector<const Rule*> found;
        for (const auto& [id, rule] : all) {
            if (rule.name == key) found.push_back(&rule);
        }
        ASSERT_EQ(found.size(), 1u) << "a bound route needs one menu rule in db/seed.sql";
        const Rule& rule = *found.front();
        EXPECT_EQ(rule.menuType, 2u);
        EXPECT_EQ(rule.status, 1u);
        EXPECT_FALSE(rule.title.empty());
        EXPECT_EQ(lower(rule.condition) == "nocheck", openToEveryUser(path))
            << "condition '" << rule.condition << "'";
        const auto parent = all.find(rule.pid);
        ASSERT_NE(parent, all.end()) << "parent " << rule.pid << " missing";
        EXPECT_NE(parent->second.menuType, 2u) << "a button below a button";
    }
}

TEST_F(SeedTest, EveryButtonGuardsABoundPath) {
    std::set<std::string> keys;
    for (const std::string& path : boundPaths()) keys.insert(path.substr(1));
    for (const auto& [id, rule] : rules()) {
        if (rule.menuType != 2) continue;
        EXPECT_TRUE(keys.count(rule.name)) << "button " << id << " " << rule.name;
        const std::string path = "/" + rule.name;
        EXPECT_EQ(lower(rule.condition) == "nocheck", openToEveryUser(path))
            << "button " << id << " " << path;
    }
}

// A rule matching these would refuse sign-in and sign-out, which come without a token.
TEST_F(SeedTest, SignInAndSignOutHaveNoRule) {
    const char* const kOpenPaths[] = {"system/login", "system/logout", "system/demoGenClass/login",
                                      "system/demoGenClass/logout"};
    for (const auto& [id, rule] : rules()) {
        const std::string base = rule.name.substr(0, rule.name.find('?'));
        for (const char* path : kOpenPaths) EXPECT_NE(base, path) << "rule " << id;
    }
}

TEST_F(SeedTest, NavigationTreeHangsTogether) {
    const auto all = rules();
    std::set<std::string> navPaths;
    for (const auto& [id, rule] : all) {
        SCOPED_TRACE("rule " + std::to_string(id) + " " + rule.name);
        EXPECT_EQ(rule.status, 1u);
        EXPECT_LE(rule.menuType, 2u);
        EXPECT_EQ(rule.moduleType, "sys_admin");
        if (rule.pid == 0) {
            // Only top-level entries of the back office reach the console's router.
            EXPECT_EQ(rule.menuType, 0u);
        }
        if (rule.menuType != 2) {
            EXPECT_FALSE(rule.path.empty());
            EXPECT_TRUE(navPaths.insert(rule.path).second) << "path " << rule.path << " used twice";
        }
        if (rule.menuType == 1) {
            EXPECT_FALSE(rule.component.empty());
        }
        // Walk up to the top. A rule open to everybody must have open ancestors too: a user
        // without roles only gets the menus whose whole chain is open.
        const bool open = lower(rule.condition) == "nocheck";
        uint64_t pid = rule.pid;
        for (size_t steps = 0; pid != 0; ++steps) {
            ASSERT_LT(steps, all.size()) << "cycle";
            const auto parent = all.find(pid);
            ASSERT_NE(parent, all.end()) << "parent " << pid << " missing";
            EXPECT_NE(parent->second.menuType, 2u);
            if (open && rule.menuType != 2) {
                EXPECT_EQ(lower(parent->second.condition), "nocheck") << "closed ancestor " << pid;
            }
            pid = parent->second.pid;
        }
    }
}

// The codes each dictionary offers, with their labels, as the tables store them.
struct DictCase {
    const char* type;
    std::vector<std::pair<std::string, std::string>> entries;  // value, label
};

TEST_F(SeedTest, PageDictionariesAreEnabledWithTheStoredCodes) {
    const std::vector<DictCase> cases = {
        {"sys_normal_disable", {{"1", "正常"}, {"0", "停用"}}},
        {"sys_user_sex", {{"1", "男"}, {"2", "女"}, {"0", "保密"}}},
        {"sys_show_hide", {{"1", "显示"}, {"0", "隐藏"}}},
        {"sys_yes_no", {{"1", "是"}, {"0", "否"}}},
        {"sys_job_status", {{"0", "正常"}, {"1", "暂停"}}},
        {"sys_job_group", {{"DEFAULT", "默认"}, {"SYSTEM", "系统"}}},
        {"sys_job_policy", {{"1", "重复执行"}, {"0", "执行一次"}}},
        {"sys_oper_type",
         {{"0", "其它"},
          {"1", "新增"},
          {"2", "修改"},
          {"3", "删除"},
          {"4", "授权"},
          {"5", "导出"},
          {"6", "导入"},
          {"7", "强退"},
          {"8", "生成代码"},
          {"9", "清空数据"}}},
        {"sys_common_status", {{"1", "成功"}, {"0", "失败"}}},
        // Filled by the administrator with the category ids of the content models.
        {"gov_cate_models", {}},
    };
    for (const DictCase& c : cases) {
        SCOPED_TRACE(c.type);
        const auto types =
            query("SELECT status FROM sys_dict_type WHERE dict_type = ? AND deleted_at IS NULL",
                  {std::string(c.type)});
        ASSERT_EQ(types.size(), 1u);
        EXPECT_EQ(types.front().getU64("status"), 1u);

        std::vector<std::pair<std::string, std::string>> entries;
        int defaults = 0;
        for (const auto& r : query("SELECT dict_value, dict_label, is_default, status FROM sys_dict_data "
                                   "WHERE dict_type = ? AND deleted_at IS NULL ORDER BY dict_sort, dict_code",
                                   {std::string(c.type)})) {
            entries.emplace_back(*r.getText("dict_value"), *r.getText("dict_label"));
            defaults += static_cast<int>(*r.getI64("is_default"));
            EXPECT_EQ(r.getI64("status"), 1) << *r.getText("dict_value");
        }
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(defaults, c.entries.empty() ? 0 : 1);
    }
    const auto orphans = query(
        "SELECT d.dict_code FROM sys_dict_data d LEFT JOIN sys_dict_type t ON t.dict_type = d.dict_type "
        "WHERE t.dict_id IS NULL");
    EXPECT_TRUE(orphans.empty());
}

// Each upload reads these four parameters and refuses the upload when one is missing or unreadable.
TEST_F(SeedTest, UploadLimitsAreReadableByTheUploads) {
    // The size notation the uploads accept, and the largest body the server takes by default.
    const std::regex kSize("^([0-9]+)(K|KB|M|MB)?$", std::regex::icase);
    constexpr uint64_t kMaxBodyBytes = 32ull << 20;
    const std::regex kExtensions("^[A-Za-z0-9]+(,[A-Za-z0-9]+)*$");

    for (const char* key : {"sys.uploadFile.imageSize", "sys.uploadFile.fileSize"}) {
        SCOPED_TRACE(key);
        const auto rows =
            query("SELECT config_value FROM sys_config WHERE config_key = ? AND deleted_at IS NULL",
                  {std::string(key)});
        ASSERT_EQ(rows.size(), 1u);
        const std::string value = *rows.front().getText("config_value");
        std::smatch m;
        ASSERT_TRUE(std::regex_match(value, m, kSize)) << value;
        const std::string unit = lower(m[2].str());
        const uint64_t scale = unit.empty() ? 1 : unit[0] == 'k' ? 1024 : 1024 * 1024;
        const uint64_t bytes = std::stoull(m[1].str()) * scale;
        EXPECT_GT(bytes, 0u);
        EXPECT_LE(bytes, kMaxBodyBytes);
    }
    for (const char* key : {"sys.uploadFile.imageType", "sys.uploadFile.fileType"}) {
        SCOPED_TRACE(key);
        const auto rows =
            query("SELECT config_value FROM sys_config WHERE config_key = ? AND deleted_at IS NULL",
                  {std::string(key)});
        ASSERT_EQ(rows.size(), 1u);
        // Items are compared untrimmed, so a blank after a comma would make that extension unusable.
        EXPECT_TRUE(std::regex_match(*rows.front().getText("config_value"), kExtensions));
    }
}

TEST_F(SeedTest, AdministratorBelongsToAnEnabledDepartment) {
    const auto rows = query(
        "SELECT d.status FROM sys_user u JOIN sys_dept d ON d.dept_id = u.dept_id "
        "WHERE u.user_name = 'admin' AND u.is_admin = 1 AND u.user_status = 1");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().getText("status"), "1");
}

// The department tree and the user form offer only what these rows give: every department must reach a
// root without a loop, and a new user needs posts in use to choose from.
TEST_F(SeedTest, DepartmentsReachARootAndPostsAreInUse) {
    std::map<int64_t, int64_t> parents;
    for (const auto& r : query("SELECT dept_id, parent_id FROM sys_dept WHERE deleted_at IS NULL")) {
        parents[*r.getI64("dept_id")] = *r.getI64("parent_id");
    }
    ASSERT_FALSE(parents.empty());
    for (const auto& [id, parent] : parents) {
        SCOPED_TRACE(id);
        std::set<int64_t> seen{id};
        int64_t at = parent;
        while (at != 0) {
            ASSERT_TRUE(parents.count(at)) << "parent " << at << " missing";
            ASSERT_TRUE(seen.insert(at).second) << "loop through " << at;
            at = parents[at];
        }
    }
    const auto posts = query("SELECT post_code FROM sys_post WHERE deleted_at IS NULL AND status = '1'");
    EXPECT_FALSE(posts.empty());
}

}  // namespace
}  // namespace velmo
