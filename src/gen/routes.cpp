#include "gen/routes.hpp"

#include "gen/demo_gen_class.hpp"
#include "gen/gen_table_handler.hpp"

namespace velmo::gen {

void bindGenRoutes(const frame::Group& toolsGroup, GenTableHandler& h) {
    auto gen = toolsGroup.group("/gen");
    gen.get("/tableList", h, &GenTableHandler::tableList);
    gen.get("/dataList", h, &GenTableHandler::dataList);
    gen.post("/importTableSave", h, &GenTableHandler::importTableSave);
    gen.del("/delete", h, &GenTableHandler::remove);
    gen.get("/columnList", h, &GenTableHandler::columnList);
    gen.get("/relationTable", h, &GenTableHandler::relationTable);
    gen.put("/editSave", h, &GenTableHandler::editSave);
    gen.get("/preview", h, &GenTableHandler::preview);
    gen.put("/batchGenCode", h, &GenTableHandler::batchGenCode);
}

void bindDemoGenClassRoutes(const frame::Group& demoGroup) {
    const auto& h = DemoGenClasses::handler();
    demoGroup.get("/list", h, &DemoGenClasses::Handler::list);
    demoGroup.get("/get", h, &DemoGenClasses::Handler::get);
    demoGroup.post("/add", h, &DemoGenClasses::Handler::add);
    demoGroup.put("/edit", h, &DemoGenClasses::Handler::edit);
    demoGroup.del("/delete", h, &DemoGenClasses::Handler::remove);
}

}  // namespace velmo::gen
