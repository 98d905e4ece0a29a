/*
 * Ties each path and HTTP verb to a handler method and to the schema of its reply. The generator's
 * routes use the handler passed in by the module's bind step, while the sample module's routes
 * take theirs from DemoGenClasses.
 */
#include "gen/routes.hpp"

#include "gen/demo_gen_class.hpp"
#include "gen/gen_table_handler.hpp"
#include "store/paging.hpp"

namespace velmo::gen {

namespace {

using frame::returns;

// Shared reply schema of the routes that change something, which answer with a text.
Json text() { return frame::textSchema(); }

}  // namespace

void bindGenRoutes(const frame::Group& toolsGroup, GenTableHandler& h) {
    auto gen = toolsGroup.group("/gen");
    // Both lists reply with "total" and "list", so they share one schema.
    gen.get("/tableList", h, &GenTableHandler::tableList, returns(GenTableService::tableListSchema()));
    gen.get("/dataList", h, &GenTableHandler::dataList, returns(GenTableService::tableListSchema()));
    gen.post("/importTableSave", h, &GenTableHandler::importTableSave, returns(text()));
    gen.del("/delete", h, &GenTableHandler::remove, returns(text()));
    gen.get("/columnList", h, &GenTableHandler::columnList, returns(GenTableService::columnListSchema()));
    gen.get("/relationTable", h, &GenTableHandler::relationTable,
            returns(GenTableService::relationTableSchema()));
    gen.put("/editSave", h, &GenTableHandler::editSave, returns(text()));
    // The preview replies with a map of texts rather than a single one.
    gen.get("/preview", h, &GenTableHandler::preview, returns(frame::mapOf(frame::textSchema())));
    gen.put("/batchGenCode", h, &GenTableHandler::batchGenCode, returns(text()));
}

void bindDemoGenClassRoutes(const frame::Group& demoGroup) {
    const auto& h = DemoGenClasses::handler();
    // The page schema is built from the table's layout, whereas /get describes a single record.
    demoGroup.get("/list", h, &DemoGenClasses::Handler::list,
                  returns(store::Page<DemoGenClass>::schema(DemoGenClassTable::kLayout)));
    demoGroup.get("/get", h, &DemoGenClasses::Handler::get, returns(store::schemaOf<DemoGenClass>()));
    demoGroup.post("/add", h, &DemoGenClasses::Handler::add, returns(text()));
    demoGroup.put("/edit", h, &DemoGenClasses::Handler::edit, returns(text()));
    demoGroup.del("/delete", h, &DemoGenClasses::Handler::remove, returns(text()));
}

}  // namespace velmo::gen
