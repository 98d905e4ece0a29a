#pragma once
// The reply envelope {"code", "data", "msg"} and the operations that write it.
//
// Writing a reply never throws: a handler or middleware stops the request by returning after the write.
// Code deep inside a service stops it by throwing ApiError (a failure envelope) or, after writing its
// own reply, by calling jsonExit.

#include <string_view>

#include "frame/json.hpp"
#include "frame/request.hpp"

namespace velmo::frame {

/// Thrown by jsonExit: the reply is written, nothing more of the request runs.
struct StopRequest {};

/// The envelope as a JSON object with keys code, data, msg in that order.
Json envelope(int code, std::string_view msg, Json data = nullptr);

/// Builds the envelope, writes it as the JSON reply and stores it, without its data, on the request as
/// "apiReturnRes".
void rJson(Request& request, int code, std::string_view msg, Json data = nullptr);
/// rJson with data that is already encoded; the reply is the same as for the data's JSON value.
void rJson(Request& request, int code, std::string_view msg, const JsonText& data);
/// rJson with code 0.
void susJson(Request& request, std::string_view msg, Json data = nullptr);
void susJson(Request& request, std::string_view msg, const JsonText& data);
/// rJson with code -1.
void failJson(Request& request, std::string_view msg, Json data = nullptr);
/// rJson with the given code, then stops the request from wherever it is called.
[[noreturn]] void jsonExit(Request& request, int code, std::string_view msg, Json data = nullptr);

/// A plain-text reply (not-found, malformed requests).
void writeText(Reply& reply, unsigned status, std::string_view text);
/// A raw JSON reply that is not an envelope (token library replies).
void writeJson(Request& request, const Json& body);

}  // namespace velmo::frame
