/*
 * Reads and writes system parameters through queries on the shared access object and keeps lookups
 * by key in a tagged cache. Add and edit first check that the key is free, then write the row and
 * last remove the cached entries it affects; a failed check or write throws before the cache is
 * touched. A cached lookup falls back to the plain table read on a miss and stores what that
 * returns, including the absence of a row.
 */
#include "settings/config_service.hpp"

#include "cache/cache.hpp"
#include "cache/cache_keys.hpp"
#include "frame/api_error.hpp"
#include "settings/config_dao.hpp"
#include "store/service_error.hpp"

namespace velmo::settings {

namespace {

constexpr std::string_view kKeyTaken = "参数键名已经存在";
constexpr std::string_view kCheckFailed = "校验数据失败";
constexpr std::string_view kLookupFailed = "获取配置失败";

// The caller's query sets which rows count: all for an add, all but the edited one for an edit.
// The throw stands outside orFail, which covers only the read, so a taken key keeps its own
// message.
void checkKeyFree(store::Query q, std::string_view key) {
    bool taken = store::orFail(kCheckFailed, [&] {
        return q.whereEq(kSysConfigColumns.configKey, std::string(key))
            .fields({kSysConfigColumns.configId})
            .one()
            .has_value();
    });
    if (taken) throw frame::ApiError(std::string(kKeyTaken));
}

// Leaves create_by and update_by to the callers, so an edit does not overwrite the creator.
store::Data inputData(const SysConfigInput& in) {
    const auto& c = kSysConfigColumns;
    return store::Data{{c.configName, in.configName},
                       {c.configKey, in.configKey},
                       {c.configValue, in.configValue},
                       {c.configType, in.configType},
                       {c.remark, in.remark}};
}

}  // namespace

std::string ConfigService::cacheKeyOf(std::string_view key) {
    return std::string(cache::kSysConfigTag) + std::string(key);
}

store::Page<SysConfig> ConfigService::selectListByPage(const SysConfigSearchReq& req) const {
    const auto& c = kSysConfigColumns;
    store::Query q = sysConfigDao().query();
    if (!req.configName.empty()) q = q.whereLike(c.configName, store::likeContains(req.configName));
    // The filter arrives as text, so "0" still selects type 0 while an empty string means no
    // filter.
    if (!req.configType.empty()) q = q.whereEq(c.configType, frame::parseInt64(req.configType).value_or(0));
    if (!req.configKey.empty()) q = q.whereLike(c.configKey, store::likeContains(req.configKey));
    q = store::withTimeRange(q, c.createdAt, req.page).orderAsc(c.configId);
    return store::readPage<SysConfig>(q, req.page);
}

void ConfigService::checkConfigKeyUniqueAll(std::string_view key) const {
    checkKeyFree(sysConfigDao().query(), key);
}

void ConfigService::checkConfigKeyUnique(std::string_view key, int64_t configId) const {
    // Without this exclusion, saving a parameter under its unchanged key would find its own row
    // and be refused.
    checkKeyFree(sysConfigDao().query().whereOp(kSysConfigColumns.configId, "<>", configId), key);
}

void ConfigService::add(const SysConfigAddReq& req) const {
    checkConfigKeyUniqueAll(req.input.configKey);
    store::orFail("添加参数失败", [&] {
        sysConfigDao().query().insert(inputData(req.input).set(kSysConfigColumns.createBy, req.createBy));
    });
    // A lookup may have cached that the key had no row.
    cache_.remove(cacheKeyOf(req.input.configKey));
}

std::optional<SysConfig> ConfigService::getById(int64_t id) const {
    return store::orFail(store::kReadFailed, [&] { return sysConfigDao().findOne(id); });
}

void ConfigService::editSave(const SysConfigEditReq& req) const {
    const auto& c = kSysConfigColumns;
    checkConfigKeyUnique(req.input.configKey, req.configId);
    std::optional<std::string> oldKey;
    store::orFail("修改参数失败", [&] {
        // The former key must be read before the update replaces it; with an unknown id oldKey
        // stays unset.
        if (auto old = sysConfigDao().byKey(req.configId).fields({c.configKey}).one()) {
            oldKey = old->getText(c.configKey).value_or("");
        }
        sysConfigDao().byKey(req.configId).update(inputData(req.input).set(c.updateBy, req.updateBy));
    });
    // A changed key leaves the former key without a row: its cached record must go as well.
    cache_.remove(cacheKeyOf(req.input.configKey));
    // Renaming "a" to "b" drops "b" above, which may be cached as null, and "a" here; an unchanged
    // key needs only the first removal.
    if (oldKey && *oldKey != req.input.configKey) cache_.remove(cacheKeyOf(*oldKey));
}

void ConfigService::deleteByIds(const std::vector<int64_t>& ids) const {
    store::orFail("删除失败",
                  [&] { sysConfigDao().query().whereIn(kSysConfigColumns.configId, ids).remove(); });
    // Only ids are known here, not the keys that name the cache entries, so the whole tag goes.
    cache_.removeByTag(cache::kSysConfigTag);
}

std::optional<SysConfig> ConfigService::getByKey(std::string_view key) const {
    return store::orFail(kLookupFailed, [&] {
        return sysConfigDao().findOne(
            sysConfigDao().query().whereEq(kSysConfigColumns.configKey, std::string(key)));
    });
}

std::optional<SysConfig> ConfigService::getConfigByKey(std::string_view key) const {
    // An empty key would make the bare tag text the cache key.
    if (key.empty()) throw frame::ApiError("参数key不能为空");
    // The entry holds the record, or null for "no row has this key", so a missing key is not read again.
    Json cached = cache_.getOrLoad<Json>(cacheKeyOf(key), cache::kSysConfigTag, [&] {
        std::optional<SysConfig> row = getByKey(key);
        return row ? store::toJson(*row) : Json(nullptr);
    });
    if (cached.is_null()) return std::nullopt;
    auto record = store::fromJson<SysConfig>(cached);
    // An entry that cannot be converted raises an error, so callers do not mistake it for a
    // missing key.
    if (!record)
        throw frame::ApiError(std::string(kLookupFailed),
                              "cached parameter " + std::string(key) + " unreadable");
    return record;
}

}  // namespace velmo::settings
