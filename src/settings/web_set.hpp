#pragma once
// sys_web_set: site settings.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "store/mapping.hpp"

namespace velmo::settings {

/// The column names of sys_web_set, one member per column in table order.
struct SysWebSetColumns {
    std::string_view webId = "web_id";
    std::string_view webContent = "web_content";
};

/// The column-name record of sys_web_set.
inline constexpr SysWebSetColumns kSysWebSetColumns{};

/// One row of sys_web_set.
struct SysWebSet {
    int64_t webId = 0;       ///< settings row id
    std::string webContent;  ///< the settings as the text of one JSON object

    static constexpr auto kColumns =
        std::make_tuple(store::column(kSysWebSetColumns.webId, &SysWebSet::webId),
                        store::column(kSysWebSetColumns.webContent, &SysWebSet::webContent));
};

}  // namespace velmo::settings
