#include "settings/dict_type_handler.hpp"

#include "frame/api_error.hpp"
#include "frame/record.hpp"
#include "frame/response.hpp"

namespace velmo::settings {

namespace {

struct DictIdReq {
    int64_t dictId = 0;
    static constexpr auto kFields = std::make_tuple(frame::field("dictId", &DictIdReq::dictId));
};

struct DictIdsReq {
    std::vector<int64_t> dictIds;
    static constexpr auto kFields = std::make_tuple(frame::field("dictIds", &DictIdsReq::dictIds));
};

uint64_t signedInUser(const frame::Request& request) {
    return request.context ? request.context->user.id : 0;
}

constexpr const char* kTypeExists = "字典类型已经存在";

}  // namespace

void DictTypeHandler::list(frame::Request& request) const {
    auto req = frame::bindRecord<ListSysDictTypeReq>(request);
    frame::susJson(request, "success", service_.selectList(req).toJson());
}

void DictTypeHandler::add(frame::Request& request) const {
    auto req = frame::bindRecord<SysDictTypeAddReq>(request);
    if (service_.existsDictType(req.type.dictType)) throw frame::ApiError(kTypeExists);
    req.createBy = signedInUser(request);
    service_.add(req);
    frame::susJson(request, "success");
}

void DictTypeHandler::get(frame::Request& request) const {
    auto req = frame::bindRecord<DictIdReq>(request);
    SysDictType type;
    try {
        type = service_.getDictById(req.dictId);
    } catch (const frame::ApiError& e) {
        throw frame::ApiError("字典数据获取失败", e.detail());
    }
    frame::susJson(request, "success", store::toJson(type));
}

void DictTypeHandler::edit(frame::Request& request) const {
    auto req = frame::bindRecord<SysDictTypeEditReq>(request);
    if (service_.existsDictType(req.type.dictType, req.dictId)) throw frame::ApiError(kTypeExists);
    req.updateBy = signedInUser(request);
    service_.edit(req);
    frame::susJson(request, "success");
}

void DictTypeHandler::remove(frame::Request& request) const {
    auto req = frame::bindRecord<DictIdsReq>(request);
    if (req.dictIds.empty()) throw frame::ApiError("参数错误");
    try {
        service_.remove(req.dictIds);
    } catch (const frame::ApiError& e) {
        throw frame::ApiError("删除失败", e.detail());
    }
    frame::susJson(request, "success");
}

void DictTypeHandler::optionSelect(frame::Request& request) const {
    Json list = service_.getAllDictType();
    frame::susJson(request, "success", list.empty() ? Json(nullptr) : std::move(list));
}

}  // namespace velmo::settings
