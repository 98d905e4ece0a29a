#include "audit/login_log_service.hpp"

#include "audit/login_log_dao.hpp"
#include "frame/api_error.hpp"
#include "frame/log.hpp"
#include "frame/time_util.hpp"
#include "frame/user_agent.hpp"
#include "store/db_error.hpp"

namespace velmo::audit {

namespace {

/// The columns of a draft, in order; the place (login_location) is filled in when it is written.
constexpr size_t kDraftIp = 1;
constexpr size_t kDraftPlace = 2;

const std::vector<std::string_view>& draftColumns() {
    const auto& c = kSysLoginLogColumns;
    static const std::vector<std::string_view> columns = {
        c.loginName, c.ipaddr, c.loginLocation, c.browser, c.os, c.status, c.msg, c.loginTime, c.module};
    return columns;
}

std::unique_ptr<LogSpool> spoolOf(const LoginLogSettings& settings) {
    if (settings.spoolFile.empty()) return nullptr;
    auto budget = settings.spoolBudget ? settings.spoolBudget : std::make_shared<SpoolBudget>(64ull << 20);
    return std::make_unique<LogSpool>(settings.spoolFile, std::move(budget), "login log");
}

}  // namespace

LoginLogService::LoginLogService(LoginLogSettings settings)
    : places_(settings.places ? settings.places : std::make_shared<PlaceLookup>(frame::IpLocationSettings{})),
      pool_(settings.database ? logWriterPool(*settings.database, settings.writer.writers) : nullptr),
      writer_(
          "login log", settings.writer, spoolOf(settings),
          [](const LoginLogParams& entry) { return draftOf(entry); },
          [this](std::vector<Json>& drafts) { insertDrafts(drafts); }) {}

void LoginLogService::invoke(LoginLogParams entry) {
    if (entry.time.empty()) entry.time = frame::nowDateTime();
    writer_.push(std::move(entry));
}

Json LoginLogService::draftOf(const LoginLogParams& entry) {
    const auto agent = frame::parseUserAgent(entry.userAgent);
    return Json::array({entry.username, entry.ip, "", agent.browser, agent.os, entry.status, entry.msg,
                        entry.time.empty() ? frame::nowDateTime() : entry.time, entry.module});
}

void LoginLogService::insertDrafts(std::vector<Json>& drafts) {
    if (drafts.empty()) return;
    std::vector<std::string> addresses;
    addresses.reserve(drafts.size());
    for (const auto& draft : drafts) addresses.push_back(draft.at(kDraftIp).get<std::string>());
    const auto places = places_->lookup(addresses);
    std::vector<store::Data> rows;
    rows.reserve(drafts.size());
    const auto& columns = draftColumns();
    for (auto& draft : drafts) {
        store::Data row;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i == kDraftPlace) {
                auto place = places.find(draft.at(kDraftIp).get<std::string>());
                row.set(columns[i], place == places.end() ? std::string() : place->second);
            } else {
                row.set(columns[i], fromDraft(draft.at(i)));
            }
        }
        rows.push_back(std::move(row));
    }
    if (pool_) {
        auto conn = pool_->acquire();
        sysLoginLogDao().query().insertAll(*conn, rows);
    } else {
        sysLoginLogDao().query().insertAll(rows);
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
