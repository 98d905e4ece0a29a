#pragma once
// sys_config: system parameters, one key and value a row.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "store/mapping.hpp"

namespace velmo::settings {

/// The column names of sys_config, one member per column in table order.
struct SysConfigColumns {
    std::string_view configId = "config_id";
    std::string_view configName = "config_name";
    std::string_view configKey = "config_key";
    std::string_view configValue = "config_value";
    std::string_view configType = "config_type";
    std::string_view createBy = "create_by";
    std::string_view updateBy = "update_by";
    std::string_view remark = "remark";
    std::string_view createdAt = "created_at";
    std::string_view updatedAt = "updated_at";
    std::string_view deletedAt = "deleted_at";
};

/// The column-name record of sys_config.
inline constexpr SysConfigColumns kSysConfigColumns{};

/// One row of sys_config.
struct SysConfig {
    uint64_t configId = 0;    ///< parameter id
    std::string configName;   ///< display name
    std::string configKey;    ///< lookup key (unique)
    std::string configValue;  ///< value
    int64_t configType = 0;   ///< built-in flag, 0 or 1
    uint64_t createBy = 0;    ///< sys_user.id of the creator
    uint64_t updateBy = 0;    ///< sys_user.id of the last editor
    std::string remark;       ///< remark
    store::Time createdAt;    ///< set on insert
    store::Time updatedAt;    ///< set on every scoped update
    store::Time deletedAt;    ///< set by soft deletion

    static constexpr auto kColumns =
        std::make_tuple(store::column(kSysConfigColumns.configId, &SysConfig::configId),
                        store::column(kSysConfigColumns.configName, &SysConfig::configName),
                        store::column(kSysConfigColumns.configKey, &SysConfig::configKey),
                        store::column(kSysConfigColumns.configValue, &SysConfig::configValue),
                        store::column(kSysConfigColumns.configType, &SysConfig::configType),
                        store::column(kSysConfigColumns.createBy, &SysConfig::createBy),
                        store::column(kSysConfigColumns.updateBy, &SysConfig::updateBy),
                        store::column(kSysConfigColumns.remark, &SysConfig::remark),
                        store::column(kSysConfigColumns.createdAt, &SysConfig::createdAt),
                        store::column(kSysConfigColumns.updatedAt, &SysConfig::updatedAt),
                        store::column(kSysConfigColumns.deletedAt, &SysConfig::deletedAt));
};

}  // namespace velmo::settings
