#pragma once
// What the account and profile services share beyond the tables: the form of stored passwords, and what
// ends an account's sessions when its access or its password changes.

#include <cstdint>
#include <functional>

#include "org/passwords.hpp"

namespace velmo::frame {
class Request;
}

namespace velmo::org {

/// Ends the sessions of account `userId`, all of them, or all but the session of `keep` (a request of
/// that account). Called once a change that takes access away is stored; it reports its own failures.
using EndSessions = std::function<void(uint64_t userId, const frame::Request* keep)>;

struct AccountSettings {
    PasswordHasher passwords;  ///< system.passwordHash
    EndSessions endSessions;   ///< empty: sessions are left alone (tests of the tables only)
};

}  // namespace velmo::org
