#include "settings/dict_data_handler.hpp"

#include "frame/api_error.hpp"

namespace velmo::settings {

namespace {}  // namespace

frame::JsonText DictDataHandler::getDictData(const GetDictReq& req) const { return service_.dictText(req); }

Json DictDataHandler::list(const SelectDictPageReq& req) const {
    return service_.dictDataList(req).toJson(kEntryPageLayout);
}

Json DictDataHandler::add(DictDataAddReq req, const frame::Request& call) const {
    req.createBy = frame::signedInUser(call).id;
    try {
        service_.addSave(req);
    } catch (const frame::ApiError&) {
        // The page shows its own text; the service has logged the cause.
        throw frame::ApiError("字典数据添加失败");
    }
    return "添加字典数据成功";
}

Json DictDataHandler::get(const DictCodeReq& req) const {
    return store::toJson(service_.getDictDataById(req.dictCode));
}

Json DictDataHandler::edit(EditDictDataReq req, const frame::Request& call) const {
    req.updateBy = frame::signedInUser(call).id;
    service_.editSaveData(req);
    return "修改字典数据成功";
}

Json DictDataHandler::remove(const frame::IdsReq& req) const {
    // An empty id list is refused here, before the service would build an IN condition from no
    // values.
    if (req.ids.empty()) throw frame::ApiError("删除失败");
    service_.deleteDictDataByIds(req.ids);
    return "删除成功";
}

}  // namespace velmo::settings
