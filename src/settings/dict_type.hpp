#pragma once
// sys_dict_type: dictionary types, a plain table: the paged list (short form), one type, add and edit
// (its key unique among live types; an edit takes the entries of its key along) and delete (with the
// entries); every change drops the dictionary cache.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "cache/cache_keys.hpp"
#include "settings/dict_data.hpp"
#include "store/mapping.hpp"
#include "store/plain_table.hpp"

namespace velmo::settings {

/// The column names of sys_dict_type.
struct SysDictTypeColumns {
    std::string_view dictId = "dict_id";
    std::string_view dictName = "dict_name";
    std::string_view dictType = "dict_type";
    std::string_view status = "status";
    std::string_view remark = "remark";
    std::string_view createdAt = "created_at";
};
inline constexpr SysDictTypeColumns kSysDictTypeColumns{};

/// One row of sys_dict_type.
struct SysDictType : store::Audit {
    uint64_t dictId = 0;   ///< type id
    std::string dictName;  ///< display name
    std::string dictType;  ///< type key that entries refer to (unique among live types)
    uint64_t status = 0;   ///< 1 enabled, 0 disabled
    std::string remark;    ///< remark

    static constexpr auto kColumns =
        store::columns(store::column(kSysDictTypeColumns.dictId, &SysDictType::dictId),
                       store::input(kSysDictTypeColumns.dictName, "dictName", &SysDictType::dictName,
                                    "required#字典名称不能为空"),
                       store::input(kSysDictTypeColumns.dictType, "dictType", &SysDictType::dictType,
                                    "required#字典类型不能为空"),
                       store::input(kSysDictTypeColumns.status, "status", &SysDictType::status,
                                    "required|in:0,1#状态不能为空|状态只能为0或1"),
                       store::authorColumns(store::kCreateByAudit),
                       store::input(kSysDictTypeColumns.remark, "remark", &SysDictType::remark),
                       store::timeColumns(store::kCreateByAudit));
};

/// A dictionary type as the list carries it.
struct SysDictTypeInfoRes {
    uint64_t dictId = 0;    ///< type id
    std::string dictName;   ///< display name
    std::string dictType;   ///< type key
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

/// The type pages (dictType), ordered by dict_id, the created_at range bounding the list; every success
/// answers null, any failure of one type's read "字典数据获取失败".
struct DictTypeTable {
    using Record = SysDictType;
    using ListRecord = SysDictTypeInfoRes;
    using Columns = SysDictTypeColumns;
    static constexpr std::string_view kName = "sys_dict_type";
    static constexpr auto kKey = store::key(kSysDictTypeColumns.dictId, "dictId", &SysDictType::dictId,
                                            "required|min:1#主键ID不能为空|主键ID必须为大于0的值")
                                     .readBy("dictId")
                                     .deletedBy("dictIds");
    static constexpr std::array kCheckOrder = {"dictName", "dictType", "status", "remark", "dictId"};
    static constexpr auto kFilters =
        std::make_tuple(store::like("dictName"), store::like("dictType"), store::equalInt("status"));
    static constexpr std::string_view kTimeColumn = kSysDictTypeColumns.createdAt;
    static constexpr std::array kOrder = {store::asc(kSysDictTypeColumns.dictId)};
    static constexpr auto kUnique =
        store::unique(kSysDictTypeColumns.dictType, &SysDictType::dictType, "字典类型已经存在");
    static constexpr auto kCascade = store::cascade<DictEntries>(
        kSysDictTypeColumns.dictType, &SysDictType::dictType, kSysDictDataColumns.dictType);
    static constexpr store::PlainMessages kMessages{.readFailed = "字典数据获取失败",
                                                    .notFound = "字典数据获取失败",
                                                    .addFailed = "保存到数据库失败",
                                                    .editFailed = "保存到数据库失败",
                                                    .idsMissing = "参数错误",
                                                    .nullReplies = true};
    static constexpr auto kCache = store::dropsTag(cache::kSysDictTag);
    static constexpr frame::PageLayout kLayout = frame::kTotalPageListLayout;
};

using DictTypes = store::PlainTable<DictTypeTable>;

/// The shared access object of sys_dict_type.
inline const DictTypes::Dao& sysDictTypeDao() { return DictTypes::dao(); }

}  // namespace velmo::settings
