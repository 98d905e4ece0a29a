#include "settings/routes.hpp"

#include "settings/config_handler.hpp"
#include "settings/dict_data_handler.hpp"
#include "settings/dict_type_handler.hpp"
#include "settings/web_set_handler.hpp"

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
    // The front end reads dictionaries on nearly every page; a cached one is answered on the network
    // thread (the read changes nothing, so running it again on a worker after a miss is harmless).
    data.networkFirst(frame::Method::Get, "/GetDictData", d, &DictDataHandler::getDictData);
    data.get("/list", d, &DictDataHandler::list);
    data.post("/add", d, &DictDataHandler::add);
    data.get("/one", d, &DictDataHandler::get);
    data.put("/edit", d, &DictDataHandler::edit);
    data.del("/delete", d, &DictDataHandler::remove);
}

void bindConfigRoutes(const frame::Group& configGroup, ConfigHandler& c, WebSetHandler& w) {
    auto config = configGroup.group("/sysConfig");
    config.get("/list", c, &ConfigHandler::list);
    config.post("/add", c, &ConfigHandler::add);
    config.get("/one", c, &ConfigHandler::get);
    config.put("/edit", c, &ConfigHandler::edit);
    config.del("/delete", c, &ConfigHandler::remove);

    configGroup.get("/sysWebSet", w, &WebSetHandler::get);
    configGroup.post("/sysWebSet/update", w, &WebSetHandler::update);
}

}  // namespace velmo::settings
