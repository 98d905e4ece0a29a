#include "settings/routes.hpp"

#include "settings/config_handler.hpp"
#include "settings/dict_data_handler.hpp"
#include "settings/dict_type_handler.hpp"
#include "settings/web_set_handler.hpp"
#include "store/paging.hpp"

namespace velmo::settings {

namespace {

using frame::returns;

Json text() { return frame::textSchema(); }

}  // namespace

void bindDictRoutes(const frame::Group& configGroup, DictTypeHandler& t, DictDataHandler& d) {
    auto type = configGroup.group("/dict/type");
    type.get("/list", t, &DictTypeHandler::list,
             returns(store::Page<SysDictTypeInfoRes>::schema(frame::kTotalPageListLayout)));
    type.post("/add", t, &DictTypeHandler::add, returns(frame::nullSchema()));
    type.get("/one", t, &DictTypeHandler::get, returns(store::schemaOf<SysDictType>()));
    type.put("/edit", t, &DictTypeHandler::edit, returns(frame::nullSchema()));
    type.del("/delete", t, &DictTypeHandler::remove, returns(frame::nullSchema()));
    type.get("/optionSelect", t, &DictTypeHandler::optionSelect,
             returns(frame::nullable(frame::arrayOf(store::schemaOf<SysDictType>()))));

    auto data = configGroup.group("/dict/data");
    // The front end reads dictionaries on nearly every page; a cached one is answered on the network
    // thread (the read changes nothing, so running it again on a worker after a miss is harmless).
    data.networkFirst(frame::Method::Get, "/GetDictData", d, &DictDataHandler::getDictData,
                      returns(DictRes::schema()));
    data.get("/list", d, &DictDataHandler::list, returns(store::Page<SysDictData>::schema(kEntryPageLayout)));
    data.post("/add", d, &DictDataHandler::add, returns(text()));
    data.get("/one", d, &DictDataHandler::get, returns(store::schemaOf<SysDictData>()));
    data.put("/edit", d, &DictDataHandler::edit, returns(text()));
    data.del("/delete", d, &DictDataHandler::remove, returns(text()));
}

void bindConfigRoutes(const frame::Group& configGroup, ConfigHandler& c, WebSetHandler& w) {
    auto config = configGroup.group("/sysConfig");
    config.get("/list", c, &ConfigHandler::list, returns(store::Page<SysConfig>::schema(kConfigPageLayout)));
    config.post("/add", c, &ConfigHandler::add, returns(text()));
    config.get("/one", c, &ConfigHandler::get, returns(frame::nullable(store::schemaOf<SysConfig>())));
    config.put("/edit", c, &ConfigHandler::edit, returns(text()));
    config.del("/delete", c, &ConfigHandler::remove, returns(text()));

    configGroup.get("/sysWebSet", w, &WebSetHandler::get,
                    returns(frame::nullable(store::schemaOf<SysWebSet>())));
    configGroup.post("/sysWebSet/update", w, &WebSetHandler::update, returns(text()));
}

}  // namespace velmo::settings
