#include "auth/account_gate.hpp"

#include <exception>
#include <string>
#include <utility>

#include "auth/token_check.hpp"
#include "auth/token_service.hpp"
#include "frame/log.hpp"

namespace velmo::auth {

AccountGate::AccountGate(Lookup lookup, std::chrono::milliseconds life, cache::MemoryCache::NowFn now)
    : lookup_(std::move(lookup)), life_(life), answers_(std::move(now)) {}

bool AccountGate::admits(uint64_t userId) {
    const std::string key = std::to_string(userId);
    if (auto kept = answers_.getShared(key)) return kept->get<bool>();
    const std::optional<bool> active = lookup_(userId);
    if (!active) return true;
    answers_.set(key, *active, life_);
    return *active;
}

void AccountGate::forget(uint64_t userId) { answers_.remove(std::to_string(userId)); }

org::EndSessions sessionEnder(TokenService& tokens, AccountGate& gate) {
    return [&tokens, &gate](uint64_t userId, const frame::Request* keep) {
        gate.forget(userId);
        try {
            const size_t ended = tokens.endUserSessions(userId, keep ? sessionUserKey(*keep) : std::string());
            VLOG_INFO("sessions of user {} ended: {}", userId, ended);
        } catch (const std::exception& e) {
            VLOG_ERROR("sessions of user {} cannot be ended: {}", userId, e.what());
        }
    };
}

}  // namespace velmo::auth
