#pragma once
// sys_config: system parameters, one key and value a row, a plain table: the paged list, one parameter,
// add and edit (the key unique among live parameters) and delete. The lookup by key is cached per key;
// each change drops the entries it touches.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "cache/cache_keys.hpp"
#include "store/mapping.hpp"
#include "store/plain_table.hpp"

namespace velmo::settings {

/// The column names of sys_config.
struct SysConfigColumns {
    std::string_view configId = "config_id";
    std::string_view configName = "config_name";
    std::string_view configKey = "config_key";
    std::string_view configType = "config_type";
    std::string_view createdAt = "created_at";
};
inline constexpr SysConfigColumns kSysConfigColumns{};

/// One row of sys_config.
struct SysConfig : store::Audit {
    uint64_t configId = 0;    ///< parameter id
    std::string configName;   ///< display name
    std::string configKey;    ///< lookup key (unique among live parameters)
    std::string configValue;  ///< value
    int64_t configType = 0;   ///< built-in flag, 0 or 1
    std::string remark;       ///< remark

    static constexpr auto kColumns = store::columns(
        store::column(kSysConfigColumns.configId, &SysConfig::configId),
        store::input(kSysConfigColumns.configName, "configName", &SysConfig::configName,
                     "required#参数名称不能为空"),
        store::input(kSysConfigColumns.configKey, "configKey", &SysConfig::configKey,
                     "required#参数键名不能为空"),
        store::input("config_value", "configValue", &SysConfig::configValue, "required#参数键值不能为空"),
        store::input(kSysConfigColumns.configType, "configType", &SysConfig::configType,
                     "required|in:0,1#系统内置不能为空|系统内置类型只能为0或1"),
        store::authorColumns(store::kCreateByAudit), store::input("remark", "remark", &SysConfig::remark),
        store::timeColumns(store::kCreateByAudit));
};

/// The parameter pages (sysConfig), ordered by config_id, the created_at range bounding the list;
/// {"currentPage", "total", "list"} with an empty page's list as null.
struct ConfigTable {
    using Record = SysConfig;
    using Columns = SysConfigColumns;
    static constexpr std::string_view kName = "sys_config";
    static constexpr auto kKey = store::key(kSysConfigColumns.configId, "configId", &SysConfig::configId,
                                            "required|min:1#主键ID不能为空|主键ID参数错误");
    static constexpr auto kFilters =
        std::make_tuple(store::like("configName"), store::like("configKey"), store::equalInt("configType"));
    static constexpr std::string_view kTimeColumn = kSysConfigColumns.createdAt;
    static constexpr std::array kOrder = {store::asc(kSysConfigColumns.configId)};
    static constexpr auto kUnique =
        store::unique(kSysConfigColumns.configKey, &SysConfig::configKey, "参数键名已经存在", "校验数据失败");
    static constexpr store::PlainMessages kMessages{.addFailed = "添加参数失败",
                                                    .added = "添加参数成功",
                                                    .editFailed = "修改参数失败",
                                                    .edited = "修改参数成功"};
    /// The lookup of a key is filed under the tag, at the tag followed by the key.
    static constexpr auto kCache =
        store::dropsKeyed(cache::kSysConfigTag, kSysConfigColumns.configKey, &SysConfig::configKey);
    static constexpr frame::PageLayout kLayout{{"currentPage", "total", "list"}, true};
};

using Configs = store::PlainTable<ConfigTable>;

/// The shared access object of sys_config.
inline const Configs::Dao& sysConfigDao() { return Configs::dao(); }

}  // namespace velmo::settings
