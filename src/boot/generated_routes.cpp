#include "boot/generated_routes.hpp"

namespace velmo::boot {

namespace {

// A function's own static: the route files register from initialisers of other translation units,
// which may run before any of this file's.
std::vector<std::pair<std::string, GeneratedBinder>>& binders() {
    static std::vector<std::pair<std::string, GeneratedBinder>> list;
    return list;
}

}  // namespace

bool registerGeneratedRoutes(std::string name, GeneratedBinder bind) {
    binders().emplace_back(std::move(name), std::move(bind));
    return true;
}

const std::vector<std::pair<std::string, GeneratedBinder>>& generatedRoutes() { return binders(); }

}  // namespace velmo::boot
