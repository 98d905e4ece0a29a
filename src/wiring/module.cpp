/*
 * Makes a module that has only a bind step; its other step functions stay empty.
 */
#include "wiring/module.hpp"

namespace velmo::wiring {

Module routesIn(std::string_view name, std::string_view group, void (*bind)(const frame::Group& group)) {
    // `group` is captured as a view, so its text must outlive the module.
    return {.name = name,
            .bind = [group, bind](Parts&, const Routes& routes) { bind(routes.system.group(group)); }};
}

}  // namespace velmo::wiring
