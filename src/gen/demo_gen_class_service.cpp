/*
 * Reads and changes the sample categories through the shared access object, opening a new query
 * for each operation. Checks on the arguments come first and throw ApiError before any database
 * work, while store::orFail gives a failed database call the message of its operation. The
 * client's sort text goes through listOrder, which falls back to the id when the text is not a
 * known column with an optional direction.
 */
#include "gen/demo_gen_class_service.hpp"

#include <sstream>

#include "frame/api_error.hpp"
#include "gen/demo_gen_class_dao.hpp"
#include "store/service_error.hpp"

namespace velmo::gen {

namespace {

/// The ORDER BY of the client's "column [asc|desc]" when the column is one of the table's; else by id.
std::string listOrder(const std::string& orderBy) {
    static const std::vector<std::string> kAllowed = {std::string(kDemoGenClassColumns.id),
                                                      std::string(kDemoGenClassColumns.className)};
    std::istringstream words(orderBy);
    std::string column, direction, rest;
    words >> column >> direction >> rest;
    // A third word means the text is not "column [asc|desc]": "class_name desc, id" fills rest and
    // is ordered by id.
    if (!column.empty() && rest.empty()) {
        if (auto order = store::clientOrder(column, direction.empty() ? "asc" : direction, kAllowed))
            return *order;
    }
    return store::quoteIdent(kDemoGenClassColumns.id) + " ASC";
}

}  // namespace

store::Page<DemoGenClass> DemoGenClassService::getList(const frame::Context& ctx,
                                                       const DemoGenClassSearchReq& req) const {
    store::Query q = demoGenClassDao().ctx(ctx);
    // An empty name adds no filter, so the page is taken from all categories.
    if (!req.className.empty())
        q = q.whereLike(kDemoGenClassColumns.className, store::likeContains(req.className));
    return store::readPage<DemoGenClass>(q.order(listOrder(req.page.orderBy)), req.page);
}

DemoGenClass DemoGenClassService::getInfoById(const frame::Context& ctx, uint64_t id) const {
    if (id == 0) throw frame::ApiError("参数错误");
    const auto& dao = demoGenClassDao();
    // A failed read and a missing row end in the same message by different ways: the first throws
    // from orFail, the second comes back as an empty result and is tested below.
    auto row = store::orFail("获取信息失败",
                             [&] { return dao.findOne(dao.ctx(ctx).whereEq(kDemoGenClassColumns.id, id)); });
    if (!row) throw frame::ApiError("获取信息失败");
    return *row;
}

void DemoGenClassService::add(const frame::Context& ctx, const DemoGenClassAddReq& req) const {
    store::orFail("添加失败", [&] {
        demoGenClassDao().ctx(ctx).insert(store::Data{{kDemoGenClassColumns.className, req.className}});
    });
}

void DemoGenClassService::edit(const frame::Context& ctx, const DemoGenClassEditReq& req) const {
    store::orFail("修改失败", [&] {
        demoGenClassDao()
            .ctx(ctx)
            .whereEq(kDemoGenClassColumns.id, req.id)
            .update(store::Data{{kDemoGenClassColumns.className, req.className}});
    });
}

void DemoGenClassService::deleteByIds(const frame::Context& ctx, const std::vector<int64_t>& ids) const {
    // An empty list is an input error and does not reach whereIn.
    if (ids.empty()) throw frame::ApiError("参数错误");
    store::orFail("删除失败",
                  [&] { demoGenClassDao().ctx(ctx).whereIn(kDemoGenClassColumns.id, ids).remove(); });
}

}  // namespace velmo::gen
