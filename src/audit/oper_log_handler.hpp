#pragma once
// The operation-log hook, which records every call under /system after its reply, and the pages that
// list, show, delete and clear the rows (sysOperLog).

#include <cstdint>

#include "audit/oper_log_service.hpp"
#include "frame/handler.hpp"

namespace velmo::access {
class RuleService;
}

namespace velmo::audit {

/// {"currentPage", "total", "list"}, an empty page's list as null.
inline constexpr frame::PageLayout kOperLogPageLayout{{"currentPage", "total", "list"}, true};

class OperLogHandler {
  public:
    /// The "id" parameter of one row.
    struct OperIdReq {
        int64_t id = 0;
        static constexpr auto kFields = std::make_tuple(frame::field("id", &OperIdReq::id));
    };

    /// Records through `service` with the menu rules of `rules`; both must outlive the handler.
    OperLogHandler(OperLogService& service, access::RuleService& rules) : service_(service), rules_(rules) {}

    /// The after-output hook (OperationLog): queues the call unless the request-context middleware
    /// never ran (a refused token, a path without route) or the menu rules cannot be read.
    void operationLog(frame::Request& request) const;

    /// GET list: {"currentPage", "total", "list"} with null for an empty page.
    Json list(const SysOperLogSearchReq& req) const;
    /// GET detail: {"info": row}.
    Json detail(const OperIdReq& req) const;
    /// DELETE delete: "删除成功".
    Json remove(const frame::IdsReq& req) const;
    /// DELETE clear: "清除成功".
    Json clear(const frame::Request& call) const;

  private:
    OperLogService& service_;
    access::RuleService& rules_;
};

}  // namespace velmo::audit
