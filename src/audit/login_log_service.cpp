#include "audit/login_log_service.hpp"

#include "audit/login_log_dao.hpp"
#include "frame/api_error.hpp"
#include "frame/log.hpp"
#include "frame/metrics.hpp"
#include "frame/time_util.hpp"
#include "frame/user_agent.hpp"
#include "store/db_error.hpp"

namespace velmo::audit {

namespace {

struct LoginLogFigures {
    frame::metrics::Counter& written = frame::metrics::Registry::process().counter(
        "velmo_loginlog_rows_written_total", "Login-log rows inserted.");
    frame::metrics::Counter& lost = frame::metrics::Registry::process().counter(
        "velmo_loginlog_rows_dropped_total", "Login-log rows that could not be written.");
};

LoginLogFigures& loginLogFigures() {
    static LoginLogFigures figures;
    return figures;
}

}  // namespace

LoginLogService::LoginLogService(frame::WorkerPool& pool, frame::IpLocationSettings location)
    : pool_(pool), location_(std::move(location)) {}

namespace {

/// The row of one entry, its time the time it is written (as when written one by one).
store::Data rowOf(const LoginLogParams& entry, const frame::IpLocationSettings& location) {
    const auto& c = kSysLoginLogColumns;
    const auto agent = frame::parseUserAgent(entry.userAgent);
    return store::Data{{c.loginName, entry.username},
                       {c.ipaddr, entry.ip},
                       {c.loginLocation, frame::getCityByIp(location, entry.ip)},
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

void LoginLogService::write(const LoginLogParams& entry) const {
    try {
        sysLoginLogDao().query().insert(rowOf(entry, location_));
        loginLogFigures().written.inc();
    } catch (const std::exception& e) {
        loginLogFigures().lost.inc();
        VLOG_ERROR("login log row for {} lost: {}", entry.username, e.what());
    }
}

void LoginLogService::writeBatch(const std::vector<LoginLogParams>& entries) const {
    std::vector<store::Data> rows;
    rows.reserve(entries.size());
    for (const auto& entry : entries) rows.push_back(rowOf(entry, location_));
    try {
        sysLoginLogDao().query().insertAll(rows);
        loginLogFigures().written.inc(rows.size());
        return;
    } catch (const std::exception& e) {
        VLOG_ERROR("login log batch of {} rows refused, writing them one by one: {}", rows.size(), e.what());
    }
    // One bad row must not cost the others.
    for (size_t i = 0; i < rows.size(); ++i) {
        try {
            sysLoginLogDao().query().insert(rows[i]);
            loginLogFigures().written.inc();
        } catch (const std::exception& e) {
            loginLogFigures().lost.inc();
            VLOG_ERROR("login log row for {} lost: {}", entries[i].username, e.what());
        }
    }
}

store::Page<SysLoginLog> LoginLogService::listByPage(const SysLoginLogSearchReq& req) const {
    const auto& dao = sysLoginLogDao();
    const auto& c = kSysLoginLogColumns;
    store::Query q = dao.query();
    if (!req.loginName.empty()) q = q.whereLike(c.loginName, store::likeContains(req.loginName));
    if (!req.status.empty()) q = q.whereEq(c.status, frame::parseInt64(req.status).value_or(0));
    if (!req.ipaddr.empty()) q = q.whereLike(c.ipaddr, store::likeContains(req.ipaddr));
    if (!req.loginLocation.empty()) q = q.whereLike(c.loginLocation, store::likeContains(req.loginLocation));
    q = store::withTimeRange(q, c.loginTime, req.page);
    if (req.sortName.empty()) {
        q = q.orderDesc(c.infoId);
    } else {
        auto order = store::clientOrder(req.sortName, req.sortOrder, dao.table().columns());
        if (!order) throw frame::ApiError(std::string(store::kReadFailed), "login log order refused");
        q = q.order(*order);
    }
    return store::readPage<SysLoginLog>(q, req.page);
}

void LoginLogService::deleteByIds(const std::vector<int64_t>& ids) const {
    if (ids.empty()) throw frame::ApiError("参数错误");
    try {
        sysLoginLogDao().query().whereIn(kSysLoginLogColumns.infoId, ids).remove();
    } catch (const store::DbError& e) {
        throw frame::ApiError("删除失败", e.what());
    }
}

void LoginLogService::clear() const {
    try {
        store::db().acquire()->exec("TRUNCATE " + store::quoteIdent(sysLoginLogDao().table().name()), {});
    } catch (const store::DbError& e) {
        throw frame::ApiError("清除失败", e.what());
    }
}

}  // namespace velmo::audit
