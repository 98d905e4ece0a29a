#include "access/auth_rule_handler.hpp"

#include <string>
#include <vector>

#include "frame/api_error.hpp"
#include "frame/log.hpp"
#include "frame/record.hpp"
#include "frame/response.hpp"
#include "store/db_error.hpp"
#include "store/mapping.hpp"
#include "store/paging.hpp"

namespace velmo::access {

namespace {

struct MenuIdReq {
    uint64_t menuId = 0;
    static constexpr auto kFields = std::make_tuple(frame::field("menuId", &MenuIdReq::menuId));
};

struct ModuleReq {
    std::string module;
    static constexpr auto kFields = std::make_tuple(frame::field("module", &ModuleReq::module));
};

std::string joined(const std::vector<std::string>& messages, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < messages.size(); ++i) {
        if (i > 0) out += separator;
        out += messages[i];
    }
    return out;
}

/// The models as the reply sends them: null for none.
Json modelsJson(const std::vector<SysModelInfo>& models) {
    return models.empty() ? Json(nullptr) : store::toJson(models);
}

}  // namespace

void AuthRuleHandler::menuList(frame::Request& request) const {
    const auto req = frame::bindRecord<SysAuthRuleReqSearch>(request);
    const auto found = service_.getMenuListSearch(req);
    Json list = Json::array();
    if (req.isEmpty()) {
        list = RuleService::getMenuListTree(0, found);
    } else {
        // A filtered list would lose the parents of what it found, so it is sent flat.
        for (const auto& rule : found) {
            Json node = store::toJson(rule);
            node["children"] = nullptr;
            list.push_back(std::move(node));
        }
    }
    frame::susJson(request, "success", Json{{"list", std::move(list)}});
}

void AuthRuleHandler::getMenus(frame::Request& request) const {
    frame::susJson(request, "success", Json{{"parentList", store::toJson(service_.getIsMenuList())}});
}

void AuthRuleHandler::addMenu(frame::Request& request) const {
    const auto req = frame::bindRecord<MenuReq>(request);
    if (!service_.checkMenuNameUnique(req.name, 0)) throw frame::ApiError("菜单规则名称已经存在");
    if (!service_.checkMenuPathUnique(req.path, 0)) throw frame::ApiError("路由地址已经存在");
    try {
        service_.addMenu(req);
    } catch (const store::DbError& e) {
        VLOG_ERROR("adding menu rule {} failed: {}", req.name, e.what());
        throw frame::ApiError("添加菜单失败");
    }
    service_.dropCache();
    frame::susJson(request, "success", "添加菜单成功");
}

void AuthRuleHandler::modelOptions(frame::Request& request) const {
    const auto req = frame::bindRecord<ModuleReq>(request);
    frame::susJson(request, "success", modelsJson(service_.modelOptions(req.module)));
}

void AuthRuleHandler::getMenu(frame::Request& request) const {
    const auto id = frame::bindRecord<MenuIdReq>(request).menuId;
    const auto rule = service_.one(id);
    // The form needs the rule's module tag; without a rule there is nothing to show.
    if (!rule) throw frame::ApiError(std::string(store::kReadFailed), "no menu rule " + std::to_string(id));
    const auto parents = RuleService::parentSonSort(service_.getIsMenuList(), 0);
    Json options = nullptr;
    if (!rule->moduleType.empty()) options = modelsJson(service_.modelOptions(rule->moduleType));
    frame::susJson(request, "success",
                   Json{{"parentList", store::toJson(parents)},
                        {"menu", store::toJson(*rule)},
                        {"modelOptions", std::move(options)}});
}

void AuthRuleHandler::editMenu(frame::Request& request) const {
    const frame::Params& params = request.params();
    if (auto failures = frame::validateAll<MenuReq>(params); !failures.empty()) {
        throw frame::ApiError(joined(failures, "; "));
    }
    const auto req = frame::bindParams<MenuReq>(params);
    const uint64_t id = frame::bindParams<MenuIdReq>(params).menuId;
    if (!service_.checkMenuNameUnique(req.name, id)) throw frame::ApiError("菜单规则名称已经存在");
    if (!service_.checkMenuPathUnique(req.path, id)) throw frame::ApiError("路由地址已经存在");
    try {
        service_.editMenu(req, id);
    } catch (const store::DbError& e) {
        VLOG_ERROR("editing menu rule {} failed: {}", id, e.what());
        throw frame::ApiError("修改菜单失败");
    }
    service_.dropCache();
    frame::susJson(request, "success", "修改菜单成功");
}

void AuthRuleHandler::deleteMenu(frame::Request& request) const {
    const auto ids = frame::bindRecord<frame::IdsReq>(request).ids;
    if (ids.empty()) throw frame::ApiError("删除失败，参数错误");
    try {
        service_.deleteMenuByIds(ids);
    } catch (const std::exception& e) {
        VLOG_ERROR("deleting menu rules failed: {}", e.what());
        throw frame::ApiError("删除失败");
    }
    service_.dropCache();
    frame::susJson(request, "success", "删除成功");
}

}  // namespace velmo::access
