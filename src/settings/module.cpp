/*
 * Wires the settings area in two steps: build creates the services on the shared cache, then bind
 * creates the handlers over them and attaches their routes. The order matters because bind fetches
 * the services that build made, and the handlers keep references to them.
 */
#include "settings/module.hpp"

#include "cache/cache.hpp"
#include "settings/config_handler.hpp"
#include "settings/config_service.hpp"
#include "settings/dict_data_handler.hpp"
#include "settings/dict_data_service.hpp"
#include "settings/dict_type_handler.hpp"
#include "settings/dict_type_service.hpp"
#include "settings/routes.hpp"
#include "settings/web_set_handler.hpp"
#include "settings/web_set_service.hpp"

namespace velmo::settings {

namespace {

void build(wiring::Parts& parts) {
    auto& cache = parts.get<cache::TaggedCache>();
    parts.make<DictDataService>(cache);
    parts.make<DictTypeService>(cache);
    parts.make<ConfigService>(cache);
    parts.make<WebSetService>(cache);
}

void bind(wiring::Parts& parts, const wiring::Routes& routes) {
    auto& types = parts.make<DictTypeHandler>(parts.get<DictTypeService>());
    auto& data = parts.make<DictDataHandler>(parts.get<DictDataService>());
    auto& configs = parts.make<ConfigHandler>(parts.get<ConfigService>());
    auto& webSet = parts.make<WebSetHandler>(parts.get<WebSetService>());
    // Both route sets hang below this one group, so their paths must not collide.
    auto config = routes.system.group("/config");
    bindDictRoutes(config, types, data);
    bindConfigRoutes(config, configs, webSet);
}

}  // namespace

// The two functions are only handed over here; nothing is created until the caller runs them.
wiring::Module module() { return {.name = "settings", .build = build, .bind = bind}; }

}  // namespace velmo::settings
