#pragma once
// System parameters (sysConfig): the paged list, add, edit, delete, one parameter by id, and the cached
// lookup by key through which the rest of the server reads a run-time setting.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/record.hpp"
#include "settings/config.hpp"
#include "store/paging.hpp"

namespace velmo::cache {
class TaggedCache;
}

namespace velmo::settings {

/// Filters of the parameter list; each applies only when not empty.
struct SysConfigSearchReq {
    std::string configName;  ///< part of the name
    std::string configKey;   ///< part of the key
    std::string configType;  ///< exact built-in flag; text that is not a number counts as 0
    frame::PageReq page;     ///< paging and the created_at range

    static constexpr auto kFields = std::make_tuple(
        frame::field("configName", &SysConfigSearchReq::configName),
        frame::field("configKey", &SysConfigSearchReq::configKey),
        frame::field("configType", &SysConfigSearchReq::configType), frame::embed(&SysConfigSearchReq::page));
};

/// The columns of a parameter that a client sets, with their rules; shared by add and edit.
struct SysConfigInput {
    std::string configName;
    std::string configKey;
    std::string configValue;
    int64_t configType = 0;
    std::string remark;

    static constexpr auto kFields = std::make_tuple(
        frame::field("configName", &SysConfigInput::configName, "required#参数名称不能为空"),
        frame::field("configKey", &SysConfigInput::configKey, "required#参数键名不能为空"),
        frame::field("configValue", &SysConfigInput::configValue, "required#参数键值不能为空"),
        frame::field("configType", &SysConfigInput::configType,
                     "required|in:0,1#系统内置不能为空|系统内置类型只能为0或1"),
        frame::field("remark", &SysConfigInput::remark));
};

/// A new parameter.
struct SysConfigAddReq {
    SysConfigInput input;
    uint64_t createBy = 0;  ///< the signed-in user, never a parameter

    static constexpr auto kFields = std::make_tuple(frame::embed(&SysConfigAddReq::input));
};

/// The new state of an existing parameter.
struct SysConfigEditReq {
    int64_t configId = 0;
    SysConfigInput input;
    uint64_t updateBy = 0;  ///< the signed-in user, never a parameter

    static constexpr auto kFields = std::make_tuple(
        frame::field("configId", &SysConfigEditReq::configId, "required|min:1#主键ID不能为空|主键ID参数错误"),
        frame::embed(&SysConfigEditReq::input));
};

/// The parameter service. Its lookup by key is cached per key under the tag "cacheOv2_sysConfigTag";
/// an add or edit drops the entries of the keys it touches, a delete drops the whole tag.
class ConfigService {
  public:
    /// Caches through `cache`, which must outlive the service.
    explicit ConfigService(cache::TaggedCache& cache) : cache_(cache) {}

    /// One page of parameters ordered by config_id; ApiError "获取总行数失败" / "获取数据失败".
    store::Page<SysConfig> selectListByPage(const SysConfigSearchReq& req) const;
    /// ApiError "参数键名已经存在" when a live parameter holds `key`, "校验数据失败" when that cannot be
    /// read.
    void checkConfigKeyUniqueAll(std::string_view key) const;
    /// The same among the parameters other than `configId`.
    void checkConfigKeyUnique(std::string_view key, int64_t configId) const;
    /// Inserts the parameter after the key check; ApiError "添加参数失败" when the insert fails.
    void add(const SysConfigAddReq& req) const;
    /// The parameter of `id`, or nullopt; ApiError "获取数据失败" when it cannot be read.
    std::optional<SysConfig> getById(int64_t id) const;
    /// Updates the parameter after the key check (an unknown id changes nothing); ApiError
    /// "修改参数失败" when the update fails. Drops the cached lookups of its former and its new key.
    void editSave(const SysConfigEditReq& req) const;
    /// Soft-deletes the parameters of `ids` and drops every cached lookup; ApiError "删除失败".
    void deleteByIds(const std::vector<int64_t>& ids) const;

    /// The parameter of `key` (cached), nullopt when no live row has it; ApiError "参数key不能为空" for
    /// an empty key, "获取配置失败" when the table cannot be read (then nothing is cached).
    std::optional<SysConfig> getConfigByKey(std::string_view key) const;
    /// The same read without the cache.
    std::optional<SysConfig> getByKey(std::string_view key) const;

    /// The cache key of the lookup of `key`: the tag text followed directly by the key.
    static std::string cacheKeyOf(std::string_view key);

  private:
    cache::TaggedCache& cache_;
};

}  // namespace velmo::settings
