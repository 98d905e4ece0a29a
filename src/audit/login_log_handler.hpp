#pragma once
// Handlers of the login-log pages.

#include "audit/login_log_service.hpp"
#include "frame/handler.hpp"

namespace velmo::audit {

/// The login-log pages: each binds its record, calls the login-log service and returns the reply data.
class LoginLogHandler {
  public:
    /// Serves through `service`, which must outlive the handler.
    explicit LoginLogHandler(LoginLogService& service) : service_(service) {}

    /// GET list: one page of the log as {"currentPage", "total", "list"}.
    Json list(const SysLoginLogSearchReq& req) const;
    /// DELETE delete: rows by `ids`; "参数错误" without ids, "删除失败" on failure.
    Json remove(const frame::IdsReq& req) const;
    /// DELETE clear: every row; "清除失败" on failure.
    Json clear(const frame::Request& call) const;

  private:
    LoginLogService& service_;
};

}  // namespace velmo::audit
