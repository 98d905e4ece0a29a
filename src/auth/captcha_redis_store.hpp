#pragma once
// Captcha answers in Redis, for several processes behind one address: a captcha drawn by one process is
// answered at another.

#include <optional>
#include <string>
#include <string_view>

#include "auth/captcha_service.hpp"

namespace velmo::cache {
class RedisPool;
}

namespace velmo::auth {

/// Each answer is a text under `prefix` + the captcha's id with the captcha's lifetime; a check takes it
/// with GETDEL, so of two checks of one id in any processes only one can see the answer.
class RedisCaptchaAnswers final : public CaptchaAnswers {
  public:
    /// `pool` must outlive the store.
    RedisCaptchaAnswers(cache::RedisPool& pool, std::string prefix)
        : pool_(pool), prefix_(std::move(prefix)) {}

    /// A Redis failure is logged: that captcha cannot be answered.
    void put(std::string id, std::string answer) override;
    /// A Redis failure is logged and fails the check.
    bool verify(std::string_view id, std::string_view answer) override;
    std::optional<std::string> peek(std::string_view id) const override;

  private:
    std::string keyOf(std::string_view id) const { return prefix_ + std::string(id); }

    cache::RedisPool& pool_;
    const std::string prefix_;
};

}  // namespace velmo::auth
