/*
 * Passes bound request records to the dictionary-type service and shapes its results as reply
 * data. Add and edit first stamp the signed-in user's id into their own copy of the record. Get
 * and remove replace the service's error text with one of their own and pass the original along as
 * detail.
 */
#include "settings/dict_type_handler.hpp"

#include "frame/api_error.hpp"

namespace velmo::settings {

Json DictTypeHandler::list(const ListSysDictTypeReq& req) const {
    return service_.selectList(req).toJson(frame::kTotalPageListLayout);
}

Json DictTypeHandler::add(SysDictTypeAddReq req, const frame::Request& call) const {
    req.createBy = frame::signedInUser(call).id;
    service_.add(req);
    return nullptr;
}

Json DictTypeHandler::get(const DictIdReq& req) const {
    try {
        return store::toJson(service_.getDictById(req.dictId));
    } catch (const frame::ApiError& e) {
        // The page shows one text for every failure; the service's own message goes to the log.
        throw frame::ApiError("字典数据获取失败", e.what());
    }
}

Json DictTypeHandler::edit(SysDictTypeEditReq req, const frame::Request& call) const {
    req.updateBy = frame::signedInUser(call).id;
    service_.edit(req);
    return nullptr;
}

Json DictTypeHandler::remove(const DictIdsReq& req) const {
    // Thrown outside the try block, so the catch below does not replace this text.
    if (req.dictIds.empty()) throw frame::ApiError("参数错误");
    try {
        service_.remove(req.dictIds);
    } catch (const frame::ApiError& e) {
        throw frame::ApiError("删除失败", e.what());
    }
    return nullptr;
}

Json DictTypeHandler::optionSelect(const frame::Request&) const {
    Json list = service_.getAllDictType();
    // Without std::move the conditional expression would copy the list, since a local is not moved
    // implicitly there.
    return list.empty() ? Json(nullptr) : std::move(list);
}

}  // namespace velmo::settings
