/*
 * Connects the category requests to the service: each method passes on the request's context and
 * the bound fields and turns the outcome into the reply's data. Nothing is caught here, so an
 * ApiError from the service travels on to the caller.
 */
#include "gen/demo_gen_class_handler.hpp"

namespace velmo::gen {

namespace {

// Gives a request without a context one shared default context; it is static because a reference
// is returned.
const frame::Context& contextOf(const frame::Request& call) {
    static const frame::Context kNone;
    return call.context ? *call.context : kNone;
}

}  // namespace

Json DemoGenClassHandler::list(const DemoGenClassSearchReq& req, const frame::Request& call) const {
    return service_.getList(contextOf(call), req).toJson(kDemoPageLayout);
}

Json DemoGenClassHandler::get(const IdReq& req, const frame::Request& call) const {
    return store::toJson(service_.getInfoById(contextOf(call), req.id));
}

Json DemoGenClassHandler::add(const DemoGenClassAddReq& req, const frame::Request& call) const {
    service_.add(contextOf(call), req);
    return "添加成功";
}

Json DemoGenClassHandler::edit(const DemoGenClassEditReq& req, const frame::Request& call) const {
    service_.edit(contextOf(call), req);
    return "修改成功";
}

Json DemoGenClassHandler::remove(const frame::IdsReq& req, const frame::Request& call) const {
    service_.deleteByIds(contextOf(call), req.ids);
    return "删除成功";
}

}  // namespace velmo::gen
