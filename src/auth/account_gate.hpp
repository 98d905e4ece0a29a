#pragma once
// Whether an account may still use its sessions. Ending the sessions of an account when it is frozen or
// deleted takes effect at once; this check also stops a session that outlived its account in another
// way (one stored by another server in Redis, or a sign-in that raced the change).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "cache/memory_cache.hpp"
#include "org/account_settings.hpp"

namespace velmo::auth {

class AccountGate {
  public:
    /// True: the account's row exists and is not frozen; false: it is gone or frozen; nullopt: the
    /// answer cannot be had now (the database fails). May throw frame::WouldBlock on a network thread.
    using Lookup = std::function<std::optional<bool>(uint64_t userId)>;

    /// Answers are kept for `life`, so the table is read at most once per account in that time.
    explicit AccountGate(Lookup lookup, std::chrono::milliseconds life = std::chrono::seconds(1),
                         cache::MemoryCache::NowFn now = &cache::MemoryCache::Clock::now);

    /// Whether sessions of `userId` may go on. An account whose state cannot be read is admitted (for
    /// `life` too): its sessions were ended when it changed, and a database fault must not sign
    /// everybody out.
    bool admits(uint64_t userId);
    /// Drops the kept answer for `userId`, so that its next check reads the table (after a change).
    void forget(uint64_t userId);

  private:
    Lookup lookup_;
    std::chrono::milliseconds life_;
    cache::MemoryCache answers_;  // bounded by its sweep: at most the accounts seen in `life_`, twice
};

class TokenService;

/// Ends an account's sessions in `tokens` (all, or all but the one the token check validated for the
/// request `keep`) and drops its kept answer in `gate`. A store failure is logged; the change of the
/// account stands and `gate` refuses what is left once the row says so.
org::EndSessions sessionEnder(TokenService& tokens, AccountGate& gate);

}  // namespace velmo::auth
