/*
 * A prober thread pings the database and Redis at a fixed interval and stores the outcome in two
 * atomic flags. The /readyz hook only reads those flags and the queue lengths, so a request never
 * waits for a ping. The /metrics hook is independent of the prober and renders the process's
 * metrics registry after an optional token check.
 */
#include "monitor/readiness.hpp"

#include <openssl/crypto.h>

#include "cache/redis_pool.hpp"
#include "frame/log.hpp"
#include "frame/metrics.hpp"
#include "frame/response.hpp"
#include "store/conn.hpp"

namespace velmo::monitor {

ReadinessProbe::ReadinessProbe(ReadinessSettings settings) : settings_(std::move(settings)) {
    // A ping must fail fast when the database is gone, not after the statement timeout of the pool.
    settings_.database.connectTimeoutSec = std::min(settings_.database.connectTimeoutSec, 2);
    settings_.database.ioTimeoutSec = std::min(settings_.database.ioTimeoutSec, 2);
    // Started last, because run() uses the settings adjusted above.
    thread_ = std::thread([this] { run(); });
}

// The flag is set under stopLock_, so the wait in run() cannot miss it; the join then waits out a
// round of pings in progress before the members go away.
ReadinessProbe::~ReadinessProbe() {
    {
        std::lock_guard lock(stopLock_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void ReadinessProbe::run() {
    std::unique_lock lock(stopLock_);
    while (!stopping_) {
        // Pings run without stopLock_, so the destructor can set the flag while one is stalled.
        lock.unlock();
        probe();
        lock.lock();
        wake_.wait_for(lock, settings_.interval, [this] { return stopping_; });
    }
}

void ReadinessProbe::probe() {
    // The prober thread and a direct caller may both arrive here; one round at a time keeps conn_
    // to a single user.
    std::lock_guard lock(probeLock_);
    const bool db = pingDatabase();
    // exchange() stores the new state and returns the old one, so a line is logged on a change and
    // not on each round. Both flags start false, hence the first successful ping counts as a
    // change.
    if (db != databaseUp_.exchange(db)) {
        if (db) {
            VLOG_INFO("readiness: the database answers again");
        } else {
            VLOG_WARN("readiness: the database does not answer");
        }
    }
    if (settings_.redis) {
        const bool redis = pingRedis();
        if (redis != redisUp_.exchange(redis)) {
            if (redis) {
                VLOG_INFO("readiness: Redis answers again");
            } else {
                VLOG_WARN("readiness: Redis does not answer");
            }
        }
    }
}

bool ReadinessProbe::pingDatabase() {
    try {
        // The connection is kept between rounds and opened only when there is none, at first or
        // after a failure.
        if (!conn_) conn_ = std::make_unique<store::Conn>(settings_.database);
        conn_->query("SELECT 1");
        return true;
    } catch (const std::exception&) {
        conn_.reset();  // a new connection on the next round
        return false;
    }
}

bool ReadinessProbe::pingRedis() {
    try {
        settings_.redis->command({"PING"});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<std::string> ReadinessProbe::failing() const {
    std::vector<std::string> out;
    if (!databaseUp_.load()) out.emplace_back("database");
    if (settings_.redis && !redisUp_.load()) out.emplace_back("redis");
    for (const auto& queue : settings_.queues) {
        // With a limit of 1000 and the default share of 0.9 the mark is 900: a length of 900
        // fails, 899 does not. A limit of 0 means the queue is never reported.
        const double mark = settings_.highWater * static_cast<double>(queue.limit);
        if (queue.limit > 0 && static_cast<double>(queue.length()) >= mark) out.push_back(queue.name);
    }
    return out;
}

namespace {

void writeStatus(frame::Request& request, unsigned status, const Json& body) {
    frame::Reply& reply = request.reply;
    reply.status = status;
    reply.contentType = "application/json";
    reply.body = body.dump();
    reply.setHeader("Cache-Control", "no-store");
    reply.written = true;
}

/// Compares in constant time, so that the token cannot be guessed byte by byte from reply times.
bool sameToken(std::string_view given, const std::string& token) {
    // The sizes must match first, since CRYPTO_memcmp reads token.size() bytes from both sides.
    return given.size() == token.size() && CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

/// A GET or HEAD of exactly `path`.
bool isRead(const frame::Request& request, std::string_view path) {
    return request.path == path && (request.method == "GET" || request.method == "HEAD");
}

}  // namespace

void serveHealth(frame::Router& router, const ReadinessProbe& probe) {
    router.hookBeforeServe("/healthz", [](frame::Request& request) {
        if (isRead(request, "/healthz")) writeStatus(request, 200, {{"status", "ok"}});
    });
    // The hook keeps a reference, so the probe must outlive the router's use of it.
    router.hookBeforeServe("/readyz", [&probe](frame::Request& request) {
        if (!isRead(request, "/readyz")) return;
        // Taken once, so that the status text, the list and the HTTP code agree even if a flag
        // changes meanwhile.
        const auto failing = probe.failing();
        Json body = {{"status", failing.empty() ? "ok" : "unavailable"}, {"failing", failing}};
        writeStatus(request, failing.empty() ? 200 : 503, body);
    });
}

void serveMetrics(frame::Router& router, std::string token) {
    router.hookBeforeServe("/metrics", [token = std::move(token)](frame::Request& request) {
        if (!isRead(request, "/metrics")) return;
        frame::Reply& reply = request.reply;
        // Set before the token check, so a 401 carries it as well.
        reply.setHeader("Cache-Control", "no-store");
        if (!token.empty()) {
            const std::string_view auth = request.header("Authorization");
            constexpr std::string_view kBearer = "Bearer ";
            // The prefix test comes first for a reason: it fails for a header shorter than "Bearer
            // ", and the second substr, which would throw on one, is then not reached.
            if (auth.substr(0, kBearer.size()) != kBearer || !sameToken(auth.substr(kBearer.size()), token)) {
                reply.setHeader("WWW-Authenticate", "Bearer");
                return frame::writeText(reply, 401, "Unauthorized");
            }
        }
        reply.status = 200;
        reply.contentType = "text/plain; version=0.0.4; charset=utf-8";
        reply.body = frame::metrics::Registry::process().render();
        reply.written = true;
    });
}

}  // namespace velmo::monitor
