#include "settings/routes.hpp"

#include "settings/dict_data_handler.hpp"
#include "settings/dict_type_handler.hpp"

namespace velmo::settings {

void bindDictRoutes(const frame::Group& configGroup, DictTypeHandler& t, DictDataHandler& d) {
    auto type = configGroup.group("/dict/type");
    type.get("/list", t, &DictTypeHandler::list);
    type.post("/add", t, &DictTypeHandler::add);
    type.get("/one", t, &DictTypeHandler::get);
    type.put("/edit", t, &DictTypeHandler::edit);
    type.del("/delete", t, &DictTypeHandler::remove);
    type.get("/optionSelect", t, &DictTypeHandler::optionSelect);

    auto data = configGroup.group("/dict/data");
    data.get("/GetDictData", d, &DictDataHandler::getDictData);
    data.get("/list", d, &DictDataHandler::list);
    data.post("/add", d, &DictDataHandler::add);
    data.get("/one", d, &DictDataHandler::get);
    data.put("/edit", d, &DictDataHandler::edit);
    data.del("/delete", d, &DictDataHandler::remove);
}

}  // namespace velmo::settings
