#pragma once
// The login log: one row per sign-in attempt, written on a worker pool in batches; the declaration of
// its pages (list, delete and clear).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audit/ip_location.hpp"
#include "audit/log_pages.hpp"
#include "audit/log_writer.hpp"
#include "audit/login_log.hpp"
#include "audit/login_log_dao.hpp"
#include "audit/place_lookup.hpp"

namespace velmo::audit {

/// What the sign-in hands over for one attempt.
struct LoginLogParams {
    int status = 0;  ///< 1 success, 0 failure
    std::string username;
    std::string ip;
    std::string userAgent;
    std::string msg;
    std::string module;
    std::string time;  ///< when the attempt was made (login_time); empty: set when it is queued
};

/// How the login log's rows reach the table.
struct LoginLogSettings {
    LogWriterSettings writer{2000, 2, 256, std::chrono::milliseconds{0}};
    std::shared_ptr<PlaceLookup> places;  ///< shared with the operation log; unset: no lookups
    /// The spool file and the budget it shares; an empty path: no spool.
    std::filesystem::path spoolFile;
    std::shared_ptr<SpoolBudget> spoolBudget;
    /// The database of the writers' own connections; unset: the default link's pool.
    std::optional<store::DbSettings> database;
};

/// The login-log service (sysLoginLog). Thread-safe.
class LoginLogService {
  public:
    explicit LoginLogService(LoginLogSettings settings);

    /// Queues one entry and returns at once; the writers take what queued up in one statement, so that
    /// a burst of sign-ins costs a few inserts, not one each. Never waits (a full queue overflows to the
    /// spool).
    void invoke(LoginLogParams entry);
    /// Blocks until every queued entry has been written (or given up) and the spool is drained.
    void waitIdle() { writer_.waitIdle(); }
    /// Entries waiting for a writer now, and the most that may wait before they go to the spool.
    size_t queueLength() const { return writer_.queueLength(); }
    size_t queueLimit() const { return writer_.queueLimit(); }
    /// The two steps of a stop, as the operation log's: finish() gives the writers until the deadline,
    /// stop() spools what is left and returns the rows neither written nor spooled.
    void finish(std::chrono::steady_clock::time_point deadline) { writer_.finish(deadline); }
    uint64_t stop(std::chrono::steady_clock::time_point writes, std::chrono::steady_clock::time_point end) {
        return writer_.stop(writes, end);
    }
    /// Rows in the spool now.
    size_t spoolPending() const { return writer_.spoolPending(); }

  private:
    /// The row of an entry without its place.
    static Json draftOf(const LoginLogParams& entry);
    /// Completes the drafts with their places and inserts them with one statement.
    void insertDrafts(const std::vector<Json>& drafts, const LogCommit& commit);

    std::shared_ptr<PlaceLookup> places_;
    std::unique_ptr<store::DbPool> pool_;  // the writers' own connections, when settings.database
    LogWriter<LoginLogParams> writer_;     // last: its threads stop before the rest goes
};

/// The login-log pages (sysLoginLog): filtered by user name, address and place (parts), status (exact)
/// and the login_time range; {"currentPage", "total", "list"}.
struct LoginLogPages {
    using Record = SysLoginLog;
    static const SysLoginLogDao& dao() { return sysLoginLogDao(); }
    static const LogCounts& counts() { return loginLogCounts(); }
    static constexpr auto kParams = std::make_tuple(
        store::like("userName", kSysLoginLogColumns.loginName),
        store::equalInt("status", kSysLoginLogColumns.status),
        store::like("ipaddr", kSysLoginLogColumns.ipaddr), orderParams("orderByColumn", "isAsc"),
        store::like("loginLocation", kSysLoginLogColumns.loginLocation));
    static constexpr LogMessages kMessages{.idsMissing = "参数错误",
                                           .removeFailed = "删除失败",
                                           .removed = "删除成功",
                                           .clearFailed = "清除失败",
                                           .cleared = "清除成功"};
    static constexpr frame::PageLayout kLayout = frame::kPageLayout;
    static constexpr std::string_view kName = "login log";
};

using LoginLogs = LogPages<LoginLogPages>;

}  // namespace velmo::audit
