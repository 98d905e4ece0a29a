#include "settings/routes.hpp"

#include "settings/dict_data_handler.hpp"
#include "settings/dict_type_handler.hpp"

namespace velmo::settings {

void bindDictRoutes(const frame::Group& configGroup, DictTypeHandler& t, DictDataHandler& d) {
    auto type = configGroup.group("/dict/type");
    type.get("/list", [&t](frame::Request& r) { t.list(r); });
    type.post("/add", [&t](frame::Request& r) { t.add(r); });
    type.get("/one", [&t](frame::Request& r) { t.get(r); });
    type.put("/edit", [&t](frame::Request& r) { t.edit(r); });
    type.del("/delete", [&t](frame::Request& r) { t.remove(r); });
    type.get("/optionSelect", [&t](frame::Request& r) { t.optionSelect(r); });

    auto data = configGroup.group("/dict/data");
    data.get("/GetDictData", [&d](frame::Request& r) { d.getDictData(r); });
    data.get("/list", [&d](frame::Request& r) { d.list(r); });
    data.post("/add", [&d](frame::Request& r) { d.add(r); });
    data.get("/one", [&d](frame::Request& r) { d.get(r); });
    data.put("/edit", [&d](frame::Request& r) { d.edit(r); });
    data.del("/delete", [&d](frame::Request& r) { d.remove(r); });
}

}  // namespace velmo::settings
