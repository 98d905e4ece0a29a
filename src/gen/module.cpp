/*
 * Supplies the wiring layer with two steps for the generator: build makes the table and code
 * services, and bind fetches both to make the handler behind the routes, so build must run first.
 */
#include "gen/module.hpp"

#include "cache/cache.hpp"
#include "gen/gen_code_service.hpp"
#include "gen/gen_settings.hpp"
#include "gen/gen_table_handler.hpp"
#include "gen/gen_table_service.hpp"
#include "gen/routes.hpp"

namespace velmo::gen {

namespace {

void build(wiring::Parts& parts) {
    // One settings value, read once, configures both services alike.
    const auto settings = GenSettings::fromConfig(parts.config());
    parts.make<GenTableService>(settings);
    parts.make<GenCodeService>(settings, parts.get<cache::TaggedCache>());
}

void bind(wiring::Parts& parts, const wiring::Routes& routes) {
    bindGenRoutes(routes.system.group("/tools"),
                  parts.make<GenTableHandler>(parts.get<GenTableService>(), parts.get<GenCodeService>()));
}

}  // namespace

wiring::Module module() { return {.name = "gen", .build = build, .bind = bind}; }

}  // namespace velmo::gen
