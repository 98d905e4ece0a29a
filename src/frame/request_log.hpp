#pragma once
// The access log: one info line per answered request.
//
//     GET /system/auth/menuList 200 code=0 3.21ms 127.0.0.1
//
// Method, path without the query text, HTTP status, the envelope code of a JSON reply ("-" for other
// replies), the time from the request's arrival to the reply being written, and the connection's
// client address. Nothing else of the request is written: no query value, no header (so no token),
// no body (so no password).

#include <chrono>
#include <string>

#include "frame/request.hpp"

namespace velmo::frame {

/// The access-log line of an answered request; control characters of the path are written as "?".
std::string requestLogLine(const Request& request, std::chrono::nanoseconds duration);

}  // namespace velmo::frame
