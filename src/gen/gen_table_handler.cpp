/*
 * Turns requests of the generator pages into calls on the table and code services and wraps their
 * results as JSON or a fixed success text. Bad input and failures leave as exceptions, so a
 * success text is returned only after the service call has finished.
 */
#include "gen/gen_table_handler.hpp"

#include "frame/api_error.hpp"

namespace velmo::gen {

Json GenTableHandler::tableList(const ToolsGenTableSearchReq& req) const {
    return tables_.selectListByPage(req);
}

Json GenTableHandler::dataList(const ToolsGenTableSearchReq& req) const {
    return tables_.selectDbTableList(req);
}

Json GenTableHandler::importTableSave(const ImportReq& req) const {
    if (req.tables.empty()) throw frame::ApiError("请选择要导入的表格");
    std::vector<std::string> names;
    // Splits at each comma without trimming: "a,b" gives "a" and "b", and a trailing comma adds an
    // empty name.
    for (size_t start = 0;;) {
        const size_t comma = req.tables.find(',', start);
        names.push_back(
            req.tables.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    auto found = tables_.selectDbTableListByNames(names);
    // Names without a matching table are dropped silently; the import is refused only when none
    // matches.
    if (found.empty()) throw frame::ApiError("表信息不存在");
    tables_.importGenTable(found);
    return "导入数据表成功";
}

Json GenTableHandler::remove(const frame::IdsReq& req) const {
    tables_.remove(req.ids);
    return "删除成功";
}

Json GenTableHandler::columnList(const TableIdReq& req) const { return tables_.columnList(req.tableId); }

Json GenTableHandler::relationTable(const frame::Request&) const { return tables_.relationTable(); }

Json GenTableHandler::editSave(const ToolsGenTableEditReq& req) const {
    tables_.saveEdit(req);
    return "设置成功";
}

Json GenTableHandler::preview(const TableIdReq& req) const {
    // Zero is also the default of the field, so a request without tableId is meant to stop here.
    if (req.tableId == 0) throw frame::ApiError("参数错误");
    return code_.genData(req.tableId).toJson();
}

Json GenTableHandler::batchGenCode(const frame::IdsReq& req) const {
    if (req.ids.empty()) throw frame::ApiError("参数错误");
    code_.genCode(req.ids);
    return "生成成功";
}

}  // namespace velmo::gen
