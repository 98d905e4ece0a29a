#pragma once
// The login log: one row per sign-in attempt, written on a worker pool in batches; list, delete and clear.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "audit/ip_location.hpp"
#include "audit/login_log.hpp"
#include "frame/record.hpp"
#include "frame/worker_pool.hpp"
#include "store/paging.hpp"

namespace velmo::audit {

/// What the sign-in hands over for one attempt.
struct LoginLogParams {
    int status = 0;  ///< 1 success, 0 failure
    std::string username;
    std::string ip;
    std::string userAgent;
    std::string msg;
    std::string module;
};

/// Filters of the login-log list.
struct SysLoginLogSearchReq {
    std::string loginName;
    std::string status;
    std::string ipaddr;
    std::string sortName;
    std::string sortOrder;
    std::string loginLocation;
    frame::PageReq page;

    static constexpr auto kFields =
        std::make_tuple(frame::field("userName", &SysLoginLogSearchReq::loginName),
                        frame::field("status", &SysLoginLogSearchReq::status),
                        frame::field("ipaddr", &SysLoginLogSearchReq::ipaddr),
                        frame::field("orderByColumn", &SysLoginLogSearchReq::sortName),
                        frame::field("isAsc", &SysLoginLogSearchReq::sortOrder),
                        frame::field("loginLocation", &SysLoginLogSearchReq::loginLocation),
                        frame::embed(&SysLoginLogSearchReq::page));
};

class LoginLogService {
  public:
    /// Rows are written on `pool`; addresses are placed with the location service of `location`.
    LoginLogService(frame::WorkerPool& pool, audit::IpLocationSettings location);

    /// Queues one entry and returns at once. A job on the pool writes every entry queued by the time it
    /// runs with one statement, so that a burst of sign-ins costs a few inserts, not one each.
    void invoke(LoginLogParams entry);
    /// Writes one entry now; errors are logged.
    void write(const LoginLogParams& entry) const;
    /// One page of the log; ApiError with the list's messages on failure.
    store::Page<SysLoginLog> listByPage(const SysLoginLogSearchReq& req) const;
    /// Removes the rows with these ids; ApiError "参数错误" without ids, "删除失败" on failure.
    void deleteByIds(const std::vector<int64_t>& ids) const;
    /// Empties the table (numbering restarts); ApiError "清除失败" on failure.
    void clear() const;

  private:
    void writeQueued();
    void writeBatch(const std::vector<LoginLogParams>& entries) const;

    frame::WorkerPool& pool_;
    audit::IpLocationSettings location_;
    std::mutex mutex_;
    std::vector<LoginLogParams> queued_;  // entries not yet taken by a job
};

}  // namespace velmo::audit
