#pragma once
// The code generator, below /system/tools; the sample module it made is a module of its own (see
// boot/modules.cpp).

#include "wiring/module.hpp"

namespace velmo::gen {

wiring::Module module();

}  // namespace velmo::gen
