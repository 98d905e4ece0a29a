#pragma once
// The operation log: one row per call under /system, recorded after the reply and written in batches;
// the declaration of its pages (list, detail, delete and clear).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <unordered_map>
#include <vector>

#include "audit/ip_location.hpp"
#include "audit/log_pages.hpp"
#include "audit/log_writer.hpp"
#include "audit/oper_log.hpp"
#include "audit/oper_log_dao.hpp"
#include "audit/place_lookup.hpp"
#include "frame/context.hpp"
#include "frame/json.hpp"
#include "store/db_pool.hpp"
#include "store/value.hpp"

namespace velmo::frame {
class Config;
}
namespace velmo::access {
class RuleSnapshot;
}
namespace velmo::org {
class DeptService;
}

namespace velmo::audit {

/// One call to record, with its own copies of everything the row needs (SysOperLogAdd).
struct SysOperLogAdd {
    frame::CtxUser user;                                ///< the caller
    std::shared_ptr<const access::RuleSnapshot> menus;  ///< the menu rules when the call was made
    std::string path;                                   ///< URL path without query text
    std::string route;                                  ///< the bound path of the route that ran
    std::string rawQuery;                               ///< query text as sent
    Json params = Json::object();                       ///< every request parameter, "apiReturnRes" included
    std::string method;                                 ///< HTTP method
    std::string clientIp;                               ///< client address
    int64_t operatorType = 1;
    std::string time;  ///< when the call was made (oper_time); empty: set when it is queued
};

/// How rows reach the table.
struct OperLogSettings {
    size_t queueLimit = 4096;  ///< system.operLogQueue: most calls waiting for their row; beyond, the spool
    size_t writers = 8;        ///< system.operLogWriters: threads building and writing batches
    size_t inserts = 4;        ///< system.operLogInserts: most INSERTs sent at once (one connection each)
    std::chrono::milliseconds linger{5};  ///< system.operLogLingerMs: longest wait for a batch to fill
    size_t maxBatch = 512;  ///< most rows of one INSERT: a connection keeps a buffer as large as the
                            ///< largest statement it sent, so this bounds its memory too
    audit::IpLocationSettings location;  ///< used when `places` is unset
    /// The place lookup shared with the login log; unset: one of its own on `location`.
    std::shared_ptr<PlaceLookup> places;
    /// The spool file and the budget it shares with the other logs; an empty path: no spool, rows
    /// beyond the queue are dropped and counted.
    std::filesystem::path spoolFile;
    std::shared_ptr<SpoolBudget> spoolBudget;
    /// The database of the writers' own connections (at most `inserts`). A connection keeps the
    /// prepared statements it ran, and one of a 512-row INSERT holds about a megabyte: spread over the
    /// shared pool they would fill every connection. Unset: the default link's pool.
    std::optional<store::DbSettings> database;

    /// Reads system.operLogQueue, system.operLogWriters, system.operLogInserts, system.operLogBatch and
    /// system.operLogLingerMs, and the ipLocation section.
    static OperLogSettings fromConfig(const frame::Config& config);
};

/// The row values of one call, in the column order of rowColumns().
struct OperLogRow {
    std::vector<store::Value> values;
};

/// The operation-log service (sysOperLog). Thread-safe.
class OperLogService {
  public:
    /// Reads the callers' departments through `depts`, which must outlive the service.
    OperLogService(OperLogSettings settings, const org::DeptService& depts);

