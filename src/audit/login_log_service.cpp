#include "audit/login_log_service.hpp"

#include "audit/log_counts.hpp"
#include "audit/log_page.hpp"
#include "audit/login_log_dao.hpp"
#include "audit/user_agent.hpp"
#include "frame/api_error.hpp"
#include "frame/log.hpp"
#include "frame/time_util.hpp"
#include "store/db_error.hpp"
#include "store/service_error.hpp"
#include "store/tx.hpp"

namespace velmo::audit {

LoginLogService::LoginLogService(frame::WorkerPool& pool, audit::IpLocationSettings location)
    : pool_(pool), location_(std::move(location)) {}

namespace {

/// The row of one entry, its time the time it is written (as when written one by one).
store::Data rowOf(const LoginLogParams& entry, const audit::IpLocationSettings& location) {
    const auto& c = kSysLoginLogColumns;
    const auto agent = audit::parseUserAgent(entry.userAgent);
    return store::Data{{c.loginName, entry.username},
                       {c.ipaddr, entry.ip},
                       {c.loginLocation, audit::getCityByIp(location, entry.ip)},
                       {c.browser, agent.browser},
                       {c.os, agent.os},
                       {c.status, entry.status},
                       {c.msg, entry.msg},
                       {c.loginTime, frame::nowDateTime()},
                       {c.module, entry.module}};
}

}  // namespace

void LoginLogService::invoke(LoginLogParams entry) {
    {
        std::lock_guard lock(mutex_);
        queued_.push_back(std::move(entry));
    }
    // One job per entry, so that the pool's wait for idle covers every entry; a job that finds the
    // queue emptied by an earlier one has nothing to do.
    pool_.post([this] { writeQueued(); });
}

void LoginLogService::writeQueued() {
    std::vector<LoginLogParams> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(queued_);
    }
    if (batch.size() == 1) return write(batch.front());
    if (!batch.empty()) writeBatch(batch);
}

namespace {

/// Inserts the rows and adds them to the log's hourly counts, in one transaction.
void insertCounted(const std::vector<store::Data>& rows) {
    HourCounts counts;
    for (const auto& row : rows) {
        const store::Value* time = row.find(kSysLoginLogColumns.loginTime);
        LogCounts::note(counts, time ? store::asText(*time).value_or("") : "");
    }
    store::Tx tx;
    sysLoginLogDao().query().insertAll(tx, rows);
    loginLogCounts().added(tx, counts);
    tx.commit();
}

}  // namespace

void LoginLogService::write(const LoginLogParams& entry) const {
    try {
        insertCounted({rowOf(entry, location_)});
    } catch (const std::exception& e) {
        VLOG_ERROR("login log row for {} lost: {}", entry.username, e.what());
    }
}

void LoginLogService::writeBatch(const std::vector<LoginLogParams>& entries) const {
    std::vector<store::Data> rows;
    rows.reserve(entries.size());
    for (const auto& entry : entries) rows.push_back(rowOf(entry, location_));
    try {
        insertCounted(rows);
        return;
    } catch (const std::exception& e) {
        VLOG_ERROR("login log batch of {} rows refused, writing them one by one: {}", rows.size(), e.what());
    }
    // One bad row must not cost the others.
    for (size_t i = 0; i < rows.size(); ++i) {
        try {
            insertCounted({rows[i]});
        } catch (const std::exception& e) {
            VLOG_ERROR("login log row for {} lost: {}", entries[i].username, e.what());
        }
    }
}

store::Page<SysLoginLog> LoginLogService::listByPage(const SysLoginLogSearchReq& req) const {
    const auto& dao = sysLoginLogDao();
    const auto& c = kSysLoginLogColumns;
    LogListQuery list{&loginLogCounts(), dao.query(), false, {std::string(c.infoId), true}};
    store::Query& q = list.filtered;
    if (!req.loginName.empty()) q = q.whereLike(c.loginName, store::likeContains(req.loginName));
    if (!req.status.empty()) q = q.whereEq(c.status, frame::parseInt64(req.status).value_or(0));
    if (!req.ipaddr.empty()) q = q.whereLike(c.ipaddr, store::likeContains(req.ipaddr));
    if (!req.loginLocation.empty()) q = q.whereLike(c.loginLocation, store::likeContains(req.loginLocation));
    list.onlyTimeRange =
        req.loginName.empty() && req.status.empty() && req.ipaddr.empty() && req.loginLocation.empty();
    q = store::withTimeRange(q, c.loginTime, req.page);
    if (!req.sortName.empty()) {
        auto order = clientLogOrder(req.sortName, req.sortOrder, dao.table().columns());
        if (!order)
            throw frame::ApiError::refusal(std::string(store::kReadFailed), "login log order refused");
        list.order = *order;
    }
    return readLogPage<SysLoginLog>(list, req.page);
}

void LoginLogService::deleteByIds(const std::vector<int64_t>& ids) const {
    if (ids.empty()) throw frame::ApiError("参数错误");
    store::orFail("删除失败", [&] { loginLogCounts().removeIds(*store::db().acquire(), ids); });
}

void LoginLogService::clear() const {
    store::orFail("清除失败", [&] { loginLogCounts().clear(*store::db().acquire()); });
}

}  // namespace velmo::audit
