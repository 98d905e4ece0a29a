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
    // An answer that cannot be had is kept as an admission too, so that a database fault costs one failed
    // read per account and second, not one per request.
    const bool active = lookup_(userId).value_or(true);
    answers_.set(key, active, life_);
    return active;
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
