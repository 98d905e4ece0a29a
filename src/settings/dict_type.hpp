#pragma once
// sys_dict_type: dictionary types.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "store/mapping.hpp"

namespace velmo::settings {

/// The column names of sys_dict_type, one member per column in table order.
struct SysDictTypeColumns {
    std::string_view dictId = "dict_id";
    std::string_view dictName = "dict_name";
    std::string_view dictType = "dict_type";
    std::string_view status = "status";
    std::string_view createBy = "create_by";
    std::string_view updateBy = "update_by";
    std::string_view remark = "remark";
    std::string_view createdAt = "created_at";
    std::string_view updatedAt = "updated_at";
    std::string_view deletedAt = "deleted_at";
};

/// The column-name record of sys_dict_type.
inline constexpr SysDictTypeColumns kSysDictTypeColumns{};

/// One row of sys_dict_type.
struct SysDictType {
    uint64_t dictId = 0;    ///< type id
    std::string dictName;   ///< display name
    std::string dictType;   ///< type key that entries refer to (unique)
    uint64_t status = 0;    ///< 1 enabled, 0 disabled
    uint64_t createBy = 0;  ///< sys_user.id of the creator
    uint64_t updateBy = 0;  ///< sys_user.id of the last editor
    std::string remark;     ///< remark
    store::Time createdAt;  ///< set on insert
    store::Time updatedAt;  ///< set on every scoped update
    store::Time deletedAt;  ///< set by soft deletion

    static constexpr auto kColumns =
        std::make_tuple(store::column(kSysDictTypeColumns.dictId, &SysDictType::dictId),
                        store::column(kSysDictTypeColumns.dictName, &SysDictType::dictName),
                        store::column(kSysDictTypeColumns.dictType, &SysDictType::dictType),
                        store::column(kSysDictTypeColumns.status, &SysDictType::status),
                        store::column(kSysDictTypeColumns.createBy, &SysDictType::createBy),
                        store::column(kSysDictTypeColumns.updateBy, &SysDictType::updateBy),
                        store::column(kSysDictTypeColumns.remark, &SysDictType::remark),
                        store::column(kSysDictTypeColumns.createdAt, &SysDictType::createdAt),
                        store::column(kSysDictTypeColumns.updatedAt, &SysDictType::updatedAt),
                        store::column(kSysDictTypeColumns.deletedAt, &SysDictType::deletedAt));
};

/// A dictionary type as the dictionary reply carries it.
struct SysDictTypeInfoRes {
    uint64_t dictId = 0;    ///< type id
    std::string dictName;   ///< display name
    std::string dictType;   ///< type key that entries refer to (unique)
    uint64_t status = 0;    ///< 1 enabled, 0 disabled
    std::string remark;     ///< remark
    store::Time createdAt;  ///< set on insert

    static constexpr auto kColumns =
        std::make_tuple(store::column(kSysDictTypeColumns.dictId, &SysDictTypeInfoRes::dictId),
                        store::column(kSysDictTypeColumns.dictName, &SysDictTypeInfoRes::dictName),
                        store::column(kSysDictTypeColumns.dictType, &SysDictTypeInfoRes::dictType),
                        store::column(kSysDictTypeColumns.status, &SysDictTypeInfoRes::status),
                        store::column(kSysDictTypeColumns.remark, &SysDictTypeInfoRes::remark),
                        store::column(kSysDictTypeColumns.createdAt, &SysDictTypeInfoRes::createdAt));
};

}  // namespace velmo::settings
