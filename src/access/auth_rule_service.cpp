#include "access/auth_rule_service.hpp"

#include <functional>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "access/auth_rule_dao.hpp"
#include "access/model_info_dao.hpp"
#include "cache/cache.hpp"
#include "cache/cache_keys.hpp"
#include "frame/api_error.hpp"
#include "frame/log.hpp"
#include "settings/dict_data_service.hpp"
#include "store/db_error.hpp"
#include "store/mapping.hpp"
#include "store/paging.hpp"
#include "store/plain_table.hpp"
#include "store/service_error.hpp"

namespace velmo::access {

namespace {

constexpr uint64_t kStatusEnabled = 1;
constexpr uint64_t kTypeButton = 2;
constexpr std::string_view kModelModule = "gov_work";
constexpr std::string_view kModelCategoryDict = "gov_cate_models";

constexpr std::string_view kNameTaken = "菜单规则名称已经存在";
constexpr std::string_view kAddFailed = "添加菜单失败";
constexpr std::string_view kEditFailed = "修改菜单失败";
constexpr std::string_view kPathTaken = "路由地址已经存在";
constexpr std::string_view kDeleteFailed = "删除失败";

/// The snapshot of a cache entry (a JSON array in memory mode, its text in Redis mode), tied to it; null
/// when there is no entry or it is not such a list.
std::shared_ptr<const RuleSnapshot> snapshotOf(const std::shared_ptr<const Json>& entry) {
    if (!entry) return nullptr;
    std::optional<Json> list = cache::decodeCached(*entry);
    if (!list) return nullptr;
    auto rules = cache::CacheCodec<std::vector<SysAuthRuleInfoRes>>::decode(*list);
    if (!rules) return nullptr;
    if (entry->is_string()) {
        return std::make_shared<const RuleSnapshot>(std::move(*rules), nullptr, entry->get<std::string>());
    }
    return std::make_shared<const RuleSnapshot>(std::move(*rules), entry, std::string{});
}

/// Positions of the rules of `list` by parent id, each group in list order.
std::unordered_map<uint64_t, std::vector<size_t>> childrenByParent(
    const std::vector<SysAuthRuleInfoRes>& list) {
    std::unordered_map<uint64_t, std::vector<size_t>> out;
    for (size_t i = 0; i < list.size(); ++i) out[list[i].pid].push_back(i);
    return out;
}

/// Pre-order walk below `pid`. A rule is visited once at most, so a parent cycle in the table ends the
/// walk instead of recursing forever.
void walkBelow(const std::vector<SysAuthRuleInfoRes>& list,
               const std::unordered_map<uint64_t, std::vector<size_t>>& children, uint64_t pid,
               std::unordered_set<size_t>& seen, std::vector<SysAuthRuleInfoRes>& out) {
    auto it = children.find(pid);
    if (it == children.end()) return;
    for (size_t i : it->second) {
        if (!seen.insert(i).second) continue;
        out.push_back(list[i]);
        walkBelow(list, children, list[i].id, seen, out);
    }
}

Json treeBelow(const std::vector<SysAuthRuleInfoRes>& list,
               const std::unordered_map<uint64_t, std::vector<size_t>>& children, uint64_t pid,
               std::unordered_set<size_t>& seen) {
    Json nodes = Json::array();
    auto it = children.find(pid);
    if (it == children.end()) return nodes;
    for (size_t i : it->second) {
        if (!seen.insert(i).second) continue;
        Json node = store::toJson(list[i]);
        node["children"] = treeBelow(list, children, list[i].id, seen);
        nodes.push_back(std::move(node));
    }
    return nodes;
}

template <class Keep>
std::vector<SysAuthRuleInfoRes> filtered(const std::vector<SysAuthRuleInfoRes>& rules, Keep keep) {
    std::vector<SysAuthRuleInfoRes> out;
    for (const auto& r : rules) {
        if (keep(r)) out.push_back(r);
    }
    return out;
}

}  // namespace

RuleSnapshot::RuleSnapshot(std::vector<SysAuthRuleInfoRes> rules, std::shared_ptr<const Json> source,
                           std::string sourceText)
    : rules_(std::move(rules)), source_(std::move(source)), sourceText_(std::move(sourceText)) {
    for (size_t i = 0; i < rules_.size(); ++i) {
        const auto& r = rules_[i];
        if (r.status != kStatusEnabled) continue;
        // emplace keeps the first rule of a name, so the index answers "first in list order" for both
        // the whole name and the name before its "?".
        enabledByName_.emplace(r.name, i);
        const size_t mark = r.name.find('?');
        if (mark != std::string::npos) enabledByName_.emplace(r.name.substr(0, mark), i);
    }
}

const SysAuthRuleInfoRes* RuleSnapshot::findEnabled(std::string_view key) const {
    auto it = enabledByName_.find(key);
    return it == enabledByName_.end() ? nullptr : &rules_[it->second];
}

bool RuleSnapshot::decodedFrom(const std::shared_ptr<const Json>& entry) const {
    if (!entry) return false;
    if (source_) return entry == source_;
    // Redis hands out a fresh value on every read: the same text is the same entry.
    return !sourceText_.empty() && entry->is_string() && entry->get_ref<const std::string&>() == sourceText_;
}

RuleService::RuleService(cache::TaggedCache& cache, const settings::DictDataService& dicts)
    : cache_(cache), dicts_(dicts) {}

RuleService::~RuleService() = default;

std::shared_ptr<const RuleSnapshot> RuleService::snapshot() {
    auto entry = cache_.getShared(cache::kSysAuthMenu);
    auto current = current_.load(std::memory_order_acquire);
    if (current && current->decodedFrom(entry)) return current;
    return rebuild(entry);
}

std::shared_ptr<const RuleSnapshot> RuleService::rebuild(const std::shared_ptr<const Json>& entry) {
    {
        // Decoding only, under the lock: a changed entry is decoded once, not by every request that
        // notices it, and whoever waits here waits for no database or cache read.
        std::lock_guard lock(rebuildLock_);
        auto current = current_.load(std::memory_order_acquire);
        if (current && current->decodedFrom(entry)) return current;  // decoded while this one waited
        if (auto next = snapshotOf(entry)) {
            current_.store(next, std::memory_order_release);
            return next;
        }
    }
    // A miss, or an entry that does not decode (which the read-through drops): the table is read outside
    // the lock (on a network thread the read sends the request to a worker before it waits).
    auto rules = cache_.getOrLoad<std::vector<SysAuthRuleInfoRes>>(
        cache::kSysAuthMenu, cache::kSysAuthTag,
        [] { return store::orFail(store::kReadFailed, [] { return sysAuthRuleDao().getMenuList(); }); },
        [](const std::vector<SysAuthRuleInfoRes>& list) { return !list.empty(); });
    // Tie the snapshot to what the cache now holds, so the next request reuses it. Not cached (no rule,
    // or the cache refused it): this snapshot matches no entry and the next request reads again.
    auto next = snapshotOf(cache_.getShared(cache::kSysAuthMenu));
    if (!next) next = std::make_shared<const RuleSnapshot>(std::move(rules), nullptr, std::string{});
    current_.store(next, std::memory_order_release);
    return next;
}

std::vector<SysAuthRuleInfoRes> RuleService::getMenuList() { return snapshot()->rules(); }

std::vector<SysAuthRuleInfoRes> RuleService::getMenuIsStatusList() {
    return filtered(snapshot()->rules(), [](const auto& r) { return r.status == kStatusEnabled; });
}

std::vector<SysAuthRuleInfoRes> RuleService::getIsMenuStatusList() {
    return filtered(snapshot()->rules(),
                    [](const auto& r) { return r.menuType < kTypeButton && r.status == kStatusEnabled; });
}

std::vector<SysAuthRuleInfoRes> RuleService::getIsButtonStatusList() {
    return filtered(snapshot()->rules(),
                    [](const auto& r) { return r.menuType == kTypeButton && r.status == kStatusEnabled; });
}

std::vector<SysAuthRuleInfoRes> RuleService::getIsMenuList() {
    return filtered(snapshot()->rules(), [](const auto& r) { return r.menuType < kTypeButton; });
}

std::vector<SysAuthRuleInfoRes> RuleService::getMenuListSearch(const SysAuthRuleReqSearch& req) const {
    SysAuthRuleDao::Scope scope;
    if (!req.isEmpty()) {
        scope = [&req](store::Query q) {
            const auto& c = kSysAuthRuleColumns;
            if (!req.title.empty()) q = q.whereLike(c.title, store::likeContains(req.title));
            if (!req.status.empty()) q = q.whereEq(c.status, req.status);
            return q;
        };
    }
    return store::orFail(store::kReadFailed, [&] { return sysAuthRuleDao().getMenuList(scope); });
}

Json RuleService::menuTreeSchema() {
    return frame::named(
        "SysAuthRuleTreeRes",
        frame::withMembers(
            store::schemaOf<SysAuthRuleInfoRes>(),
            {{"children", frame::nullable(frame::arrayOf(frame::refTo("SysAuthRuleTreeRes")))}}));
}

Json RuleService::getMenuListTree(uint64_t pid, const std::vector<SysAuthRuleInfoRes>& list) {
    std::unordered_set<size_t> seen;
    return treeBelow(list, childrenByParent(list), pid, seen);
}

std::vector<SysAuthRuleInfoRes> RuleService::parentSonSort(const std::vector<SysAuthRuleInfoRes>& list,
                                                           uint64_t pid) {
    std::vector<SysAuthRuleInfoRes> out;
    std::unordered_set<size_t> seen;
    walkBelow(list, childrenByParent(list), pid, seen, out);
    return out;
}

std::vector<SysAuthRuleInfoRes> RuleService::findSonByParentId(const std::vector<SysAuthRuleInfoRes>& list,
                                                               uint64_t pid) {
    return parentSonSort(list, pid);
}

std::optional<SysAuthRule> RuleService::one(uint64_t id) const {
    return store::orFail(store::kReadFailed, [&] { return sysAuthRuleDao().findOne(id); });
}

void RuleService::checkUnique(const MenuReq& req, uint64_t id, std::string_view failed) const {
    const auto& dao = sysAuthRuleDao();
    if (!store::orFail(failed, [&] { return dao.checkMenuNameUnique(req.name, id); })) {
        throw frame::ApiError(std::string(kNameTaken));
    }
    if (!store::orFail(failed, [&] { return dao.checkMenuPathUnique(req.path, id); })) {
        throw frame::ApiError(std::string(kPathTaken));
    }
}

uint64_t RuleService::addMenu(const MenuReq& req) {
    checkUnique(req, 0, kAddFailed);
    const uint64_t id = store::orFail(kAddFailed, [&] {
        return sysAuthRuleDao().query().save(store::inputData<SysAuthRuleInfoRes>(req)).insertId;
    });
    dropCache();
    return id;
}

uint64_t RuleService::editMenu(const MenuReq& req, uint64_t id) {
    checkUnique(req, id, kEditFailed);
    // The name's unique key says what the name check says: another live rule (one that took the name
    // since the check) holds it.
    const uint64_t changed = store::orFail(kEditFailed, kNameTaken, [&] {
        return sysAuthRuleDao().byKey(id).update(store::inputData<SysAuthRuleInfoRes>(req));
    });
    dropCache();
    return changed;
}

void RuleService::deleteMenuByIds(const std::vector<int64_t>& ids) {
    std::shared_ptr<const RuleSnapshot> snap;
    try {
        snap = snapshot();
    } catch (const frame::ApiError& e) {
        throw frame::ApiError(std::string(kDeleteFailed), e.what());
    }
    std::vector<int64_t> doomed(ids);
    for (int64_t id : ids) {
        if (id < 0) continue;  // no rule has a negative id, and so none has it as parent
        for (const auto& son : findSonByParentId(snap->rules(), static_cast<uint64_t>(id))) {
            doomed.push_back(static_cast<int64_t>(son.id));
        }
    }
    store::orFail(kDeleteFailed, [&] {
        sysAuthRuleDao().unscoped().query().whereIn(kSysAuthRuleColumns.id, doomed).remove();
    });
    dropCache();
}

std::vector<SysModelInfo> RuleService::modelOptions(std::string_view module) {
    if (module != kModelModule) return {};
    settings::GetDictReq req;
    req.dictType = std::string(kModelCategoryDict);
    const settings::DictRes dict = dicts_.getDictWithDataByType(req);
    std::vector<int64_t> categories;
    categories.reserve(dict.values.size());
    for (const auto& entry : dict.values) categories.push_back(frame::parseInt64(entry.key).value_or(0));
    return store::orFail("获取模型信息失败",
                         [&] { return sysModelInfoDao().getModelsByCateIds(categories); });
}

void RuleService::dropCache() { cache_.removeByTag(cache::kSysAuthTag); }

}  // namespace velmo::access
