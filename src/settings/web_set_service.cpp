#include "settings/web_set_service.hpp"

#include <nlohmann/json.hpp>

#include "cache/cache.hpp"
#include "cache/cache_keys.hpp"
#include "frame/api_error.hpp"
#include "settings/web_set_dao.hpp"
#include "store/paging.hpp"
#include "store/service_error.hpp"

namespace velmo::settings {

std::optional<SysWebSet> WebSetService::get() const {
    // The entry holds the record, or null for an empty table.
    Json cached = cache_.getOrLoad<Json>(cache::kSysWebSet, "", [] {
        return store::orFail(store::kReadFailed, [] {
            const auto& dao = sysWebSetDao();
            auto row = dao.findOne(dao.query().orderAsc(kSysWebSetColumns.webId).limit(1));
            return row ? store::toJson(*row) : Json(nullptr);
        });
    });
    if (cached.is_null()) return std::nullopt;
    return store::fromJson<SysWebSet>(cached);
}

void WebSetService::updateSave(const SysWebSetUpdateReq& req) const {
    Json content = req.webContent;
    if (content.is_string()) content = Json::parse(content.get<std::string>(), nullptr, false);
    if (!content.is_object()) throw frame::ApiError("站点信息不能为空");
    // nlohmann::json keeps its members sorted by name, so the stored text does not depend on the order
    // the client sent them in.
    const std::string text = nlohmann::json::parse(content.dump()).dump();
    const auto& c = kSysWebSetColumns;
    store::orFail("更新失败", [&] {
        if (req.webId != 0) {
            sysWebSetDao().byKey(req.webId).update(store::Data{{c.webContent, text}});
        } else {
            sysWebSetDao().query().insert(store::Data{{c.webContent, text}});
        }
    });
    cache_.remove(cache::kSysWebSet);
}

}  // namespace velmo::settings
