#pragma once
// The modules that bind their own routes. Adding a plain table is its module's folder (its declaration
// and its routes), db/schema.sql and one line in modules.cpp.

#include <span>
#include <string_view>

#include "frame/router.hpp"

namespace velmo::boot {

/// A module whose routes need nothing of the application but their group.
struct RouteModule {
    std::string_view group;                   ///< below the signed-in /system group, e.g. "/auth"
    void (*bind)(const frame::Group& group);  ///< binds the module's routes in that group
};

/// Every such module, in the order their routes are bound.
std::span<const RouteModule> routeModules();

}  // namespace velmo::boot
