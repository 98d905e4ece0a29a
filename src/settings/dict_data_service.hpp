#pragma once
// Dictionary entries: the paged list, add, edit, delete, one entry, and the cached lookup of one
// dictionary (its type with all its entries) by type key, which other modules use too.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame/json.hpp"
#include "frame/record.hpp"
#include "settings/dict_data.hpp"
#include "store/paging.hpp"

namespace velmo::cache {
class TaggedCache;
}

namespace velmo::settings {

/// The lookup of one dictionary by its type key.
struct GetDictReq {
    std::string dictType;
    std::string
        defaultValue;  ///< when set, marks the entries whose key equals it (any letter case) as default

    static constexpr auto kFields =
        std::make_tuple(frame::field("dictType", &GetDictReq::dictType, "required#字典类型不能为空"),
                        frame::field("defaultValue", &GetDictReq::defaultValue));
};

/// One entry of a dictionary reply: `key` is the stored value, `value` the label shown.
struct DictDataRes {
    std::string key;
    std::string value;
    int64_t isDefault = 0;
    std::string remark;
};

/// One dictionary: its enabled type ({"name", "remark"}, absent when no enabled type has the key) and
/// its entries.
struct DictRes {
    std::optional<Json> info;
    std::vector<DictDataRes> values;

    /// {"info": object or null, "values": array, or null when there are none}.
    Json toJson() const;
    /// The schema of toJson's form, for the API description.
    static Json schema();
    /// The dictionary read back from its JSON form; nullopt when `json` does not have that shape.
    static std::optional<DictRes> fromJson(const Json& json);
};

/// Filters of the entry list; each applies only when not empty.
struct SelectDictPageReq {
    std::string dictType;   ///< exact type key
    std::string dictLabel;  ///< part of the label
    std::string status;     ///< exact status; text that is not a number counts as 0
    frame::PageReq page;

    static constexpr auto kFields = std::make_tuple(frame::field("dictType", &SelectDictPageReq::dictType),
                                                    frame::field("dictLabel", &SelectDictPageReq::dictLabel),
                                                    frame::field("status", &SelectDictPageReq::status),
                                                    frame::embed(&SelectDictPageReq::page));
};

/// The columns of an entry that a client sets, with their rules; shared by add and edit.
struct DictDataInput {
    std::string dictLabel;
    std::string dictValue;
    std::string dictType;
    int64_t dictSort = 0;
    std::string cssClass;
    std::string listClass;
    int64_t isDefault = 0;
    int64_t status = 0;
    std::string remark;

    static constexpr auto kFields = std::make_tuple(
        frame::field("dictLabel", &DictDataInput::dictLabel, "required#字典标签不能为空"),
        frame::field("dictValue", &DictDataInput::dictValue, "required#字典键值不能为空"),
        frame::field("dictType", &DictDataInput::dictType, "required#字典类型不能为空"),
        frame::field("dictSort", &DictDataInput::dictSort, "integer#排序只能为整数"),
        frame::field("cssClass", &DictDataInput::cssClass),
        frame::field("listClass", &DictDataInput::listClass),
        frame::field("isDefault", &DictDataInput::isDefault,
                     "required|in:0,1#系统默认不能为空|默认值只能为0或1"),
        frame::field("status", &DictDataInput::status, "required|in:0,1#状态不能为空|状态只能为0或1"),
        frame::field("remark", &DictDataInput::remark));
};

/// A new entry.
struct DictDataAddReq {
    DictDataInput entry;
    uint64_t createBy = 0;  ///< the signed-in user, never a parameter

    static constexpr auto kFields = std::make_tuple(frame::embed(&DictDataAddReq::entry));
};

/// The new state of an existing entry.
struct EditDictDataReq {
    int64_t dictCode = 0;
    uint64_t updateBy = 0;  ///< the signed-in user, never a parameter
    DictDataInput entry;

    static constexpr auto kFields = std::make_tuple(
        frame::field("dictCode", &EditDictDataReq::dictCode, "required|min:1#主键ID不能为空|主键ID不能小于1"),
        frame::embed(&EditDictDataReq::entry));
};

/// The entry service (sysDictData). Every successful change drops the dictionary tag of the cache.
class DictDataService {
  public:
    /// Caches through `cache`, which must outlive the service.
    explicit DictDataService(cache::TaggedCache& cache) : cache_(cache) {}

    /// The dictionary of `req.dictType`, read through the cache (stored when the type is enabled and has
    /// entries); with a `defaultValue` the reply's isDefault flags mark the matching keys instead of the
    /// stored flags. ApiError "获取字典类型失败" / "获取字典数据失败".
    DictRes getDictWithDataByType(const GetDictReq& req) const;
    /// The same dictionary as the encoded JSON of its reply form (DictRes::toJson), the reply data of the
    /// lookup route. Without a `defaultValue` it is the cached entry's text, encoded once per entry.
    frame::JsonText dictText(const GetDictReq& req) const;
    /// One page of the entries ordered by dict_sort, then dict_code; ApiError "获取总行数失败" /
    /// "获取数据失败".
    store::Page<SysDictData> dictDataList(const SelectDictPageReq& req) const;
    /// Inserts the entry and returns its dict_code; ApiError "添加字典数据失败".
    int64_t addSave(const DictDataAddReq& req) const;
    /// The entry with this code; ApiError "获取字典数据失败" when it cannot be read or does not exist.
    SysDictData getDictDataById(int64_t dictCode) const;
    /// Updates the entry (an unknown code changes nothing); ApiError "修改字典数据失败".
    void editSaveData(const EditDictDataReq& req) const;
    /// Soft-deletes the entries; ApiError "删除失败".
    void deleteDictDataByIds(const std::vector<int64_t>& ids) const;

  private:
    /// The dictionary of `dictType` as the tables hold it.
    DictRes readDict(const std::string& dictType) const;

    cache::TaggedCache& cache_;
};

}  // namespace velmo::settings
