#pragma once
// Dictionary types: the plain table's service (dict_type.hpp) and the cached list of the enabled types.

#include "frame/json.hpp"
#include "settings/dict_type.hpp"

namespace velmo::cache {
class TaggedCache;
}

namespace velmo::settings {

/// The type service (sysDictType). Every successful change drops the dictionary tag of the cache, so
/// the next lookup reads the tables again.
class DictTypeService {
  public:
    /// Caches through `cache`, which must outlive the service.
    explicit DictTypeService(cache::TaggedCache& cache) : cache_(cache), table_(cache) {}

    /// The list, one type, add, edit and delete.
    const DictTypes::Service& table() const { return table_; }
    /// The enabled types ordered by dict_id, as a JSON array of SysDictType (cached, possibly empty);
    /// ApiError "获取字典类型数据出错".
    Json getAllDictType() const;

  private:
    cache::TaggedCache& cache_;
    DictTypes::Service table_;
};

}  // namespace velmo::settings
