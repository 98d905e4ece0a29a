#include "auth/login_guard.hpp"

#include <fmt/format.h>

#include <stdexcept>
#include <utility>

#include "cache/cache.hpp"
#include "crypto/crypto.hpp"
#include "frame/api_error.hpp"
#include "frame/config.hpp"
#include "frame/metrics.hpp"

namespace velmo::auth {

namespace {

int64_t notNegative(const frame::Config& config, const char* key, int64_t fallback) {
    const int64_t value = config.getInt(key, fallback);
    if (value < 0) throw std::runtime_error(fmt::format("{} must not be negative, not {}", key, value));
    return value;
}

/// The user name as the accounts table compares it: its collation ignores ASCII letter case and trailing
/// blanks.
std::string accountName(std::string_view userName) {
    while (!userName.empty() && userName.back() == ' ') userName.remove_suffix(1);
    std::string out(userName);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

LoginGuardSettings LoginGuardSettings::fromConfig(const frame::Config& config, std::string keyPrefix) {
    LoginGuardSettings s;
    s.maxFailures = notNegative(config, "system.loginMaxFailures", s.maxFailures);
    s.lockMinutes = notNegative(config, "system.loginLockMinutes", s.lockMinutes);
    s.addressLimit = notNegative(config, "system.loginAddressLimit", s.addressLimit);
    s.captchaAddressLimit = notNegative(config, "system.captchaAddressLimit", s.captchaAddressLimit);
    if (s.lockMinutes < 1) throw std::runtime_error("system.loginLockMinutes must be at least 1");
    s.keyPrefix = std::move(keyPrefix);
    return s;
}

namespace {

/// Sign-ins the guard refused: "locked" for a locked user name, "address" for the address limit.
void countRefusal(const char* reason) {
    frame::metrics::Registry::process()
        .counter("velmo_login_lockouts_total", "Sign-ins refused by the lock of a name or the address limit.",
                 {{"reason", reason}})
        .inc();
}

}  // namespace

std::string LoginGuard::failureKey(std::string_view userName) const {
    // Hashed: the name is the client's text, of any length.
    return settings_.keyPrefix + "loginFailures:" + crypto::md5Hex(accountName(userName));
}

std::string LoginGuard::addressKey(std::string_view ip) const {
    return settings_.keyPrefix + "loginAttempts:" + std::string(ip);
}

std::string LoginGuard::captchaKey(std::string_view ip) const {
    return settings_.keyPrefix + "captchaRequests:" + std::string(ip);
}

void LoginGuard::admitPerMinute(const std::string& key, int64_t limit, const char* refusal) const {
    if (limit == 0) return;
    const auto calls = cache_.increment(key, 1, std::chrono::minutes(1), cache::CounterLife::FromFirst);
    if (calls && *calls > limit) throw frame::ApiError(refusal);
}

void LoginGuard::admitAddress(std::string_view ip) const {
    try {
        admitPerMinute(addressKey(ip), settings_.addressLimit, kTooManyAttempts);
    } catch (const frame::ApiError&) {
        countRefusal("address");
        throw;
    }
}

void LoginGuard::admitCaptcha(std::string_view ip) const {
    admitPerMinute(captchaKey(ip), settings_.captchaAddressLimit, kTooManyCaptchas);
}

void LoginGuard::admitUser(std::string_view userName) const {
    if (settings_.maxFailures == 0) return;
    const std::string key = failureKey(userName);
    // A locked name is refused without counting, so refusals do not prolong the lock.
    const auto failures = cache_.count(key);
    const bool locked = failures && *failures >= settings_.maxFailures;
    // Counted before the password is checked: of the sign-ins that read the count at the same time, only
    // as many as the limit allows come through.
    const auto counted =
        locked ? failures : cache_.increment(key, 1, lockTime(), cache::CounterLife::FromLast);
    if (locked || (counted && *counted > settings_.maxFailures)) {
        countRefusal("locked");
        throw frame::ApiError(
            fmt::format("登录失败次数过多，账号已锁定{}分钟，请稍后再试", settings_.lockMinutes));
    }
}

void LoginGuard::releaseAttempt(std::string_view userName) const {
    if (settings_.maxFailures == 0) return;
    cache_.increment(failureKey(userName), -1, lockTime(), cache::CounterLife::FromFirst);
}

void LoginGuard::recordSuccess(std::string_view userName) const {
    if (settings_.maxFailures == 0) return;
    cache_.remove(failureKey(userName));
}

}  // namespace velmo::auth
