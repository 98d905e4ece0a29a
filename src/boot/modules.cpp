#include "boot/modules.hpp"

#include "gen/routes.hpp"
#include "org/routes.hpp"

namespace velmo::boot {

namespace {

const RouteModule kModules[] = {
    {"/auth", org::bindPostRoutes},
    {"/demoGenClass", gen::bindDemoGenClassRoutes},
};

}  // namespace

std::span<const RouteModule> routeModules() { return kModules; }

}  // namespace velmo::boot
