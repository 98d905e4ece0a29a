#pragma once
// System parameters (sysConfig): the plain table's service (config.hpp) and the cached lookup by key
// through which the rest of the server reads a run-time setting.

#include <optional>
#include <string>
#include <string_view>

#include "settings/config.hpp"

namespace velmo::cache {
class TaggedCache;
}

namespace velmo::settings {

/// The parameter service. Its lookup by key is cached per key under the tag "cacheOv2_sysConfigTag";
/// an add or edit drops the entries of the keys it touches, a delete drops the whole tag.
class ConfigService {
  public:
    /// Caches through `cache`, which must outlive the service.
    explicit ConfigService(cache::TaggedCache& cache) : cache_(cache), table_(cache) {}

    /// The list, one parameter, add, edit and delete.
    const Configs::Service& table() const { return table_; }

    /// The parameter of `key` (cached), nullopt when no live row has it; ApiError "参数key不能为空" for
    /// an empty key, "获取配置失败" when the table cannot be read (then nothing is cached).
    std::optional<SysConfig> getConfigByKey(std::string_view key) const;
    /// The same read without the cache.
    std::optional<SysConfig> getByKey(std::string_view key) const;

    /// The cache key of the lookup of `key`: the tag text followed directly by the key.
    static std::string cacheKeyOf(std::string_view key) { return ConfigTable::kCache.entryOf(key); }

  private:
    cache::TaggedCache& cache_;
    Configs::Service table_;
};

}  // namespace velmo::settings
