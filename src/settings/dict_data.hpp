#pragma once
// sys_dict_data: the entries of each dictionary type.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "store/mapping.hpp"

namespace velmo::settings {

/// The column names of sys_dict_data, one member per column in table order.
struct SysDictDataColumns {
    std::string_view dictCode = "dict_code";
    std::string_view dictSort = "dict_sort";
    std::string_view dictLabel = "dict_label";
    std::string_view dictValue = "dict_value";
    std::string_view dictType = "dict_type";
    std::string_view cssClass = "css_class";
    std::string_view listClass = "list_class";
    std::string_view isDefault = "is_default";
    std::string_view status = "status";
    std::string_view createBy = "create_by";
    std::string_view updateBy = "update_by";
    std::string_view remark = "remark";
    std::string_view createdAt = "created_at";
    std::string_view updatedAt = "updated_at";
    std::string_view deletedAt = "deleted_at";
};

/// The column-name record of sys_dict_data.
inline constexpr SysDictDataColumns kSysDictDataColumns{};

/// One row of sys_dict_data.
struct SysDictData {
    int64_t dictCode = 0;   ///< entry id
    int64_t dictSort = 0;   ///< ordering number
    std::string dictLabel;  ///< label shown to users
    std::string dictValue;  ///< stored value
    std::string dictType;   ///< sys_dict_type.dict_type of the entry's type
    std::string cssClass;   ///< style class
    std::string listClass;  ///< list style class
    int64_t isDefault = 0;  ///< 1: the type's default entry
    int64_t status = 0;     ///< 1 enabled, 0 disabled
    uint64_t createBy = 0;  ///< sys_user.id of the creator
    uint64_t updateBy = 0;  ///< sys_user.id of the last editor
    std::string remark;     ///< remark
    store::Time createdAt;  ///< set on insert
    store::Time updatedAt;  ///< set on every scoped update
    store::Time deletedAt;  ///< set by soft deletion

    static constexpr auto kColumns =
        std::make_tuple(store::column(kSysDictDataColumns.dictCode, &SysDictData::dictCode),
                        store::column(kSysDictDataColumns.dictSort, &SysDictData::dictSort),
                        store::column(kSysDictDataColumns.dictLabel, &SysDictData::dictLabel),
                        store::column(kSysDictDataColumns.dictValue, &SysDictData::dictValue),
                        store::column(kSysDictDataColumns.dictType, &SysDictData::dictType),
                        store::column(kSysDictDataColumns.cssClass, &SysDictData::cssClass),
                        store::column(kSysDictDataColumns.listClass, &SysDictData::listClass),
                        store::column(kSysDictDataColumns.isDefault, &SysDictData::isDefault),
                        store::column(kSysDictDataColumns.status, &SysDictData::status),
                        store::column(kSysDictDataColumns.createBy, &SysDictData::createBy),
                        store::column(kSysDictDataColumns.updateBy, &SysDictData::updateBy),
                        store::column(kSysDictDataColumns.remark, &SysDictData::remark),
                        store::column(kSysDictDataColumns.createdAt, &SysDictData::createdAt),
                        store::column(kSysDictDataColumns.updatedAt, &SysDictData::updatedAt),
                        store::column(kSysDictDataColumns.deletedAt, &SysDictData::deletedAt));
};

}  // namespace velmo::settings
