#include "monitor/module.hpp"

#include "frame/metrics.hpp"
#include "monitor/routes.hpp"
#include "monitor/server_info_handler.hpp"
#include "monitor/server_info_service.hpp"
#include "store/db_pool.hpp"

namespace velmo::monitor {

namespace {

void build(wiring::Parts& parts) {
    parts.make<ServerInfoService>();  // its start time is the process's
    parts.make<WatchedQueues>();
}

// The readiness checks, once the modules before this one have added their queues, and the gauge of
// /readyz's answer.
void report(wiring::Parts& parts) {
    ReadinessSettings settings;
    settings.database = parts.get<store::Db>().pool().settings();
    settings.redis = parts.find<cache::RedisPool>();
    settings.queues = parts.get<WatchedQueues>().queues;
    auto& readiness = parts.make<ReadinessProbe>(std::move(settings));
    parts.keep(std::make_unique<frame::metrics::Collector>(
        frame::metrics::Registry::process().collect([&readiness](frame::metrics::Sink& sink) {
            const auto failing = readiness.failing();
            sink.gauge("velmo_ready", "1 when /readyz answers 200.", {}, failing.empty() ? 1 : 0);
        })));
}

// Outside /system and outside the route table: no token, no operation-log row.
void bind(wiring::Parts& parts, const wiring::Routes& routes) {
    bindServerInfoRoutes(routes.system.group("/monitor"),
                         parts.make<ServerInfoHandler>(parts.get<ServerInfoService>()));
    serveHealth(routes.router, parts.get<ReadinessProbe>());
    if (routes.server.recordMetrics) serveMetrics(routes.metrics, routes.server.metricsToken);
}

// The first round of pings before the first request, so that /readyz does not answer 503 for the second
// until the prober's first round.
void start(wiring::Parts& parts) { parts.get<ReadinessProbe>().probe(); }

}  // namespace

wiring::Module module() {
    return {.name = "monitor", .build = build, .report = report, .bind = bind, .start = start};
}

}  // namespace velmo::monitor
