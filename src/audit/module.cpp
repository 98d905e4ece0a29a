#include "audit/module.hpp"

#include "access/auth_rule_service.hpp"
#include "audit/ip_location.hpp"
#include "audit/log_maintenance.hpp"
#include "audit/log_spool.hpp"
#include "audit/login_log_handler.hpp"
#include "audit/login_log_service.hpp"
#include "audit/oper_log_handler.hpp"
#include "audit/oper_log_service.hpp"
#include "audit/place_lookup.hpp"
#include "audit/routes.hpp"
#include "frame/metrics.hpp"
#include "monitor/module.hpp"
#include "org/dept_service.hpp"
#include "store/db_pool.hpp"

namespace velmo::audit {

namespace {

// The two logs write their rows in batches on threads of their own, over connections of their own, with
// a spool on disk for what the database cannot take at the moment; both look places up through one
// shared cache.
void build(wiring::Parts& parts) {
    const frame::Config& config = parts.config();
    const auto database = parts.get<store::Db>().pool().settings();
    const auto logSpool = LogSpoolSettings::fromConfig(config);
    auto spoolBudget = std::make_shared<SpoolBudget>(logSpool.maxBytes);
    auto places = std::make_shared<PlaceLookup>(IpLocationSettings::fromConfig(config));
    parts.add(places);
    LoginLogSettings loginLog;
    loginLog.places = places;
    loginLog.database = database;
    if (logSpool.enabled()) {
        loginLog.spoolFile = logSpool.folder / "login_log.spool";
        loginLog.spoolBudget = spoolBudget;
    }
    auto operLog = OperLogSettings::fromConfig(config);
    operLog.database = database;
    operLog.places = places;
    if (logSpool.enabled()) {
        operLog.spoolFile = logSpool.folder / "oper_log.spool";
        operLog.spoolBudget = spoolBudget;
    }
    parts.make<OperLogService>(std::move(operLog), parts.get<org::DeptService>());
    parts.make<LoginLogService>(std::move(loginLog));
    parts.make<LogMaintenance>(LogMaintenanceSettings::fromConfig(config), database);
}

void report(wiring::Parts& parts) {
    auto& operLog = parts.get<OperLogService>();
    auto& loginLog = parts.get<LoginLogService>();
    auto& queues = parts.get<monitor::WatchedQueues>().queues;
    queues.push_back({"operation log", [&operLog] { return operLog.queueLength(); }, operLog.queueLimit()});
    queues.push_back({"login log", [&loginLog] { return loginLog.queueLength(); }, loginLog.queueLimit()});
    parts.keep(std::make_unique<frame::metrics::Collector>(
        frame::metrics::Registry::process().collect([&operLog, &loginLog](frame::metrics::Sink& sink) {
            sink.gauge("velmo_oplog_queue_depth", "Calls waiting for their operation-log row.", {},
                       static_cast<double>(operLog.queueLength()));
            sink.gauge("velmo_oplog_queue_limit", "Bound of the operation-log queue.", {},
                       static_cast<double>(operLog.queueLimit()));
            sink.counter("velmo_oplog_queue_overflows_total",
                         "Calls that found the operation-log queue full and went to the spool.", {},
                         static_cast<double>(operLog.queueOverflows()));
            sink.counter("velmo_oplog_rows_spooled_total", "Operation-log rows written to the spool.", {},
                         static_cast<double>(operLog.rowsSpooled()));
            sink.counter("velmo_oplog_rows_dropped_total", "Operation-log rows that could not be written.",
                         {}, static_cast<double>(operLog.rowsDropped()));
            sink.counter("velmo_oplog_rows_written_total", "Operation-log rows inserted.", {},
                         static_cast<double>(operLog.rowsWritten()));
            sink.gauge("velmo_loginlog_queue_depth", "Sign-in records waiting to be written.", {},
                       static_cast<double>(loginLog.queueLength()));
        })));
}

void bind(wiring::Parts& parts, const wiring::Routes& routes) {
    auto& loginLog = parts.make<LoginLogHandler>();
    auto& operLog = parts.make<OperLogHandler>(parts.get<OperLogService>(), parts.get<access::RuleService>());
    auto monitor = routes.system.group("/monitor");
    bindLoginLogRoutes(monitor, loginLog);
    bindOperLogRoutes(monitor, operLog);
    hookOperationLog(routes.router, operLog);
}

void start(wiring::Parts& parts) { parts.get<LogMaintenance>().start(); }

// The queued rows get until the queues' deadline; what is still queued then goes to the spool, and
// batches under way get until the writes' deadline, when what they have not sent their commit for goes
// to the spool too.
uint64_t stop(wiring::Parts& parts, const wiring::StopDeadlines& deadlines) {
    auto& operLog = parts.get<OperLogService>();
    auto& loginLog = parts.get<LoginLogService>();
    operLog.finish(deadlines.queues);
    loginLog.finish(deadlines.queues);
    // From here on a lookup under way is abandoned and rows keep an empty place rather than wait.
    parts.get<PlaceLookup>().cacheOnly();
    const uint64_t operRows = operLog.stop(deadlines.writes, deadlines.end);
    return operRows + loginLog.stop(deadlines.writes, deadlines.end);
}

}  // namespace

wiring::Module module() {
    return {.name = "audit", .build = build, .report = report, .bind = bind, .start = start, .stop = stop};
}

}  // namespace velmo::audit
