#pragma once
// The access log: one info line per answered request.
//
//     GET /system/auth/menuList 200 code=0 3.21ms 127.0.0.1
//
// Method, path without the query text, HTTP status, the envelope code of a JSON reply ("-" for other
// replies), the time from the request's arrival to the reply being written, and the connection's
// client address; within a request every log line ends with " req=ID", this one too. In the JSON log
// format the same values are members of the line's object. Nothing else of the request is written: no query
// value, no header (so no token), no body (so no password).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frame/request.hpp"

namespace velmo::frame {

/// The access-log line of an answered request; control characters of the path are written as "?".
std::string requestLogLine(const Request& request, std::chrono::nanoseconds duration);

/// Writes the access line of an answered request at info level, under the request's id; `route` is the
/// route group label that served it.
void logRequest(const Request& request, std::string_view route, std::chrono::nanoseconds duration);

/// The envelope code of a JSON reply, nullopt for other replies.
std::optional<int64_t> envelopeCodeOf(const Request& request);

/// Longest X-Request-Id taken over from a client.
inline constexpr size_t kMaxRequestIdBytes = 64;

/// The id of a request: the client's X-Request-Id when it is 1 to kMaxRequestIdBytes letters, digits
/// or "-", "_", ".", ":"; else 16 new random hexadecimal digits (so a client cannot write arbitrary
/// text into the log through it).
std::string requestIdFor(std::string_view clientId);

}  // namespace velmo::frame
