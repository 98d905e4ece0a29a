#pragma once
// casbin_rule: the policy and grouping lines of the access-control store, one line a row.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "store/mapping.hpp"

namespace velmo::access {

/// The column names of casbin_rule, one member per column in table order.
struct CasbinRuleColumns {
    std::string_view ptype = "ptype";
    std::string_view v0 = "v0";
    std::string_view v1 = "v1";
    std::string_view v2 = "v2";
    std::string_view v3 = "v3";
    std::string_view v4 = "v4";
    std::string_view v5 = "v5";
};

/// The column-name record of casbin_rule.
inline constexpr CasbinRuleColumns kCasbinRuleColumns{};

/// One row of casbin_rule.
struct CasbinRule {
    std::string ptype;  ///< "p" policy line, "g" grouping line
    std::string v0;     ///< first field
    std::string v1;     ///< second field
    std::string v2;     ///< third field
    std::string v3;     ///< fourth field
    std::string v4;     ///< fifth field
    std::string v5;     ///< sixth field

    static constexpr auto kColumns =
        std::make_tuple(store::column(kCasbinRuleColumns.ptype, &CasbinRule::ptype),
                        store::column(kCasbinRuleColumns.v0, &CasbinRule::v0),
                        store::column(kCasbinRuleColumns.v1, &CasbinRule::v1),
                        store::column(kCasbinRuleColumns.v2, &CasbinRule::v2),
                        store::column(kCasbinRuleColumns.v3, &CasbinRule::v3),
                        store::column(kCasbinRuleColumns.v4, &CasbinRule::v4),
                        store::column(kCasbinRuleColumns.v5, &CasbinRule::v5));
};

}  // namespace velmo::access