    /// Queues a call for recording; never waits (a full queue overflows to the spool).
    void invoke(SysOperLogAdd item);
    /// Blocks until every queued call has been written (or given up) and the spool is drained.
    void waitIdle();
    /// The first step of a stop: the writers get until `deadline` for what is queued.
    void finish(std::chrono::steady_clock::time_point deadline) { writer_.finish(deadline); }
    /// The second: what is still queued goes to the spool, batches under way get until `writes` and
    /// are then spooled unless their commit was sent (that one gets until `end`); returns the rows
    /// neither written nor spooled.
    uint64_t stop(std::chrono::steady_clock::time_point writes, std::chrono::steady_clock::time_point end) {
        return writer_.stop(writes, end);
    }
    /// Calls queued and not yet taken by a writer.
    size_t queueLength() const { return writer_.queueLength(); }
    /// Calls that overflowed the full queue so far.
    uint64_t queueOverflows() const { return writer_.overflowed(); }
    /// The queue's bound (system.operLogQueue).
    size_t queueLimit() const { return writer_.queueLimit(); }
    /// Rows the writers gave up (refused for their content, or beyond the spool's room).
    uint64_t rowsDropped() const { return writer_.rowsDropped(); }
    /// Rows inserted so far.
    uint64_t rowsWritten() const { return writer_.rowsWritten(); }
    /// Rows sent to the spool so far, and rows in it now.
    uint64_t rowsSpooled() const { return writer_.rowsSpooled(); }
    size_t spoolPending() const { return writer_.spoolPending(); }

    /// The columns every recorded row writes, in order.
    static const std::vector<std::string_view>& rowColumns();
    /// The row of one call: title by case-insensitive rule name, `deptName`, `place`, `now`, the
    /// envelope without data and the parameters without secrets (both with names in ascending order),
    /// the URL without the secret items of its query text, every text fitted to its column.
    OperLogRow buildRow(const SysOperLogAdd& item, const std::string& deptName, const std::string& place,
                        const std::string& now) const;

  private:
    struct TitleIndex;
    /// The row of a call without its department name and place, followed by the department id.
    Json draftOf(const SysOperLogAdd& item) const;
    /// Completes the drafts (department names, places) and inserts them with one statement.
    void insertDrafts(const std::vector<Json>& drafts, const LogCommit& commit);
    std::string titleOf(const SysOperLogAdd& item) const;
    /// A connection for an INSERT: one of the writers' own, else of the default link.
    store::DbPool::Handle connection();

    const org::DeptService& depts_;
    std::shared_ptr<PlaceLookup> places_;
    mutable std::mutex indexLock_;
    mutable std::shared_ptr<const TitleIndex> index_;
    // More writers than inserts at once: while some wait for the database, others build their next
    // batch, so the database never waits for rows; more inserts at once only contend in the table.
    std::counting_semaphore<64> inserting_;
    std::unique_ptr<store::DbPool> inserts_;  // the writers' own connections, when settings.database
    LogWriter<SysOperLogAdd> writer_;         // last: its threads stop before the rest goes
};

/// The operation-log pages (sysOperLog): filtered by title and caller (parts), status and HTTP method
/// (exact) and the oper_time range; {"currentPage", "total", "list"}, an empty page's list as null.
struct OperLogPages {
    using Record = SysOperLog;
    static const SysOperLogDao& dao() { return sysOperLogDao(); }
    static const LogCounts& counts() { return operLogCounts(); }
    static constexpr auto kParams = std::make_tuple(
        store::like("title", kSysOperLogColumns.title), store::like("operName", kSysOperLogColumns.operName),
        store::equalInt("status", kSysOperLogColumns.status), orderParams("orderByColumn", "isAsc"),
        store::equal("requestMethod", kSysOperLogColumns.requestMethod));
    static constexpr LogMessages kMessages{.idMissing = "参数错误",
                                           .readFailed = "获取操作日志失败",
                                           .idsMissing = "参数错误",
                                           .removeFailed = "删除失败",
                                           .removed = "删除成功",
                                           .clearFailed = "清除失败",
                                           .cleared = "清除成功"};
    static constexpr frame::PageLayout kLayout{{"currentPage", "total", "list"}, true};
    static constexpr std::string_view kName = "operation log";
};

using OperLogs = LogPages<OperLogPages>;

/// The parameters as the log stores them: secrets removed (password, oldPassword, newPassword and token,
/// and userPassword and userSalt of userInfo, names compared as the parameter binding does), object
/// members in ascending name order at every depth.
Json withoutSecrets(const Json& params);

}  // namespace velmo::audit
