#pragma once
// Posts (job positions): the paged, filtered list, one post, add, edit and delete. Posts are not cached.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "frame/record.hpp"
#include "org/post.hpp"
#include "store/paging.hpp"

namespace velmo::org {

/// Filters of the post list; each applies only when not empty. Of the paging fields only pageNum and
/// pageSize are used.
struct SysPostSearchParams {
    std::string postCode;  ///< part of the code
    std::string postName;  ///< part of the name
    std::string status;    ///< exact status text
    frame::PageReq page;

    static constexpr auto kFields = std::make_tuple(frame::field("postCode", &SysPostSearchParams::postCode),
                                                    frame::field("postName", &SysPostSearchParams::postName),
                                                    frame::field("status", &SysPostSearchParams::status),
                                                    frame::embed(&SysPostSearchParams::page));
};

/// The columns of a post that a client sets, with their rules; shared by add and edit.
struct PostInput {
    std::string postCode;
    std::string postName;
    int64_t postSort = 0;
    std::string status;
    std::string remark;

    static constexpr auto kFields =
        std::make_tuple(frame::field("postCode", &PostInput::postCode, "required#岗位编码不能为空"),
                        frame::field("postName", &PostInput::postName, "required#岗位名称不能为空"),
                        frame::field("postSort", &PostInput::postSort, "required#岗位排序不能为空"),
                        frame::field("status", &PostInput::status, "required#状态不能为空"),
                        frame::field("remark", &PostInput::remark));
};

/// A new post.
struct SysPostAddParams {
    PostInput post;
    uint64_t createdBy = 0;  ///< the signed-in user, never a parameter

    static constexpr auto kFields = std::make_tuple(frame::embed(&SysPostAddParams::post));
};

/// The new state of an existing post.
struct SysPostEditParams {
    int64_t postId = 0;
    PostInput post;
    uint64_t updatedBy = 0;  ///< the signed-in user, never a parameter

    static constexpr auto kFields =
        std::make_tuple(frame::field("postId", &SysPostEditParams::postId, "required#id必须"),
                        frame::embed(&SysPostEditParams::post));
};

/// The post service (sysPost).
class PostService {
  public:
    /// One page of the matching posts ordered by post_sort, then post_id; ApiError "获取总行数失败" /
    /// "获取数据失败".
    store::Page<SysPost> list(const SysPostSearchParams& params) const;
    /// The live post with this id, nullopt when none; ApiError "获取数据失败".
    std::optional<SysPost> getOneById(int64_t id) const;
    /// Inserts the post; ApiError "添加失败".
    void add(const SysPostAddParams& params) const;
    /// Updates the post of `postId` (an id of no post changes nothing); ApiError "修改失败".
    void edit(const SysPostEditParams& params) const;
    /// Soft-deletes the posts of `ids` in one statement; ids of no post change nothing. ApiError "删除失败".
    void remove(const std::vector<int64_t>& ids) const;
};

}  // namespace velmo::org
