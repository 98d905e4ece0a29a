#pragma once
// Access control: the menu rules, the roles with their grants, and the access check of the signed-in
// groups.

#include "wiring/module.hpp"

namespace velmo::access {

wiring::Module module();

}  // namespace velmo::access
