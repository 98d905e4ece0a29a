#pragma once
// Routes of the code generator and of the sample module.

#include "frame/router.hpp"

namespace velmo::gen {

class GenTableHandler;

/// <tools>/gen/{tableList,dataList,importTableSave,delete,columnList,relationTable,editSave,preview,
/// batchGenCode}.
void bindGenRoutes(const frame::Group& toolsGroup, GenTableHandler& handler);
/// <demo>/{list,get,add,edit,delete}.
void bindDemoGenClassRoutes(const frame::Group& demoGroup);

}  // namespace velmo::gen
