#pragma once
// The host's own address, for the server figures.

#include <string>
#include <utility>

namespace velmo::monitor {

/// (first global unicast address of the host's interfaces, "") or ("", error) when the interfaces cannot
/// be listed; ("", "") when the host has no such address.
std::pair<std::string, std::string> getLocalIp();

}  // namespace velmo::monitor
