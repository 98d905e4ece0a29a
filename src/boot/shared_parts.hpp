#pragma once
// The parts every module builds on, first in the list: the database, Redis when the settings use it,
// the shared tagged cache, whether several processes share the work, and the steps of the signed-in
// groups (filled in by the sign-in and access modules).

#include "wiring/module.hpp"

namespace velmo::boot {

wiring::Module sharedParts();

}  // namespace velmo::boot
