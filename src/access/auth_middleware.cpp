/*
 * Gates a request by turning its route path and access parameters into one key, looking that key
 * up among the enabled menu rules, and asking the policy store whether a role of the user holds
 * the rule found. Each outcome either calls chain.next() once or writes a failure reply and
 * returns without it, so a refused request never reaches the rest of the chain. The rules are
 * consulted before the policy store, which is fetched only when a rule really has to be held.
 */
#include "access/auth_middleware.hpp"

#include <string>
#include <utility>
#include <vector>

#include "access/auth_rule_service.hpp"
#include "access/policy_store.hpp"
#include "frame/api_error.hpp"
#include "frame/log.hpp"
#include "frame/record.hpp"
#include "frame/request.hpp"
#include "frame/response.hpp"

namespace velmo::access {

namespace {

constexpr std::string_view kNoAccess = "没有访问权限";

bool isLeadingJunk(char c) {
    return c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '\0';
}

bool isNoCheck(std::string_view condition) { return frame::iequals(condition, "nocheck"); }

}  // namespace

std::set<uint64_t> readSuperAdmins(const frame::Config& config) {
    std::set<uint64_t> out;
    for (const std::string& entry : config.getStrings("system.notCheckAuthAdminIds")) {
        if (auto id = frame::parseUint64(entry)) {
            out.insert(*id);
        } else {
            VLOG_WARN("system.notCheckAuthAdminIds: {} is no user id and is ignored", entry);
        }
    }
    return out;
}

std::string accessQuery(const Json* accessParams) {
    if (accessParams == nullptr) return {};
    std::vector<std::string> items;
    frame::convertParam(*accessParams, items);
    // Only the first item is tested: ["undefined", "a"] gives no query, while ["a", "undefined"]
    // gives "?a&undefined".
    if (items.empty() || items.front() == "undefined") return {};
    std::string query = "?";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) query += '&';
        query += items[i];
    }
    return query;
}

std::string accessKey(std::string_view path, std::string_view query) {
    size_t start = 0;
    while (start < path.size() && isLeadingJunk(path[start])) ++start;
    // "/system/x" with "?a&b" becomes "system/x?a&b"; slashes inside or at the end of the path
    // stay, and a path of nothing but junk leaves the query alone.
    std::string key(path.substr(start));
    key += query;
    return key;
}

frame::Middleware authMiddleware(RuleService& rules, Enforcer& enforcer,
                                 std::shared_ptr<const std::set<uint64_t>> superAdmins) {
    return
        [&rules, &enforcer, admins = std::move(superAdmins)](frame::Request& request, frame::Chain& chain) {
            // A request without a context is checked as user 0.
            const uint64_t uid = request.context ? request.context->user.id : 0;
            // Super administrators pass before anything is read: paths without a rule and access parameters
            // that match nothing included.
            if (admins && admins->count(uid) != 0) {
                chain.next();
                return;
            }
            const std::string query = accessQuery(request.params().find("accessParams"));
            // The rule of the route that runs, whatever spelling of its path the client sent.
            const std::string key = accessKey(request.routePath(), query);

            // Must stay alive as long as `rule` is used, because findEnabled returns a pointer
            // into the snapshot's own list.
            std::shared_ptr<const RuleSnapshot> snapshot;
            try {
                snapshot = rules.snapshot();
            } catch (const std::exception& e) {
                VLOG_ERROR("access check of {}: the menu rules cannot be read: {}", key, e.what());
                frame::failJson(request, "请求数据失败");
                return;
            }
            // A rule named "a/b?x=1" answers to the keys "a/b?x=1" and "a/b", but "a/b?x=2" finds
            // nothing, and neither does "a/b?x=1" when the only rule is "a/b".
            const SysAuthRuleInfoRes* rule = snapshot->findEnabled(key);
            if (rule == nullptr) {
                // Paths without a rule are open to every signed-in user, but access parameters that name
                // nothing are not.
                if (!query.empty()) {
                    frame::failJson(request, kNoAccess);
                    return;
                }
                chain.next();
                return;
            }
            // Set before the checks below, so rules that need no role leave their title too.
            request.locals["ruleTitle"] = rule->title;
            if (isNoCheck(rule->condition) || rule->id == 0) {
                chain.next();
                return;
            }
            std::string error;
            PolicyStore* store = enforcer.get(error);
            if (store == nullptr) {
                VLOG_ERROR("access check of {}: the policy store is unavailable: {}", key, error);
                frame::failJson(request, "获取权限失败");
                return;
            }
            bool hasRoles = false;
            if (!store->anyRoleHolds(std::to_string(uid), std::to_string(rule->id), hasRoles)) {
                frame::failJson(request, kNoAccess);
                return;
            }
            chain.next();
        };
}

}  // namespace velmo::access
