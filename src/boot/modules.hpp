#pragma once
// The modules of the server, in start-up order. Adding one is its folder (its module.cpp, or for a plain
// table its declaration and its routes) and one line in modules.cpp.

#include <span>

#include "wiring/module.hpp"

namespace velmo::boot {

/// Every module: each is built from the parts of the modules before it, and every step of start-up and
/// stop walks the list in this order (see wiring/module.hpp).
std::span<const wiring::Module> modules();

}  // namespace velmo::boot
