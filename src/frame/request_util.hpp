#pragma once
// Request utilities: the client's address, the files of a form field and the request's own base address.

#include <string>
#include <utility>
#include <vector>

#include "frame/request.hpp"

namespace velmo::frame {

/// The client address. From a trusted proxy (Request::fromTrustedProxy): X-Forwarded-For when set (its
/// first address when it lists several), else the first of Proxy-Client-IP, WL-Proxy-Client-IP,
/// HTTP_CLIENT_IP, HTTP_X_FORWARDED_FOR, X-Real-IP; a header value counts only when it reads as an IP
/// address. Otherwise, and from any other peer, the peer address.
std::string getClientIp(const Request& request);

/// Whether `text` is an IPv4 or IPv6 address (IPv6 optionally in square brackets).
bool isIpAddress(std::string_view text);

/// The files of form field `name`: those of `name`; if none, of `name[]`; if none, the first file of
/// each of `name[0]`, `name[1]`, ... up to the first index without a file.
std::vector<const UploadedFile*> formFiles(Request& request, std::string_view name);

/// "scheme://host:port/" of the request (port empty when the Host header has none), or the error
/// "解析附件路径失败" as the second member when the address cannot be read.
std::pair<std::string, std::string> getDomain(const Request& request);

}  // namespace velmo::frame
