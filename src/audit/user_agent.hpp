#pragma once
// Browser and operating system named by a User-Agent header, for the login log and the online list.

#include <string>
#include <string_view>

namespace velmo::audit {

/// What a User-Agent names: browser "Chrome 120.0.0.0", os "Windows 10"; "Unknown" when not recognised.
struct UserAgentInfo {
    std::string browser;
    std::string os;
};

/// Names the browser (with its version as written) and the system; both empty for an empty text.
UserAgentInfo parseUserAgent(std::string_view ua);

}  // namespace velmo::audit
