#pragma once
// The location of a client address, from the IP-location web service, for the sign-in and operation logs.

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::frame {
class Config;
}

namespace velmo::audit {

/// Where the IP-location web service lives and how long one lookup may take.
struct IpLocationSettings {
    std::string address;    ///< base URL of the service, e.g. "http://whois.example.com"; empty: no lookups
    long timeoutMs = 3000;  ///< limit for the whole request, connection included

    /// Reads ipLocation.Address and ipLocation.TimeoutMs.
    static IpLocationSettings fromConfig(const frame::Config& config);
};

/// "内网IP" for "127.0.0.1" and "[::1]"; otherwise "<province> <city>" from the location service, or ""
/// on any failure (empty address, no service, no reply, HTTP error, unreadable body, non-zero code).
/// Blocks for up to settings.timeoutMs; never throws.
std::string getCityByIp(const IpLocationSettings& settings, std::string_view ip);

/// As getCityByIp, but nullopt when the service could not be asked or did not answer 2xx (so a caller
/// can tell a dead service from an address it does not know); the request is abandoned as soon as
/// `*cancel` becomes true.
std::optional<std::string> lookupCityByIp(const IpLocationSettings& settings, std::string_view ip,
                                          const std::atomic<bool>* cancel = nullptr);

/// Converts GBK text to UTF-8, dropping bytes that are not valid GBK.
std::string gbkToUtf8(std::string_view gbk);

}  // namespace velmo::audit
