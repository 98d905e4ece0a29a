#pragma once
// Routes of the audit logs.

#include "frame/router.hpp"

namespace velmo::audit {

class LoginLogHandler;
class OperLogHandler;

/// <monitor>/loginLog/list, /delete and /clear.
void bindLoginLogRoutes(const frame::Group& monitor, LoginLogHandler& handler);
/// <monitor>/operLog/list, /detail, /delete and /clear.
void bindOperLogRoutes(const frame::Group& monitor, OperLogHandler& handler);
/// The operation-log hook after the output of every request below /system (both /system groups).
void hookOperationLog(frame::Router& router, OperLogHandler& handler);

}  // namespace velmo::audit
