/*
 * Turns sign-in attempts into sys_login_log rows in two stages. invoke() stamps the time and
 * queues the entry; the writer turns entries into JSON drafts through draftOf() and hands them in
 * batches to insertDrafts(), which adds the places and inserts the rows with their hourly counts.
 * Drafts are positional arrays, so draftOf(), draftColumns() and the kDraft indexes must keep the
 * same order.
 */
#include "audit/login_log_service.hpp"

#include "audit/log_counts.hpp"
#include "audit/user_agent.hpp"
#include "frame/log.hpp"
#include "frame/metrics.hpp"
#include "frame/time_util.hpp"
#include "store/tx.hpp"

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

// Null means no spool. Without a shared budget the spool gets one of its own: 64 << 20 =
// 67,108,864 bytes.
std::unique_ptr<LogSpool> spoolOf(const LoginLogSettings& settings) {
    if (settings.spoolFile.empty()) return nullptr;
    auto budget = settings.spoolBudget ? settings.spoolBudget : std::make_shared<SpoolBudget>(64ull << 20);
    return std::make_unique<LogSpool>(settings.spoolFile, std::move(budget), "login log");
}

}  // namespace

LoginLogService::LoginLogService(LoginLogSettings settings)
    : places_(settings.places ? settings.places : std::make_shared<PlaceLookup>(audit::IpLocationSettings{})),
      pool_(settings.database ? logWriterPool(*settings.database, settings.writer.writers) : nullptr),
      writer_(
          "login log", settings.writer, spoolOf(settings),
          [](const LoginLogParams& entry) { return draftOf(entry); },
          [this](const std::vector<Json>& drafts, const LogCommit& commit) {
              insertDrafts(drafts, commit);
          }) {}

void LoginLogService::invoke(LoginLogParams entry) {
    // Stamped here rather than at the write, so that time spent in the queue shifts neither
    // login_time nor the hour the row is counted in.
    if (entry.time.empty()) entry.time = frame::nowDateTime();
    writer_.push(std::move(entry));
}

Json LoginLogService::draftOf(const LoginLogParams& entry) {
    const auto agent = audit::parseUserAgent(entry.userAgent);
    // Index 2 stays empty until insertDrafts() puts the place there, so drafting needs no lookup.
    return Json::array({entry.username, entry.ip, "", agent.browser, agent.os, entry.status, entry.msg,
                        entry.time.empty() ? frame::nowDateTime() : entry.time, entry.module});
}

void LoginLogService::insertDrafts(const std::vector<Json>& drafts, const LogCommit& commit) {
    if (drafts.empty()) return;
    std::vector<std::string> addresses;
    addresses.reserve(drafts.size());
    for (const auto& draft : drafts) addresses.push_back(draft.at(kDraftIp).get<std::string>());
    // One lookup for the whole batch, made before a connection is taken or a transaction opened,
    // so a slow lookup holds up neither.
    const auto places = places_->lookup(addresses);
    std::vector<store::Data> rows;
    rows.reserve(drafts.size());
    const auto& columns = draftColumns();
    for (const auto& draft : drafts) {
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
    // The rows and their hourly counts, in one transaction.
    HourCounts counts;
    for (const auto& row : rows) {
        const store::Value* time = row.find(kSysLoginLogColumns.loginTime);
        LogCounts::note(counts, time ? store::asText(*time).value_or("") : "");
    }
    auto write = [&](store::Tx& tx) {
        sysLoginLogDao().query().insertAll(tx, rows);
        loginLogCounts().added(tx, counts);
        // The commit is passed on as a callback, so the writer decides when it runs; rows and
        // counts are already in the transaction by then.
        commit([&tx] { tx.commit(); });
    };
    if (pool_) {
        auto conn = pool_->acquire();
        store::Tx tx(*conn);
        write(tx);
    } else {
        store::Tx tx;
        write(tx);
    }
}

}  // namespace velmo::audit
