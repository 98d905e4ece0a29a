#include "settings/config_service.hpp"

#include "cache/cache.hpp"
#include "cache/cache_keys.hpp"
#include "frame/api_error.hpp"
#include "store/service_error.hpp"

namespace velmo::settings {

namespace {

constexpr std::string_view kLookupFailed = "获取配置失败";

}  // namespace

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
