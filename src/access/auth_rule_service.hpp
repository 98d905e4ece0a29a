#pragma once
// Menu rules: the one cached, ordered list of all rules every other part reads, the tree and flat-tree
// shapes built from it, the content-model options, and adding, editing and deleting rules.
//
// The access check reads the enabled rules on every /system request, so the service keeps the decoded
// list with a name index as an immutable snapshot, tied to the cache entry it was decoded from. As long
// as the cache hands back the same entry, the snapshot is reused: no database read, no decoding and no
// scan of the list per request. A change drops the cache tag; the next reader sees another entry (or
// none) and builds a new snapshot, through the cache's one read-through (getOrLoad): a miss or an entry
// that cannot be decoded reads the table, and an empty list is not stored.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "access/auth_rule.hpp"
#include "access/model_info.hpp"
#include "frame/json.hpp"
#include "frame/record.hpp"
#include "store/query.hpp"

namespace velmo::cache {
class TaggedCache;
}
namespace velmo::settings {
class DictDataService;
}

namespace velmo::access {

/// Filters of the rule-management list.
struct SysAuthRuleReqSearch {
    std::string status;
    std::string title;

    static constexpr auto kFields = std::make_tuple(frame::field("status", &SysAuthRuleReqSearch::status),
                                                    frame::field("menuName", &SysAuthRuleReqSearch::title));

    /// True when neither filter is given.
    bool isEmpty() const { return status.empty() && title.empty(); }
};

/// The add and edit request of a rule: its input columns, in the order of the form.
struct MenuReq : SysAuthRuleInfoRes {
    using Rule = SysAuthRuleInfoRes;
    static constexpr auto kFields =
        store::inputFieldsOf<&Rule::menuType, &Rule::pid, &Rule::name, &Rule::title, &Rule::icon,
                             &Rule::weigh, &Rule::condition, &Rule::remark, &Rule::status, &Rule::alwaysShow,
                             &Rule::path, &Rule::component, &Rule::isFrame, &Rule::moduleType,
                             &Rule::modelId>();
};

/// The rule list decoded once from one cache entry, with the index the access check looks names up in.
/// Immutable once published, so any number of readers share it without locks.
class RuleSnapshot {
  public:
    /// Indexes `rules` (in list order). The cache entry they came from is `source` in memory mode, or
    /// `sourceText` in Redis mode (text entries); null and empty when they were not cached.
    RuleSnapshot(std::vector<SysAuthRuleInfoRes> rules, std::shared_ptr<const Json> source,
                 std::string sourceText);

    /// Every rule, weigh descending then id ascending.
    const std::vector<SysAuthRuleInfoRes>& rules() const { return rules_; }
    /// The first enabled rule, in list order, whose name equals `key` or whose name before its first "?"
    /// equals `key` (exact comparison); null when none.
    const SysAuthRuleInfoRes* findEnabled(std::string_view key) const;
    /// True when `entry` is the cache entry this snapshot was decoded from: the same stored value in
    /// memory mode, the same text in Redis mode.
    bool decodedFrom(const std::shared_ptr<const Json>& entry) const;

  private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };

    std::vector<SysAuthRuleInfoRes> rules_;
    std::unordered_map<std::string, size_t, Hash, std::equal_to<>> enabledByName_;
    std::shared_ptr<const Json> source_;  // kept alive, so its address cannot name another entry
    std::string sourceText_;
};

/// The service object of menu rules (`rule`). Thread-safe.
class RuleService {
  public:
    /// Files the rule list in `cache` and reads the content-model dictionary through `dicts`; both must
    /// outlive the service.
    RuleService(cache::TaggedCache& cache, const settings::DictDataService& dicts);
    ~RuleService();

    /// The current rule list with its index, from the cache or (on a miss) from the table, which then
    /// fills the cache unless it holds no rule. ApiError "获取数据失败" when the table cannot be read.
    std::shared_ptr<const RuleSnapshot> snapshot();

