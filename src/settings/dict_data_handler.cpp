#include "settings/dict_data_handler.hpp"

#include "frame/api_error.hpp"
#include "frame/record.hpp"
#include "frame/response.hpp"

namespace velmo::settings {

namespace {

struct DictCodeReq {
    int64_t dictCode = 0;
    static constexpr auto kFields = std::make_tuple(frame::field("dictCode", &DictCodeReq::dictCode));
};

uint64_t signedInUser(const frame::Request& request) {
    return request.context ? request.context->user.id : 0;
}

}  // namespace

void DictDataHandler::getDictData(frame::Request& request) const {
    auto req = frame::bindRecord<GetDictReq>(request);
    frame::susJson(request, "success", service_.dictJson(req));
}

void DictDataHandler::list(frame::Request& request) const {
    auto req = frame::bindRecord<SelectDictPageReq>(request);
    auto page = service_.dictDataList(req);
    Json out = Json::object();
    out["currentPage"] = page.currentPage;
    out["total"] = page.total;
    out["list"] = page.rows.empty() ? Json(nullptr) : store::toJson(page.rows);
    frame::susJson(request, "success", std::move(out));
}

void DictDataHandler::add(frame::Request& request) const {
    auto req = frame::bindRecord<DictDataAddReq>(request);
    req.createBy = signedInUser(request);
    try {
        service_.addSave(req);
    } catch (const frame::ApiError& e) {
        throw frame::ApiError("字典数据添加失败", e.detail());
    }
    frame::susJson(request, "success", "添加字典数据成功");
}

void DictDataHandler::get(frame::Request& request) const {
    auto req = frame::bindRecord<DictCodeReq>(request);
    frame::susJson(request, "success", store::toJson(service_.getDictDataById(req.dictCode)));
}

void DictDataHandler::edit(frame::Request& request) const {
    auto req = frame::bindRecord<EditDictDataReq>(request);
    req.updateBy = signedInUser(request);
    service_.editSaveData(req);
    frame::susJson(request, "success", "修改字典数据成功");
}

void DictDataHandler::remove(frame::Request& request) const {
    auto ids = frame::bindRecord<frame::IdsReq>(request).ids;
    if (ids.empty()) throw frame::ApiError("删除失败");
    service_.deleteDictDataByIds(ids);
    frame::susJson(request, "success", "删除成功");
}

}  // namespace velmo::settings
