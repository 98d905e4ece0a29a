#pragma once
// Handlers of the code generator's pages (toolsGenTable).

#include <string>

#include "frame/handler.hpp"
#include "gen/gen_code_service.hpp"
#include "gen/gen_table_service.hpp"

namespace velmo::gen {

/// The generator pages: import, settings, preview and generation.
class GenTableHandler {
  public:
    /// The "tables" parameter of an import: names separated by ",".
    struct ImportReq {
        std::string tables;
        static constexpr auto kFields = std::make_tuple(frame::field("tables", &ImportReq::tables));
    };
    /// The "tableId" parameter of one imported table.
    struct TableIdReq {
        int64_t tableId = 0;
        static constexpr auto kFields = std::make_tuple(frame::field("tableId", &TableIdReq::tableId));
    };

    /// Serves through the services, which must outlive the handler.
    GenTableHandler(const GenTableService& tables, const GenCodeService& code)
        : tables_(tables), code_(code) {}

    /// GET tableList: imported tables as {"total", "list"}.
    Json tableList(const ToolsGenTableSearchReq& req) const;
    /// GET dataList: database tables not yet imported as {"total", "list"}.
    Json dataList(const ToolsGenTableSearchReq& req) const;
    /// POST importTableSave: "导入数据表成功".
    Json importTableSave(const ImportReq& req) const;
    /// DELETE delete: "删除成功".
    Json remove(const frame::IdsReq& req) const;
    /// GET columnList: {"rows", "info"}.
    Json columnList(const TableIdReq& req) const;
    /// GET relationTable: the imported tables with their columns.
    Json relationTable(const frame::Request& call) const;
    /// PUT editSave: "设置成功".
    Json editSave(const ToolsGenTableEditReq& req) const;
    /// GET preview: the nine rendered texts.
    Json preview(const TableIdReq& req) const;
    /// PUT batchGenCode: "生成成功".
    Json batchGenCode(const frame::IdsReq& req) const;

  private:
    const GenTableService& tables_;
    const GenCodeService& code_;
};

}  // namespace velmo::gen