    /// GetMenuList: all rules, weigh descending then id ascending; ApiError as snapshot().
    std::vector<SysAuthRuleInfoRes> getMenuList();
    /// Enabled rules of every type (the access check's list).
    std::vector<SysAuthRuleInfoRes> getMenuIsStatusList();
    /// Enabled directories and menu pages.
    std::vector<SysAuthRuleInfoRes> getIsMenuStatusList();
    /// Enabled buttons.
    std::vector<SysAuthRuleInfoRes> getIsButtonStatusList();
    /// Directories and menu pages, enabled or not.
    std::vector<SysAuthRuleInfoRes> getIsMenuList();
    /// The rules matching the search, read from the table (never the cache), in list order; ApiError
    /// "获取数据失败" on a read failure.
    std::vector<SysAuthRuleInfoRes> getMenuListSearch(const SysAuthRuleReqSearch& req) const;

    /// Tree nodes of the rules below `pid`: each rule's keys plus "children" ([] for a leaf).
    static Json getMenuListTree(uint64_t pid, const std::vector<SysAuthRuleInfoRes>& list);
    /// The schema of one node of those trees: the rule's keys and "children" (null in a flat list).
    static Json menuTreeSchema();
    /// The rules below `pid` as one flat list in pre-order, siblings in list order.
    static std::vector<SysAuthRuleInfoRes> parentSonSort(const std::vector<SysAuthRuleInfoRes>& list,
                                                         uint64_t pid);
    /// All descendants of `pid`, flat, in the order of parentSonSort.
    static std::vector<SysAuthRuleInfoRes> findSonByParentId(const std::vector<SysAuthRuleInfoRes>& list,
                                                             uint64_t pid);

    /// The rule with this id, or nullopt; ApiError "获取数据失败" on a read failure.
    std::optional<SysAuthRule> one(uint64_t id) const;
    /// AddMenu: checks the name and the path, saves a new rule (a row with the same name is updated),
    /// drops the rule cache and returns the new id. ApiError "菜单规则名称已经存在", "路由地址已经存在" or
    /// "添加菜单失败".
    uint64_t addMenu(const MenuReq& req);
    /// EditMenu: checks the name and the path against every rule but `id`, writes all fifteen columns of
    /// rule `id` (an id of no rule changes nothing), drops the rule cache and returns the rows changed.
    /// ApiError "菜单规则名称已经存在", "路由地址已经存在" or "修改菜单失败".
    uint64_t editMenu(const MenuReq& req, uint64_t id);
    /// DeleteMenuByIds: removes (not marks) these rules and all their descendants and drops the rule
    /// cache; ApiError "删除失败" when the rules cannot be read or deleted.
    void deleteMenuByIds(const std::vector<int64_t>& ids);
    /// The content models a rule of module tag `module` can point to: only "gov_work" has any, the
    /// models of the categories listed in the dictionary "gov_cate_models". ApiError with the dictionary's
    /// message, or "获取模型信息失败" when the models cannot be read.
    std::vector<SysModelInfo> modelOptions(std::string_view module);

    /// Drops the rule list (and every other entry of the tag "cacheOv2_sysAuthTag").
    void dropCache();

  private:
    /// The snapshot of `entry` (what the cache held), or of the table when it does not decode.
    std::shared_ptr<const RuleSnapshot> rebuild(const std::shared_ptr<const Json>& entry);
    /// ApiError "菜单规则名称已经存在" / "路由地址已经存在" when `req` takes the name or the path of a rule
    /// other than `id`; ApiError `failed` (the operation's message) when the check cannot read.
    void checkUnique(const MenuReq& req, uint64_t id, std::string_view failed) const;

    cache::TaggedCache& cache_;
    const settings::DictDataService& dicts_;
    // Swapped as a whole: a reader gets the old or the new snapshot, never a half-built one.
    std::atomic<std::shared_ptr<const RuleSnapshot>> current_;
    // Serialises decoding a changed entry, so a change is decoded once and not by every request that
    // notices it; never held across a read.
    std::mutex rebuildLock_;
};

}  // namespace velmo::access
