#pragma once
// Handlers of the login-log pages.

#include "audit/login_log_service.hpp"
#include "frame/request.hpp"

namespace velmo::audit {

class LoginLogHandler {
public:
    explicit LoginLogHandler(LoginLogService& service) : service_(service) {}

    /// GET list: one page of the log.
    void list(frame::Request& request) const;
    /// DELETE delete: rows by `ids`.
    void remove(frame::Request& request) const;
    /// DELETE clear: every row.
    void clear(frame::Request& request) const;

private:
    LoginLogService& service_;
};

}  // namespace velmo::audit
