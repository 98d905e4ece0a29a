/*
 * Works out what a user may see: grouping lines give the role ids, policy lines of those roles
 * give the granted rule ids, and these filter the enabled rules into permission names or a menu
 * tree. Callers chain the steps themselves, passing the ids from getAdminRoleIds on to
 * getPermissions or getAdminMenusByRoleIds. Neither of those two tests for super administrators,
 * so a caller must ask isSuperAdmin first and choose getAllMenus instead. Trees are built from a
 * flat list by grouping on the parent id and walking down from parent 0.
 */
#include "access/user_menu_service.hpp"

#include <cctype>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "access/auth_rule_service.hpp"
#include "access/policy_store.hpp"
#include "frame/api_error.hpp"
#include "frame/log.hpp"
#include "frame/record.hpp"

namespace velmo::access {

namespace {

constexpr uint64_t kTypeDirectory = 0;
constexpr uint64_t kShown = 1;

// Compares without regard to ASCII case, so "NoCheck" matches, but a trailing space does not. The
// length test comes first and keeps the index within kNocheck.
bool isNocheck(const std::string& condition) {
    static constexpr std::string_view kNocheck = "nocheck";
    if (condition.size() != kNocheck.size()) return false;
    for (size_t i = 0; i < condition.size(); ++i) {
        // The cast matters for UTF-8 text: tolower is undefined for negative char values other
        // than EOF.
        if (std::tolower(static_cast<unsigned char>(condition[i])) != kNocheck[i]) return false;
    }
    return true;
}

/// The router name of a path: its first letter in upper case when it is a to z.
std::string routerName(const std::string& path) {
    std::string name = path;
    // For example "user" becomes "User", while "/user" and an empty path stay as they are.
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

/// The entries below `pid`, children first filled in; `placed` keeps every rule in the tree once, so
/// rows whose parent links loop or repeat ids cannot make the walk endless.
Json subtree(const std::vector<SysAuthRuleInfoRes>& rules,
             const std::unordered_map<uint64_t, std::vector<size_t>>& byParent, uint64_t pid,
             std::unordered_set<size_t>& placed) {
    Json out = Json::array();
    const auto found = byParent.find(pid);
    if (found == byParent.end()) return out;
    for (size_t index : found->second) {
        // Marked before the recursion below, so a rule that is its own parent is met a second time
        // and skipped. If two rules share an id, the first one takes the children and the second
        // gets an empty list.
        if (!placed.insert(index).second) continue;
        Json entry = UserMenuService::setMenuData(rules[index]);
        entry["children"] = subtree(rules, byParent, rules[index].id, placed);
        out.push_back(std::move(entry));
    }
    return out;
}

}  // namespace

UserMenuService::UserMenuService(RuleService& rules, Enforcer& enforcer,
                                 std::shared_ptr<const std::set<uint64_t>> superAdmins)
    : rules_(rules), enforcer_(enforcer), superAdmins_(std::move(superAdmins)) {}

bool UserMenuService::isSuperAdmin(uint64_t userId) const {
    // A null set means that nobody is a super administrator.
    return superAdmins_ && superAdmins_->count(userId) > 0;
}

// Asks the enforcer anew on every call instead of keeping the pointer, so an unavailable store
// surfaces as an ApiError in the call that needed it.
PolicyStore& UserMenuService::policyStore() const {
    std::string error;
    PolicyStore* store = enforcer_.get(error);
    if (store == nullptr) {
        VLOG_ERROR("policy store unavailable: {}", error);
        throw frame::ApiError(error);
    }
    return *store;
}

std::vector<uint64_t> UserMenuService::getAdminRoleIds(uint64_t userId) const {
    std::vector<uint64_t> ids;
    for (const auto& line : policyStore().groupingsOf(std::to_string(userId))) {
        // A line without a second field, or with one that is no number, still adds an entry, 0, so
        // the result has as many ids as there are lines.
        ids.push_back(line.size() > 1 ? frame::parseUint64(line[1]).value_or(0) : 0);
    }
    return ids;
}

std::vector<SysRole> UserMenuService::getAdminRole(uint64_t userId,
                                                   const std::vector<SysRole>& allRoles) const {
    const std::vector<uint64_t> ids = getAdminRoleIds(userId);
    // The set removes repeated ids, which the stop condition below relies on: ids 2, 2 and 9 count
    // as two wanted roles. If no role 9 exists, the count is not reached and the whole list is
    // scanned.
    const std::unordered_set<uint64_t> wanted(ids.begin(), ids.end());
    std::vector<SysRole> out;
    for (const SysRole& role : allRoles) {
        if (out.size() >= wanted.size()) break;
        if (wanted.count(role.id)) out.push_back(role);
    }
    return out;
}

// Merges the grants of the given roles, so a rule granted by several of them appears once; no
// roles give an empty set.
std::set<uint64_t> UserMenuService::grantedRuleIds(const std::vector<uint64_t>& roleIds) const {
    PolicyStore& store = policyStore();
    std::set<uint64_t> granted;
    for (uint64_t roleId : roleIds) {
        for (const auto& line : store.policiesOf(std::to_string(roleId))) {
            if (line.size() > 1) granted.insert(frame::parseUint64(line[1]).value_or(0));
        }
    }
    return granted;
}

std::vector<std::string> UserMenuService::getPermissions(const std::vector<uint64_t>& roleIds) const {
    // Read outside the try block on purpose of the contract: a failing policy store reaches the
    // caller as an ApiError, whereas an unreadable rule list is only logged and leaves no buttons.
    const std::set<uint64_t> granted = grantedRuleIds(roleIds);
    std::vector<SysAuthRuleInfoRes> buttons;
    try {
        buttons = rules_.getIsButtonStatusList();
    } catch (const frame::ApiError& e) {
        VLOG_ERROR("buttons unreadable, no permission strings: {} {}", e.what(), e.detail());
    }
    std::vector<std::string> out;
    for (const auto& button : buttons) {
        if (isNocheck(button.condition) || granted.count(button.id)) out.push_back(button.name);
    }
    return out;
}

Json UserMenuService::getAllMenus() const { return getMenusTree(rules_.getIsMenuStatusList(), 0); }

// Filters first and builds the tree afterwards, so a kept page whose parent was filtered out can't
// be reached from parent 0 and drops out. An ApiError from the rule list passes through, unlike in
// getPermissions.
Json UserMenuService::getAdminMenusByRoleIds(const std::vector<uint64_t>& roleIds) const {
    const std::set<uint64_t> granted = grantedRuleIds(roleIds);
    std::vector<SysAuthRuleInfoRes> kept;
    for (auto& rule : rules_.getIsMenuStatusList()) {
        if (isNocheck(rule.condition) || granted.count(rule.id)) kept.push_back(std::move(rule));
    }
    return getMenusTree(kept, 0);
}

Json UserMenuService::getMenusTree(const std::vector<SysAuthRuleInfoRes>& rules, uint64_t pid) {
    std::unordered_map<uint64_t, std::vector<size_t>> byParent;
    // Stores indexes instead of copies, in input order, which gives siblings their order. Rules
    // with (id 1, pid 0) and (id 2, pid 1) give the groups 0:[0] and 1:[1], so the walk from 0
    // yields entry 1 with child 2.
    for (size_t i = 0; i < rules.size(); ++i) byParent[rules[i].pid].push_back(i);
    std::unordered_set<size_t> placed;
    return subtree(rules, byParent, pid, placed);
}

// A directory with path "system" gets the name "System", the path "/system" and the component
// "Layout"; for other types path and component are copied unchanged. Keys added or changed here
// must be matched in routerTreeSchema.
Json UserMenuService::setMenuData(const SysAuthRuleInfoRes& rule) {
    const bool directory = rule.menuType == kTypeDirectory;
    const bool shown = rule.alwaysShow == kShown;
    Json entry = Json::object();
    entry["id"] = rule.id;
    entry["pid"] = rule.pid;
    entry["title"] = rule.title;
    entry["icon"] = rule.icon;
    entry["condition"] = rule.condition;
    entry["remark"] = rule.remark;
    entry["menuType"] = rule.menuType;
    entry["weigh"] = rule.weigh;
    entry["status"] = rule.status;
    entry["jumpPath"] = rule.jumpPath;
    entry["isFrame"] = rule.isFrame;
    entry["moduleType"] = rule.moduleType;
    entry["modelId"] = rule.modelId;
    entry["index"] = rule.name;
    entry["name"] = routerName(rule.path);
    entry["menuName"] = rule.title;
    entry["component"] = directory ? std::string("Layout") : rule.component;
    entry["path"] = directory ? "/" + rule.path : rule.path;
    entry["meta"] = Json{{"icon", rule.icon}, {"title", rule.title}};
    entry["hidden"] = !shown;
    // Set only for a shown directory. A shown page has both flags false, and a rule that isn't
    // shown has hidden true and this one false.
    entry["alwaysShow"] = shown && directory;
    return entry;
}

Json UserMenuService::routerTreeSchema() {
    using R = SysAuthRuleInfoRes;
    // Picks the schema by the member's type alone, so the default-constructed rule below supplies
    // types and its values don't matter. The reference and const of the parameter are stripped to
    // get the plain type.
    const auto of = [](const auto& member) {
        return frame::schemaFor<std::remove_cvref_t<decltype(member)>>();
    };
    const R rule{};
    Json entry = frame::objectSchema(
        {{"id", of(rule.id)},
         {"pid", of(rule.pid)},
         {"title", of(rule.title)},
         {"icon", of(rule.icon)},
         {"condition", of(rule.condition)},
         {"remark", of(rule.remark)},
         {"menuType", of(rule.menuType)},
         {"weigh", of(rule.weigh)},
         {"status", of(rule.status)},
         {"jumpPath", of(rule.jumpPath)},
         {"isFrame", of(rule.isFrame)},
         {"moduleType", of(rule.moduleType)},
         {"modelId", of(rule.modelId)},
         {"index", of(rule.name)},
         {"name", frame::textSchema()},
         {"menuName", of(rule.title)},
         {"component", frame::textSchema()},
         {"path", frame::textSchema()},
         {"meta", frame::objectSchema({{"icon", of(rule.icon)}, {"title", of(rule.title)}})},
         {"hidden", frame::booleanSchema()},
         {"alwaysShow", frame::booleanSchema()},
         {"children", frame::arrayOf(frame::refTo("RouterEntry"))}});
    // The name must equal the one "children" refers to above; that reference lets the schema
    // describe nesting of any depth without containing itself.
    return frame::arrayOf(frame::named("RouterEntry", std::move(entry)));
}

Json UserMenuService::backOfficeOnly(const Json& tree) {
    Json out = Json::array();
    for (const Json& entry : tree) {
        // An entry without a moduleType reads as empty text and is left out. Only the top level is
        // tested, so children with another tag stay under a kept parent.
        if (entry.value("moduleType", "") == kBackOfficeModule) out.push_back(entry);
    }
    return out;
}

}  // namespace velmo::access
