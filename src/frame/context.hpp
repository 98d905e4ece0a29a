#pragma once
// The signed-in user of a request, as the request-context middleware puts it into the request.

#include <cstdint>
#include <string>

#include "frame/json.hpp"

namespace velmo::frame {

/// The user stored in the token session at sign-in; all empty (id 0) when no one is signed in.
struct CtxUser {
    uint64_t id = 0;
    std::string userName;
    uint64_t deptId = 0;
    std::string userNickname;
    uint32_t userStatus = 0;
    int isAdmin = 0;
    std::string avatar;

    uint64_t getUserId() const { return id; }
};

/// Per-request context record.
struct Context {
    CtxUser user;
    Json data = Json::object();  ///< free per-request values
};

}  // namespace velmo::frame
