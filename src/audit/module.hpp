#pragma once
// The operation and login logs: their batched writers and spool, their upkeep, their routes below
// /system/monitor and the hook that writes a row for every /system call.

#include "wiring/module.hpp"

namespace velmo::audit {

wiring::Module module();

}  // namespace velmo::audit
