#pragma once
// sys_user_post: the posts held by a user.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "store/mapping.hpp"

namespace velmo::org {

/// The column names of sys_user_post, one member per column in table order.
struct SysUserPostColumns {
    std::string_view userId = "user_id";
    std::string_view postId = "post_id";
};

/// The column-name record of sys_user_post.
inline constexpr SysUserPostColumns kSysUserPostColumns{};

/// One row of sys_user_post.
struct SysUserPost {
    int64_t userId = 0;  ///< sys_user.id
    int64_t postId = 0;  ///< sys_post.post_id

    static constexpr auto kColumns =
        std::make_tuple(store::column(kSysUserPostColumns.userId, &SysUserPost::userId),
                        store::column(kSysUserPostColumns.postId, &SysUserPost::postId));
};

}  // namespace velmo::org
