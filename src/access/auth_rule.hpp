#pragma once
// sys_auth_rule: menu rules: the console's menu tree and the access rules of interface paths.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "store/mapping.hpp"

namespace velmo::access {

/// The column names of sys_auth_rule, one member per column in table order; the times are those of
/// store::timeColumns().
struct SysAuthRuleColumns {
    std::string_view id = "id";
    std::string_view pid = "pid";
    std::string_view name = "name";
    std::string_view title = "title";
    std::string_view icon = "icon";
    std::string_view condition = "condition";
    std::string_view remark = "remark";
    std::string_view menuType = "menu_type";
    std::string_view weigh = "weigh";
    std::string_view status = "status";
    std::string_view alwaysShow = "always_show";
    std::string_view path = "path";
    std::string_view jumpPath = "jump_path";
    std::string_view component = "component";
    std::string_view isFrame = "is_frame";
    std::string_view moduleType = "module_type";
    std::string_view modelId = "model_id";
};

/// The column-name record of sys_auth_rule.
inline constexpr SysAuthRuleColumns kSysAuthRuleColumns{};

/// A menu rule without its time columns, as lists and trees reply it; the columns the rule form sets
/// are inputs.
struct SysAuthRuleInfoRes {
    uint64_t id = 0;          ///< rule id
    uint64_t pid = 0;         ///< parent rule id, 0 at the top
    std::string name;         ///< access key: interface path without leading "/", or a permission name
    std::string title;        ///< display title
    std::string icon;         ///< menu icon name
    std::string condition;    ///< extra condition text ("nocheck" opens the rule to every signed-in user)
    std::string remark;       ///< remark
    uint64_t menuType = 0;    ///< 0 directory, 1 menu page, 2 button
    int64_t weigh = 0;        ///< ordering weight, greater first
    uint64_t status = 0;      ///< 1 enabled
    uint64_t alwaysShow = 0;  ///< 1 shown in the navigation
    std::string path;         ///< front-end route path
    std::string jumpPath;     ///< jump path
    std::string component;    ///< front-end component path
    uint64_t isFrame = 0;     ///< external-link flag
    std::string moduleType;   ///< module tag
    uint64_t modelId = 0;     ///< sys_model_info.model_id chosen for the rule

    static constexpr auto kColumns = std::make_tuple(
        store::column(kSysAuthRuleColumns.id, &SysAuthRuleInfoRes::id),
        store::input(kSysAuthRuleColumns.pid, "parentId", &SysAuthRuleInfoRes::pid, "min:0"),
        store::input(kSysAuthRuleColumns.name, "name", &SysAuthRuleInfoRes::name, "required#请填写规则名称"),
        store::input(kSysAuthRuleColumns.title, "menuName", &SysAuthRuleInfoRes::title,
                     "required|length:1,100#请填写标题|标题长度在:min到:max位"),
        store::input(kSysAuthRuleColumns.icon, "icon", &SysAuthRuleInfoRes::icon),
        store::input(kSysAuthRuleColumns.condition, "condition", &SysAuthRuleInfoRes::condition),
        store::input(kSysAuthRuleColumns.remark, "remark", &SysAuthRuleInfoRes::remark),
        store::input(kSysAuthRuleColumns.menuType, "menuType", &SysAuthRuleInfoRes::menuType,
                     "min:0|max:2#菜单类型最小值为:min|菜单类型最大值为:max"),
        store::input(kSysAuthRuleColumns.weigh, "orderNum", &SysAuthRuleInfoRes::weigh),
        store::input(kSysAuthRuleColumns.status, "status", &SysAuthRuleInfoRes::status),
        store::input(kSysAuthRuleColumns.alwaysShow, "visible", &SysAuthRuleInfoRes::alwaysShow),
        store::input(kSysAuthRuleColumns.path, "path", &SysAuthRuleInfoRes::path),
        store::column(kSysAuthRuleColumns.jumpPath, &SysAuthRuleInfoRes::jumpPath),
        store::input(kSysAuthRuleColumns.component, "component", &SysAuthRuleInfoRes::component,
                     "required-if:menuType,1#组件路径不能为空"),
        store::input(kSysAuthRuleColumns.isFrame, "is_frame", &SysAuthRuleInfoRes::isFrame),
        store::input(kSysAuthRuleColumns.moduleType, "moduleType", &SysAuthRuleInfoRes::moduleType),
        store::input(kSysAuthRuleColumns.modelId, "modelId", &SysAuthRuleInfoRes::modelId));
};

/// One row of sys_auth_rule: the rule as lists carry it plus its time columns.
struct SysAuthRule : SysAuthRuleInfoRes, store::Stamps {
    static constexpr auto kColumns = store::columns(SysAuthRuleInfoRes::kColumns, store::timeColumns());
};

}  // namespace velmo::access
