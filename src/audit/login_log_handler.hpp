#pragma once
// Handlers of the login-log pages.

#include "audit/login_log_service.hpp"

namespace velmo::audit {

/// The login-log pages: list, delete and clear of the declared log.
class LoginLogHandler : public LoginLogs::Handler {};

}  // namespace velmo::audit
