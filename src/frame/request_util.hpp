#pragma once
// Request utilities: the client's address and the request's own base address.

#include <string>
#include <utility>

#include "frame/request.hpp"

namespace velmo::frame {

/// The client address: X-Forwarded-For as a whole when set, else the first non-empty of Proxy-Client-IP,
/// WL-Proxy-Client-IP, HTTP_CLIENT_IP, HTTP_X_FORWARDED_FOR, X-Real-IP, else the peer address.
std::string getClientIp(const Request& request);

/// "scheme://host:port/" of the request (port empty when the Host header has none), or the error
/// "解析附件路径失败" as the second member when the address cannot be read.
std::pair<std::string, std::string> getDomain(const Request& request);

}  // namespace velmo::frame
