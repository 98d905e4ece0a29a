#pragma once
// Handlers of the menu-rule pages (`authRule`).

#include "access/auth_rule_service.hpp"
#include "frame/handler.hpp"

namespace velmo::access {

/// The menu-rule pages: each binds its record, calls the rule service and returns the reply data.
class AuthRuleHandler {
  public:
    /// The "menuId" parameter of one rule.
    struct MenuIdReq {
        uint64_t menuId = 0;
        static constexpr auto kFields = std::make_tuple(frame::field("menuId", &MenuIdReq::menuId));
    };
    /// The "module" parameter of the content-model options.
    struct ModuleReq {
        std::string module;
        static constexpr auto kFields = std::make_tuple(frame::field("module", &ModuleReq::module));
    };
    /// The edit of rule `menuId`; refused with every failing rule of the form at once.
    struct EditMenuReq {
        MenuReq menu;
        uint64_t menuId = 0;
        static constexpr bool kAllFailures = true;
        static constexpr auto kFields =
            std::make_tuple(frame::embed(&EditMenuReq::menu), frame::field("menuId", &EditMenuReq::menuId));
    };

    /// Serves through `service`, which must outlive the handler.
    explicit AuthRuleHandler(RuleService& service) : service_(service) {}

    /// GET menuList: {"list": the whole tree}, or a flat list of the found rules when filtered.
    Json menuList(const SysAuthRuleReqSearch& req) const;
    /// GET getMenus: {"parentList": directories and menu pages}.
    Json getMenus(const frame::Request& call) const;
    /// POST addMenu: validates (first failure), then adds the rule; data "添加菜单成功".
    Json addMenu(const MenuReq& req) const;
    /// GET modelOptions: the content models of the module tag, or null.
    Json modelOptions(const ModuleReq& req) const;
    /// GET menu: one rule with its parent choices and content models; "获取数据失败" for no such rule.
    Json getMenu(const MenuIdReq& req) const;
    /// PUT editMenu: validates (every failure, joined by "; "), then writes the rule; data "修改菜单成功".
    Json editMenu(const EditMenuReq& req) const;
    /// DELETE deleteMenu: removes the rules `ids` with their descendants; data "删除成功".
    Json deleteMenu(const frame::IdsReq& req) const;

  private:
    RuleService& service_;
};

}  // namespace velmo::access
