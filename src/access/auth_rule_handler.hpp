#pragma once
// Handlers of the menu-rule pages (`authRule`).

#include "access/auth_rule_service.hpp"
#include "frame/request.hpp"

namespace velmo::access {

class AuthRuleHandler {
  public:
    /// Serves through `service`, which must outlive the handler.
    explicit AuthRuleHandler(RuleService& service) : service_(service) {}

    /// GET menuList: {"list": the whole tree}, or a flat list of the found rules when filtered.
    void menuList(frame::Request& request) const;
    /// GET getMenus: {"parentList": directories and menu pages}.
    void getMenus(frame::Request& request) const;
    /// POST addMenu: validates (first failure), checks name and path, adds, drops the rule cache.
    void addMenu(frame::Request& request) const;
    /// GET modelOptions: the content models of the module tag, or null.
    void modelOptions(frame::Request& request) const;
    /// GET menu: one rule with its parent choices and content models; "获取数据失败" for no such rule.
    void getMenu(frame::Request& request) const;
    /// PUT editMenu: validates (every failure, joined by "; "), checks name and path, writes, drops the
    /// rule cache.
    void editMenu(frame::Request& request) const;
    /// DELETE deleteMenu: removes the rules `ids` with their descendants, drops the rule cache.
    void deleteMenu(frame::Request& request) const;

  private:
    RuleService& service_;
};

}  // namespace velmo::access
