#include "monitor/local_address.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

namespace velmo::monitor {

namespace {

bool isGlobalUnicast4(const in_addr& addr) {
    uint32_t a = ntohl(addr.s_addr);
    if (a == 0 || a == 0xffffffffu) return false;  // unspecified, limited broadcast
    if ((a >> 24) == 127) return false;            // loopback
    if ((a >> 16) == 0xa9fe) return false;         // link-local 169.254/16
    if ((a >> 28) == 0xe) return false;            // multicast 224/4
    return true;
}

bool isGlobalUnicast6(const in6_addr& addr) {
    const uint8_t* b = addr.s6_addr;
    if (IN6_IS_ADDR_UNSPECIFIED(&addr) || IN6_IS_ADDR_LOOPBACK(&addr)) return false;
    if (b[0] == 0xff) return false;                           // multicast ff00::/8
    // The mask keeps the top two bits of the second byte, so fe80 to febf match and fec0 does not.
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return false;  // link-local fe80::/10
    if (IN6_IS_ADDR_V4MAPPED(&addr)) {
        in_addr v4{};
        std::memcpy(&v4.s_addr, b + 12, 4);
        return isGlobalUnicast4(v4);
    }
    return true;
}

}  // namespace

std::pair<std::string, std::string> getLocalIp() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return {std::string(), std::strerror(errno)};
    // Frees the list on each return below, including those inside the loop.
    std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> guard(list, &::freeifaddrs);
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        // An interface without an address is listed with a null pointer.
        if (it->ifa_addr == nullptr) continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (it->ifa_addr->sa_family == AF_INET) {
            const auto& addr = reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr;
            if (isGlobalUnicast4(addr) && ::inet_ntop(AF_INET, &addr, text, sizeof text) != nullptr) {
                return {text, std::string()};
            }
        } else if (it->ifa_addr->sa_family == AF_INET6) {
            const auto& addr = reinterpret_cast<const sockaddr_in6*>(it->ifa_addr)->sin6_addr;
            if (isGlobalUnicast6(addr) && ::inet_ntop(AF_INET6, &addr, text, sizeof text) != nullptr) {
                return {text, std::string()};
            }
        }
    }
    return {};
}

}  // namespace velmo::monitor
