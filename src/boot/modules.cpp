#include "boot/modules.hpp"

#include <vector>

#include "access/module.hpp"
#include "audit/module.hpp"
#include "auth/module.hpp"
#include "boot/shared_parts.hpp"
#include "gen/module.hpp"
#include "gen/routes.hpp"
#include "jobs/module.hpp"
#include "monitor/module.hpp"
#include "org/module.hpp"
#include "org/routes.hpp"
#include "settings/module.hpp"
#include "upload/module.hpp"

namespace velmo::boot {

std::span<const wiring::Module> modules() {
    static const std::vector<wiring::Module> list{
        sharedParts(),
        settings::module(),
        upload::module(),
        access::module(),
        org::module(),
        audit::module(),
        auth::module(),
        jobs::module(),
        monitor::module(),
        gen::module(),
        wiring::routesIn("posts", "/auth", org::bindPostRoutes),
        wiring::routesIn("demoGenClass", "/demoGenClass", gen::bindDemoGenClassRoutes),
    };
    return list;
}

}  // namespace velmo::boot
