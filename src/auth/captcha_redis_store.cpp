/*
 * Keeps captcha answers in Redis under an expiry, takes them out in one atomic step for a check,
 * and compares them by the same rule as the in-memory store.
 */
#include "auth/captcha_redis_store.hpp"

#include <chrono>

#include "cache/redis_pool.hpp"
#include "frame/log.hpp"

namespace velmo::auth {

void RedisCaptchaAnswers::put(std::string id, std::string answer) {
    // EX takes whole seconds: the ten minutes become 600.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kCaptchaExpiry).count();
    try {
        pool_.command({"SET", keyOf(id), answer, "EX", std::to_string(seconds)});
    } catch (const cache::RedisError& e) {
        VLOG_ERROR("captcha answer cannot be stored in Redis: {}", e.what());
    }
}

bool RedisCaptchaAnswers::verify(std::string_view id, std::string_view answer) {
    try {
        const auto reply = pool_.command({"GETDEL", keyOf(id)});
        // A missing key yields no text, so it fails before any comparison.
        return reply.isText() && answerMatches(reply.text(), answer);
    } catch (const cache::RedisError& e) {
        VLOG_ERROR("captcha answer cannot be read from Redis: {}", e.what());
        return false;
    }
}

std::optional<std::string> RedisCaptchaAnswers::peek(std::string_view id) const {
    // A RedisError passes through to the caller here.
    const auto reply = pool_.command({"GET", keyOf(id)});
    if (!reply.isText()) return std::nullopt;
    return std::string(reply.text());
}

}  // namespace velmo::auth
