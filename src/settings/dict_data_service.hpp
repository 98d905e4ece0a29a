#pragma once
// Dictionary entries: the plain table's service (dict_data.hpp) and the cached lookup of one dictionary
// (its type with all its entries) by type key, which other modules use too.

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

/// The entry service (sysDictData). Every successful change drops the dictionary tag of the cache.
class DictDataService {
  public:
    /// Caches through `cache`, which must outlive the service.
    explicit DictDataService(cache::TaggedCache& cache) : cache_(cache), table_(cache) {}

    /// The list, one entry, add, edit and delete.
    const DictEntries::Service& table() const { return table_; }
    /// The dictionary of `req.dictType`, read through the cache (stored when the type is enabled and has
    /// entries); with a `defaultValue` the reply's isDefault flags mark the matching keys instead of the
    /// stored flags. ApiError "获取字典类型失败" / "获取字典数据失败".
    DictRes getDictWithDataByType(const GetDictReq& req) const;
    /// The same dictionary as the encoded JSON of its reply form (DictRes::toJson), the reply data of the
    /// lookup route. Without a `defaultValue` it is the cached entry's text, encoded once per entry.
    frame::JsonText dictText(const GetDictReq& req) const;

  private:
    /// The dictionary of `dictType` as the tables hold it.
    DictRes readDict(const std::string& dictType) const;

    cache::TaggedCache& cache_;
    DictEntries::Service table_;
};

}  // namespace velmo::settings
