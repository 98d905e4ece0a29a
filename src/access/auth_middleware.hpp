#pragma once
// Auth, the access check of every request in a /system group: the path (with the access parameters)
// is matched against the enabled menu rules, and the user's roles must hold the matching rule.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "frame/config.hpp"
#include "frame/json.hpp"
#include "frame/router.hpp"

namespace velmo::access {

class Enforcer;
class RuleService;

/// The set of users who pass every access check: system.notCheckAuthAdminIds, numbers or numeric texts
/// (entries that read as no unsigned integer are logged and left out).
std::set<uint64_t> readSuperAdmins(const frame::Config& config);

/// The query part of the access key: "?" and the items of the accessParams parameter (a list, or one
/// text) joined by "&"; empty when it is absent, empty, or its first item is exactly "undefined".
std::string accessQuery(const Json* accessParams);

/// The access key: `path` with every leading "/" and white-space character removed, then `query`.
std::string accessKey(std::string_view path, std::string_view query);

/// The access check. Lets super administrators, paths without a rule (unless access parameters are
/// given), rules with the condition "nocheck" and rule id 0 through; otherwise the user's roles must
/// hold the rule. Refusals are failure envelopes: "请求数据失败", "没有访问权限", "获取权限失败". The
/// title of the matched rule is left in request.locals["ruleTitle"]. All three arguments must outlive the
/// router.
frame::Middleware authMiddleware(RuleService& rules, Enforcer& enforcer,
                                 std::shared_ptr<const std::set<uint64_t>> superAdmins);

}  // namespace velmo::access
