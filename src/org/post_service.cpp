/*
 * Lists, reads and changes posts through the shared access object, keeping no state between calls.
 * Each failure text is given where the database work is wrapped, and add and edit share one column
 * mapping.
 */
#include "org/post_service.hpp"

#include "org/post_dao.hpp"
#include "store/service_error.hpp"
#include "store/value.hpp"

namespace velmo::org {

namespace {

// Holds only what a client may set; add and edit each append their own user column.
store::Data postData(const PostInput& in) {
    const auto& c = kSysPostColumns;
    return store::Data{{c.postCode, in.postCode},
                       {c.postName, in.postName},
                       {c.postSort, in.postSort},
                       {c.status, in.status},
                       {c.remark, in.remark}};
}

}  // namespace

store::Page<SysPost> PostService::list(const SysPostSearchParams& params) const {
    const auto& c = kSysPostColumns;
    store::Query q = sysPostDao().query();
    if (!params.postCode.empty()) q = q.whereLike(c.postCode, store::likeContains(params.postCode));
    if (!params.postName.empty()) q = q.whereLike(c.postName, store::likeContains(params.postName));
    if (!params.status.empty()) q = q.whereEq(c.status, params.status);
    // The post id breaks ties, so pages stay consistent: posts 7 and 4 with the same postSort come
    // as 4, 7 on every read.
    return store::readPage<SysPost>(q.orderAsc(c.postSort).orderAsc(c.postId), params.page);
}

std::optional<SysPost> PostService::getOneById(int64_t id) const {
    return store::orFail(store::kReadFailed, [&] { return sysPostDao().findOne(id); });
}

void PostService::add(const SysPostAddParams& params) const {
    store::orFail("添加失败", [&] {
        sysPostDao().query().insert(postData(params.post).set(kSysPostColumns.createdBy, params.createdBy));
    });
}

void PostService::edit(const SysPostEditParams& params) const {
    store::orFail("修改失败", [&] {
        sysPostDao()
            .byKey(params.postId)
            .update(postData(params.post).set(kSysPostColumns.updatedBy, params.updatedBy));
    });
}

void PostService::remove(const std::vector<int64_t>& ids) const {
    // PostHandler::remove refuses an empty list before calling this; another caller has to decide
    // that case itself.
    store::orFail("删除失败", [&] { sysPostDao().query().whereIn(kSysPostColumns.postId, ids).remove(); });
}

}  // namespace velmo::org
