/*
 * Maps the paths of the settings pages to handler methods and gives each route the schema of its
 * reply. Nested groups build up the path, so "/dict/type" and "/list" under a group at "/config"
 * give "/config/dict/type/list". A schema is stated apart from its handler, so a change to a
 * reply's form needs the matching change here.
 */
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

// The list, add, one, edit and delete routes point at methods of the plain table's handler, which
// DictTypeHandler and DictDataHandler inherit; only optionSelect and GetDictData are their own.
void bindDictRoutes(const frame::Group& configGroup, DictTypeHandler& t, DictDataHandler& d) {
    auto type = configGroup.group("/dict/type");
    type.get("/list", t, &DictTypes::Handler::list, returns(DictTypes::pageSchema()));
    type.post("/add", t, &DictTypes::Handler::add, returns(DictTypes::doneSchema()));
    type.get("/one", t, &DictTypes::Handler::get, returns(DictTypes::rowSchema()));
    type.put("/edit", t, &DictTypes::Handler::edit, returns(DictTypes::doneSchema()));
    type.del("/delete", t, &DictTypes::Handler::remove, returns(DictTypes::doneSchema()));
    // Nullable because the handler answers null instead of an empty array. The items are full
    // SysDictType rows, not the short form that the list uses.
    type.get("/optionSelect", t, &DictTypeHandler::optionSelect,
             returns(frame::nullable(frame::arrayOf(store::schemaOf<SysDictType>()))));

    auto data = configGroup.group("/dict/data");
    // The front end reads dictionaries on nearly every page; a cached one is answered on the network
    // thread (the read changes nothing, so running it again on a worker after a miss is harmless).
    data.networkFirst(frame::Method::Get, "/GetDictData", d, &DictDataHandler::getDictData,
                      returns(DictRes::schema()));
    data.get("/list", d, &DictEntries::Handler::list, returns(DictEntries::pageSchema()));
    data.post("/add", d, &DictEntries::Handler::add, returns(DictEntries::doneSchema()));
    data.get("/one", d, &DictEntries::Handler::get, returns(DictEntries::rowSchema()));
    data.put("/edit", d, &DictEntries::Handler::edit, returns(DictEntries::doneSchema()));
    data.del("/delete", d, &DictEntries::Handler::remove, returns(DictEntries::doneSchema()));
}

void bindConfigRoutes(const frame::Group& configGroup, ConfigHandler& c, WebSetHandler& w) {
    auto config = configGroup.group("/sysConfig");
    config.get("/list", c, &Configs::Handler::list, returns(Configs::pageSchema()));
    config.post("/add", c, &Configs::Handler::add, returns(Configs::doneSchema()));
    config.get("/one", c, &Configs::Handler::get, returns(Configs::rowSchema()));
    config.put("/edit", c, &Configs::Handler::edit, returns(Configs::doneSchema()));
    config.del("/delete", c, &Configs::Handler::remove, returns(Configs::doneSchema()));

    // The site settings sit directly under the config group, beside "/sysConfig" rather than below
    // it. The read is nullable because an empty table answers null.
    configGroup.get("/sysWebSet", w, &WebSetHandler::get,
                    returns(frame::nullable(store::schemaOf<SysWebSet>())));
    // The update answers a plain message text, not the changed row.
    configGroup.post("/sysWebSet/update", w, &WebSetHandler::update, returns(text()));
}

}  // namespace velmo::settings
