#pragma once
// Handlers of the post pages (sysPost).

#include <cstdint>
#include <tuple>

#include "frame/handler.hpp"
#include "org/post_service.hpp"

namespace velmo::org {

/// The post list reply: {"total": n, "list": [...] or null, "page": p}.
inline constexpr frame::PageLayout kPostPageLayout{{"total", "list", "page"}, true};

/// The post pages: each binds its record, calls the post service and returns the reply data.
class PostHandler {
  public:
    /// The "id" parameter of one post.
    struct PostIdReq {
        int64_t id = 0;
        static constexpr auto kFields = std::make_tuple(frame::field("id", &PostIdReq::id));
    };

    /// Serves through `service`, which must outlive the handler.
    explicit PostHandler(PostService& service) : service_(service) {}

    /// GET postList: one page of posts as {"total", "list", "page"}.
    Json list(const SysPostSearchParams& req) const;
    /// GET postGet: the post of `id`, null when none; "id必须" without an id.
    Json get(const PostIdReq& req) const;
    /// POST postAdd: a new post, created by the signed-in user; data "添加成功".
    Json add(SysPostAddParams req, const frame::Request& call) const;
    /// PUT postEdit: the post of `postId`, edited by the signed-in user; data "修改成功".
    Json edit(SysPostEditParams req, const frame::Request& call) const;
    /// DELETE postDelete: the posts of `ids`; "删除失败" without ids or on failure; data "删除信息成功".
    Json remove(const frame::IdsReq& req) const;

  private:
    PostService& service_;
};

}  // namespace velmo::org
