/*
 * Serves the enabled dictionary types as one cached JSON array, stored under the dictionary tag,
 * so dropping that tag clears this list together with the single dictionaries.
 */
#include "settings/dict_type_service.hpp"

#include "cache/cache.hpp"
#include "cache/cache_keys.hpp"
#include "store/service_error.hpp"

namespace velmo::settings {

Json DictTypeService::getAllDictType() const {
    return cache_.getOrLoad<Json>(cache::kSysDictTypeAll, cache::kSysDictTag, [] {
        const auto& dao = sysDictTypeDao();
        return store::orFail("获取字典类型数据出错", [&] {
            return store::toJson(dao.all(
                dao.query().whereEq(kSysDictTypeColumns.status, 1).orderAsc(kSysDictTypeColumns.dictId)));
        });
    });
}

}  // namespace velmo::settings
