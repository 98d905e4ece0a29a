#include "access/auth_rule_handler.hpp"

#include <string>
#include <vector>

#include "frame/api_error.hpp"
#include "store/mapping.hpp"
#include "store/paging.hpp"

namespace velmo::access {

namespace {

/// The models as the reply sends them: null for none.
Json modelsJson(const std::vector<SysModelInfo>& models) {
    return models.empty() ? Json(nullptr) : store::toJson(models);
}

}  // namespace

Json AuthRuleHandler::menuList(const SysAuthRuleReqSearch& req) const {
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
    return Json{{"list", std::move(list)}};
}

Json AuthRuleHandler::getMenus(const frame::Request&) const {
    return Json{{"parentList", store::toJson(service_.getIsMenuList())}};
}

Json AuthRuleHandler::addMenu(const MenuReq& req) const {
    service_.addMenu(req);
    return "添加菜单成功";
}

Json AuthRuleHandler::modelOptions(const ModuleReq& req) const {
    return modelsJson(service_.modelOptions(req.module));
}

Json AuthRuleHandler::getMenu(const MenuIdReq& req) const {
    const auto rule = service_.one(req.menuId);
    // The form needs the rule's module tag; without a rule there is nothing to show.
    if (!rule)
        throw frame::ApiError::refusal(std::string(store::kReadFailed),
                                       "no menu rule " + std::to_string(req.menuId));
    const auto parents = RuleService::parentSonSort(service_.getIsMenuList(), 0);
    Json options = nullptr;
    if (!rule->moduleType.empty()) options = modelsJson(service_.modelOptions(rule->moduleType));
    return Json{{"parentList", store::toJson(parents)},
                {"menu", store::toJson(*rule)},
                {"modelOptions", std::move(options)}};
}

Json AuthRuleHandler::editMenu(const EditMenuReq& req) const {
    service_.editMenu(req.menu, req.menuId);
    return "修改菜单成功";
}

Json AuthRuleHandler::deleteMenu(const frame::IdsReq& req) const {
    if (req.ids.empty()) throw frame::ApiError("删除失败，参数错误");
    service_.deleteMenuByIds(req.ids);
    return "删除成功";
}

}  // namespace velmo::access
