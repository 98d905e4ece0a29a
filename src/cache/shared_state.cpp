#include "cache/shared_state.hpp"

#include <openssl/rand.h>

#include <stdexcept>

#include "cache/redis_pool.hpp"

namespace velmo::cache {

namespace {

// Renews the lease only while this process is still its owner; a lease that expired and was taken by
// another process meanwhile is left to that one.
constexpr const char* kRenewScript =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('PEXPIRE', KEYS[1], ARGV[2]) end "
    "return 0";
constexpr const char* kReleaseScript =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('DEL', KEYS[1]) end return 0";

int64_t countOf(const RedisReply& reply) {
    if (reply.isNil()) return 0;
    if (reply.isInteger()) return reply.integer();
    const std::string text(reply.text());
    try {
        return std::stoll(text);
    } catch (const std::exception&) {
        throw RedisError("counter holds no number: " + text);
    }
}

}  // namespace

int64_t SharedCounter::read() const { return countOf(pool_.command({"GET", key_})); }

int64_t SharedCounter::bump() const { return countOf(pool_.command({"INCR", key_})); }

Lease::Lease(RedisPool& pool, std::string key, std::string owner, std::chrono::milliseconds life)
    : pool_(pool), key_(std::move(key)), owner_(std::move(owner)), life_(life) {
    if (life_.count() <= 0) throw std::invalid_argument("a lease needs a lifetime");
}

bool Lease::refresh() {
    const auto started = Clock::now();
    const std::string ms = std::to_string(life_.count());
    bool ok = false;
    try {
        ok = pool_.command({"SET", key_, owner_, "NX", "PX", ms}).isText() ||
             pool_.command({"EVAL", kRenewScript, "1", key_, owner_, ms}).integer() == 1;
    } catch (const RedisError&) {
        ok = false;
    }
    // Counted from before the command was sent: the lease in Redis cannot have started later than that.
    heldUntil_.store(ok ? (started + life_).time_since_epoch().count() : 0);
    return ok;
}

bool Lease::held() const {
    const int64_t until = heldUntil_.load();
    return until != 0 && Clock::now().time_since_epoch().count() < until;
}

void Lease::release() {
    if (heldUntil_.exchange(0) == 0) return;
    try {
        pool_.command({"EVAL", kReleaseScript, "1", key_, owner_});
    } catch (const RedisError&) {
        // It runs out by itself within its lifetime.
    }
}

std::string processToken() {
    unsigned char bytes[8];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for a process token");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

}  // namespace velmo::cache
