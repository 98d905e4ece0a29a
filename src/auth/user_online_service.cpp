/*
 * Keeps the table of sign-ins in step with the token sessions, which live elsewhere and are
 * reached through TokenService. Sign-ins are queued to the worker pool and written there;
 * administrators page through the rows and delete them by id, and a periodic check compares rows
 * with live sessions. Deleting a row here does not end its session, so forceLogout hands the
 * tokens back for the caller to revoke.
 */
#include "auth/user_online_service.hpp"

#include "auth/token_service.hpp"
#include "auth/user_online_dao.hpp"
#include "frame/api_error.hpp"
#include "frame/log.hpp"
#include "store/db_error.hpp"
#include "store/service_error.hpp"

namespace velmo::auth {

UserOnlineService::UserOnlineService(frame::WorkerPool& pool, TokenService& tokens)
    : pool_(pool), tokens_(tokens) {}

void UserOnlineService::invoke(SysUserOnline record) {
    // The job owns its record but holds a bare `this`, so the service must outlive all queued
    // jobs.
    pool_.post([this, record = std::move(record)] { saveOnline(record); });
}

void UserOnlineService::saveOnline(const SysUserOnline& record) const {
    // One statement on the token's unique key: repeated sign-ins handing back the same token (multi-login)
    // update its row, even when their writes run at the same time.
    try {
        sysUserOnlineDao().query().save(store::toData(record, {kSysUserOnlineColumns.id}));
    } catch (const std::exception& e) {
        // The sign-in does not wait for this result, so a failed write costs only the row. The log
        // gets a hash prefix, since the token itself would grant access.
        VLOG_ERROR("writing the online row of token {} failed: {}", shortToken(record.token), e.what());
    }
}

void UserOnlineService::deleteOnlineByToken(const std::string& token) const {
    try {
        sysUserOnlineDao().query().whereEq(kSysUserOnlineColumns.token, token).remove();
    } catch (const std::exception& e) {
        // Swallowing the error lets checkUserOnline go on to its next row.
        VLOG_ERROR("removing the online rows of token {} failed: {}", shortToken(token), e.what());
    }
}

store::Page<SysUserOnline> UserOnlineService::listPage(const SysUserOnlineSearchReq& req,
                                                       bool withToken) const {
    const auto& c = kSysUserOnlineColumns;
    store::Query q = sysUserOnlineDao().query();
    if (!req.ip.empty()) q = q.whereLike(c.ip, store::likeContains(req.ip));
    if (!req.username.empty()) q = q.whereLike(c.userName, store::likeContains(req.username));
    // Without the column, row.token stays empty, so a caller that looks up sessions must pass
    // true.
    if (!withToken) q = q.fieldsExcept({c.token});
    return store::readPage<SysUserOnline>(q.orderDesc(c.createTime), req.page);
}

std::vector<std::string> UserOnlineService::forceLogout(const std::vector<int64_t>& ids) const {
    const auto& dao = sysUserOnlineDao();
    const auto& c = kSysUserOnlineColumns;
    std::vector<std::string> tokens;
    // Tokens are read before the delete because afterwards nothing links the ids to their
    // sessions. Ids without a row add no token.
    store::orFail(store::kReadFailed, [&] {
        for (const auto& row : dao.all(dao.query().whereIn(c.id, ids))) tokens.push_back(row.token);
    });
    store::orFail("删除失败", [&] { dao.query().whereIn(c.id, ids).remove(); });
    return tokens;
}

void UserOnlineService::checkUserOnline() const {
    constexpr int64_t kPageSize = 50;
    SysUserOnlineSearchReq req;
    req.page.pageSize = kPageSize;
    for (int64_t pageNum = 1;; ++pageNum) {
        req.page.pageNum = pageNum;
        store::Page<SysUserOnline> page;
        try {
            page = listPage(req, true);
        } catch (const std::exception& e) {
            VLOG_ERROR("online check stopped: {}", e.what());
            return;
        }
        if (page.rows.empty()) return;
        for (const auto& row : page.rows) {
            if (!tokens_.userIsOnline(row.token)) deleteOnlineByToken(row.token);
        }
        // With a total of 100, page 2 gives 2 * 50 >= 100 and ends the loop without reading an
        // empty third page.
        if (pageNum * kPageSize >= page.total) return;
    }
}

}  // namespace velmo::auth
