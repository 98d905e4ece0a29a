#pragma once
// The operation-log hook, which records every call under /system after its reply, and the pages that
// list, show, delete and clear the rows (sysOperLog).

#include "audit/oper_log_service.hpp"
#include "frame/handler.hpp"

namespace velmo::access {
class RuleService;
}

namespace velmo::audit {

/// The operation-log hook, and list, detail, delete and clear of the declared log.
class OperLogHandler : public OperLogs::Handler {
  public:
    /// Records through `service` with the menu rules of `rules`; both must outlive the handler.
    OperLogHandler(OperLogService& service, access::RuleService& rules) : service_(service), rules_(rules) {}

    /// The after-output hook (OperationLog): queues the call unless the request-context middleware
    /// never ran (a refused token, a path without route) or the menu rules cannot be read.
    void operationLog(frame::Request& request) const;

  private:
    OperLogService& service_;
    access::RuleService& rules_;
};

}  // namespace velmo::audit
