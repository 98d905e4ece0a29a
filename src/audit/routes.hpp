#pragma once
// Routes of the audit logs.

#include "frame/router.hpp"

namespace velmo::audit {

class LoginLogHandler;

/// <monitor>/loginLog/list, /delete and /clear.
void bindLoginLogRoutes(const frame::Group& monitor, LoginLogHandler& handler);

}  // namespace velmo::audit
