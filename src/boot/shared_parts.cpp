#include "boot/shared_parts.hpp"

#include <stdexcept>

#include "auth/token_service.hpp"
#include "cache/cache.hpp"
#include "cache/redis_pool.hpp"
#include "cache/shared_state.hpp"
#include "frame/metrics.hpp"
#include "store/db_pool.hpp"
#include "store/db_settings.hpp"

namespace velmo::boot {

namespace {

/// cluster.enabled, refused unless everything one process would keep to itself lives in Redis.
bool clusterEnabled(const frame::Config& config) {
    if (!config.getBool("cluster.enabled", false)) return false;
    if (!config.getBool("redis.open", false) ||
        config.getInt("token.system.CacheMode") != auth::kTokenModeRedis) {
        throw std::runtime_error(
            "cluster.enabled = true needs the shared cache and the token sessions in Redis: set "
            "redis.open = true and token.system.CacheMode = 2");
    }
    return true;
}

void build(wiring::Parts& parts) {
    const frame::Config& config = parts.config();
    // The database link every table-access object uses. Connections open on first use.
    auto db = std::make_shared<store::Db>(store::fromConfig(config));
    store::Db::setDefault(db);
    parts.add(db);

    // The one shared tagged cache (Redis when redis.open is true). Token sessions in mode 2 use the same
    // Redis connections.
    const bool redisNeeded =
        config.getBool("redis.open") || config.getInt("token.system.CacheMode") == auth::kTokenModeRedis;
    // Read even when unused, so that the keys of the section count as known.
    auto redisSettings = cache::RedisSettings::fromConfig(config);
    cache::RedisPool* redis = nullptr;
    if (redisNeeded) redis = &parts.make<cache::RedisPool>(std::move(redisSettings));
    parts.add(cache::makeTaggedCache(config, redis));

    // Several processes: every piece of state one process keeps to itself must then be shared through
    // Redis, below the token sessions' key prefix.
    cache::Cluster cluster;
    cluster.enabled = clusterEnabled(config);
    if (cluster.enabled) cluster.prefix = auth::TokenSettings::fromConfig(config).cacheKey;
    parts.make<cache::Cluster>(std::move(cluster));
    parts.make<frame::SignedInSteps>();
}

void report(wiring::Parts& parts) {
    auto& registry = frame::metrics::Registry::process();
    parts.keep(std::make_unique<frame::metrics::Collector>(registry.collect(frame::metrics::collectProcess)));
    parts.keep(std::make_unique<frame::metrics::Collector>(
        registry.collect([&pool = parts.get<store::Db>().pool()](frame::metrics::Sink& sink) {
            const auto open = static_cast<double>(pool.openCount());
            sink.gauge("velmo_db_pool_size", "Most connections the database pool holds open.", {},
                       pool.settings().poolSize);
            sink.gauge("velmo_db_pool_open", "Connections of the database pool open now.", {}, open);
            sink.gauge("velmo_db_pool_in_use", "Connections of the database pool in use now.", {},
                       open - static_cast<double>(pool.idleCount()));
        })));
}

}  // namespace

wiring::Module sharedParts() { return {.name = "shared", .build = build, .report = report}; }

}  // namespace velmo::boot
