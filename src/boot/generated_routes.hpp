#pragma once
// The routes of the modules the code generator made. A generated module's route file registers its
// binder when the build links it (CMake links every route file of a package that a registration file
// names, see the README); the application binds them all below /system at start, after its own.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frame/router.hpp"

namespace velmo::boot {

/// Binds one generated table's routes into the /system group (token check, context, access check).
using GeneratedBinder = std::function<void(const frame::Group& system)>;

/// Adds a binder under `name` ("module/table"); returns true, so that a route file can call it in the
/// initialiser of a variable. Called before main() runs.
bool registerGeneratedRoutes(std::string name, GeneratedBinder bind);

/// Every binder registered, in the order the program's initialisers ran.
const std::vector<std::pair<std::string, GeneratedBinder>>& generatedRoutes();

}  // namespace velmo::boot
