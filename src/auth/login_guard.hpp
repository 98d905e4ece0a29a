#pragma once
// Limits on guessing passwords: a user name is locked for a while after repeated failed sign-ins, and a
// client address may try only so many sign-ins, and fetch only so many captchas, a minute. The counts live in
// the shared cache, so in Redis mode they hold across restarts and across servers.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace velmo::frame {
class Config;
}
namespace velmo::cache {
class TaggedCache;
}

namespace velmo::auth {

/// Answer to a sign-in from an address past its limit.
inline constexpr const char* kTooManyAttempts = "登录尝试过于频繁，请稍后再试";
/// Answer to a captcha request from an address past its limit.
inline constexpr const char* kTooManyCaptchas = "验证码获取过于频繁，请稍后再试";

/// The limits, fixed at start.
struct LoginGuardSettings {
    int64_t maxFailures = 5;    ///< system.loginMaxFailures: failures that lock a user name; 0: no lock
    int64_t lockMinutes = 10;   ///< system.loginLockMinutes: how long a lock lasts after the last failure
    int64_t addressLimit = 30;  ///< system.loginAddressLimit: sign-ins per minute and address; 0: no limit
    int64_t captchaAddressLimit =
        60;                 ///< system.captchaAddressLimit: captchas per minute and address; 0: none
    std::string keyPrefix;  ///< prefix of the counters' keys (the token session prefix)

    /// Reads the four system keys (absent: the defaults above) and takes `keyPrefix` as it is. Throws
    /// std::runtime_error for a negative value or a lock time below one minute.
    static LoginGuardSettings fromConfig(const frame::Config& config, std::string keyPrefix);
};

/// Counts failed sign-ins per user name and sign-ins per client address. Every check fails open: when the
/// cache cannot be used (logged by the cache) the attempt goes ahead. Thread-safe.
class LoginGuard {
  public:
    /// Counts in `cache`, which must outlive the guard.
    LoginGuard(LoginGuardSettings settings, cache::TaggedCache& cache)
        : settings_(std::move(settings)), cache_(cache) {}

    /// Counts one sign-in from `ip`; ApiError kTooManyAttempts when it is past the limit of its minute.
    void admitAddress(std::string_view ip) const;
    /// Counts one captcha for `ip`; ApiError kTooManyCaptchas when it is past the limit of its minute.
    void admitCaptcha(std::string_view ip) const;
    /// ApiError "登录失败次数过多，账号已锁定N分钟，请稍后再试" (N the lock time) while `userName` is locked.
    /// Otherwise counts the sign-in as a failure until it turns out otherwise (recordSuccess,
    /// releaseAttempt), so that sign-ins running at the same time never get past the limit together;
    /// each failure restarts the lock time.
    void admitUser(std::string_view userName) const;
    /// The admitted sign-in of `userName` succeeded: forgets its failures.
    void recordSuccess(std::string_view userName) const;
    /// The admitted sign-in of `userName` ended otherwise than with wrong credentials: it is no failure.
    void releaseAttempt(std::string_view userName) const;

    /// The cache key of the failures of a user name. Names that the database takes for the same account
    /// (letter case, trailing blanks) share one key.
    std::string failureKey(std::string_view userName) const;
    /// The cache key of the sign-ins of an address.
    std::string addressKey(std::string_view ip) const;
    /// The cache key of the captchas of an address.
    std::string captchaKey(std::string_view ip) const;
    /// The settings in effect.
    const LoginGuardSettings& settings() const { return settings_; }

  private:
    /// Counts one call under `key` in its minute; ApiError `refusal` past `limit` (0: no limit).
    void admitPerMinute(const std::string& key, int64_t limit, const char* refusal) const;
    std::chrono::milliseconds lockTime() const { return std::chrono::minutes(settings_.lockMinutes); }

    const LoginGuardSettings settings_;
    cache::TaggedCache& cache_;
};

}  // namespace velmo::auth
