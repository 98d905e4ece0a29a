#pragma once
// sys_dict_data: the entries of each dictionary type, a plain table: the paged list (by exact type key,
// part of the label, status), one entry, add, edit and delete; every change drops the dictionary cache.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "cache/cache_keys.hpp"
#include "store/mapping.hpp"
#include "store/plain_table.hpp"

namespace velmo::settings {

/// The column names of sys_dict_data the dictionary lookup reads.
struct SysDictDataColumns {
    std::string_view dictCode = "dict_code";
    std::string_view dictSort = "dict_sort";
    std::string_view dictLabel = "dict_label";
    std::string_view dictValue = "dict_value";
    std::string_view dictType = "dict_type";
    std::string_view isDefault = "is_default";
    std::string_view status = "status";
    std::string_view remark = "remark";
};
inline constexpr SysDictDataColumns kSysDictDataColumns{};

/// One row of sys_dict_data.
struct SysDictData : store::Audit {
    int64_t dictCode = 0;   ///< entry id
    int64_t dictSort = 0;   ///< ordering number
    std::string dictLabel;  ///< label shown to users
    std::string dictValue;  ///< stored value
    std::string dictType;   ///< sys_dict_type.dict_type of the entry's type
    std::string cssClass;   ///< style class
    std::string listClass;  ///< list style class
    int64_t isDefault = 0;  ///< 1: the type's default entry
    int64_t status = 0;     ///< 1 enabled, 0 disabled
    std::string remark;     ///< remark

    static constexpr auto kColumns =
        store::columns(store::column(kSysDictDataColumns.dictCode, &SysDictData::dictCode),
                       store::input(kSysDictDataColumns.dictSort, "dictSort", &SysDictData::dictSort,
                                    "integer#排序只能为整数"),
                       store::input(kSysDictDataColumns.dictLabel, "dictLabel", &SysDictData::dictLabel,
                                    "required#字典标签不能为空"),
                       store::input(kSysDictDataColumns.dictValue, "dictValue", &SysDictData::dictValue,
                                    "required#字典键值不能为空"),
                       store::input(kSysDictDataColumns.dictType, "dictType", &SysDictData::dictType,
                                    "required#字典类型不能为空"),
                       store::input("css_class", "cssClass", &SysDictData::cssClass),
                       store::input("list_class", "listClass", &SysDictData::listClass),
                       store::input(kSysDictDataColumns.isDefault, "isDefault", &SysDictData::isDefault,
                                    "required|in:0,1#系统默认不能为空|默认值只能为0或1"),
                       store::input(kSysDictDataColumns.status, "status", &SysDictData::status,
                                    "required|in:0,1#状态不能为空|状态只能为0或1"),
                       store::authorColumns(store::kCreateByAudit),
                       store::input(kSysDictDataColumns.remark, "remark", &SysDictData::remark),
                       store::timeColumns(store::kCreateByAudit));
};

/// The entry pages (dictData), ordered by dict_sort, then dict_code; {"currentPage", "total", "list"}
/// with an empty page's rows as null.
struct DictDataTable {
    using Record = SysDictData;
    using Columns = SysDictDataColumns;
    static constexpr std::string_view kName = "sys_dict_data";
    static constexpr auto kKey = store::key(kSysDictDataColumns.dictCode, "dictCode", &SysDictData::dictCode,
                                            "required|min:1#主键ID不能为空|主键ID不能小于1")
                                     .readBy("dictCode");
    static constexpr std::array kCheckOrder = {"dictCode", "dictLabel", "dictValue", "dictType"};
    static constexpr auto kFilters =
        std::make_tuple(store::equal("dictType"), store::like("dictLabel"), store::equalInt("status"));
    static constexpr std::array kOrder = {store::asc(kSysDictDataColumns.dictSort),
                                          store::asc(kSysDictDataColumns.dictCode)};
    static constexpr store::PlainMessages kMessages{.readFailed = "获取字典数据失败",
                                                    .notFound = "获取字典数据失败",
                                                    .addFailed = "字典数据添加失败",
                                                    .added = "添加字典数据成功",
                                                    .editFailed = "修改字典数据失败",
                                                    .edited = "修改字典数据成功"};
    static constexpr auto kCache = store::dropsTag(cache::kSysDictTag);
    static constexpr frame::PageLayout kLayout{{"currentPage", "total", "list"}, true};
};

using DictEntries = store::PlainTable<DictDataTable>;

/// The shared access object of sys_dict_data.
inline const DictEntries::Dao& sysDictDataDao() { return DictEntries::dao(); }

}  // namespace velmo::settings
