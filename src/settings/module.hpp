#pragma once
// The system settings: dictionaries, system parameters and the site settings, below /system/config.

#include "wiring/module.hpp"

namespace velmo::settings {

wiring::Module module();

}  // namespace velmo::settings
