#include "audit/user_agent.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

namespace velmo::audit {

namespace {

constexpr std::string_view kUnknown = "Unknown";

/// A browser or client recognised by `marker`; its version follows `versionAfter` (none when absent).
struct BrowserRule {
    std::string_view name;
    std::string_view marker;
    std::string_view versionAfter;
};

// Crawlers and tools, checked before any browser because some of them imitate a browser's text.
constexpr BrowserRule kClientRules[] = {
    {"Googlebot", "Googlebot", "Googlebot/"},
    {"bingbot", "bingbot", "bingbot/"},
    {"Baiduspider", "Baiduspider", "Baiduspider/"},
    {"curl", "curl/", "curl/"},
    {"Wget", "Wget/", "Wget/"},
    {"python-requests", "python-requests/", "python-requests/"},
    {"Go-http-client", "Go-http-client/", "Go-http-client/"},
    {"PostmanRuntime", "PostmanRuntime/", "PostmanRuntime/"},
};

// First match wins. Most browsers also send the tokens of the engines they derive from (Edge, Opera,
// Samsung Internet and WeChat all say "Chrome/... Safari/..."), so the derived ones come first and Safari,
// whose token every WebKit browser carries, comes last.
constexpr BrowserRule kBrowserRules[] = {
    {"Edge", "Edg/", "Edg/"},
    {"Edge", "EdgA/", "EdgA/"},
    {"Edge", "EdgiOS/", "EdgiOS/"},
    {"Edge", "Edge/", "Edge/"},
    {"Opera", "OPR/", "OPR/"},
    {"Opera", "Opera", "Opera/"},
    {"Samsung Internet", "SamsungBrowser/", "SamsungBrowser/"},
    {"UC Browser", "UCBrowser/", "UCBrowser/"},
    {"WeChat", "MicroMessenger/", "MicroMessenger/"},
    {"QQBrowser", "QQBrowser/", "QQBrowser/"},
    {"Firefox", "Firefox/", "Firefox/"},
    {"Firefox", "FxiOS/", "FxiOS/"},
    {"Chrome", "CriOS/", "CriOS/"},
    {"Chrome", "Chrome/", "Chrome/"},
    {"IE", "MSIE ", "MSIE "},
    {"IE", "Trident/", "rv:"},
    {"Safari", "Safari/", "Version/"},
};

enum class OsVersion { None, Dotted, WindowsNt };

/// A system recognised by `marker`, optionally followed by its version.
struct OsRule {
    std::string_view marker;
    std::string_view name;
    OsVersion version;
};

// First match wins: phones mention the desktop system they resemble ("like Mac OS X", "Linux; Android",
// "Windows Phone 10.0; Android 6.0.1"), and Chrome OS says "X11; CrOS".
constexpr OsRule kOsRules[] = {
    {"Windows Phone", "Windows Phone", OsVersion::None},
    {"iPhone OS", "iOS", OsVersion::Dotted},
    {"CPU OS", "iOS", OsVersion::Dotted},
    {"iPhone", "iOS", OsVersion::None},
    {"iPad", "iOS", OsVersion::None},
    {"iPod", "iOS", OsVersion::None},
    {"Android", "Android", OsVersion::Dotted},
    {"CrOS", "Chrome OS", OsVersion::None},
    {"Windows NT", "Windows", OsVersion::WindowsNt},
    {"Windows", "Windows", OsVersion::None},
    {"Mac OS X", "Mac OS X", OsVersion::Dotted},
    {"Macintosh", "Mac OS X", OsVersion::None},
    {"Linux", "Linux", OsVersion::None},
};

/// Windows reports its kernel version; Windows 11 still says NT 10.0, so it cannot be told apart.
constexpr std::pair<std::string_view, std::string_view> kWindowsNames[] = {
    {"10.0", "Windows 10"},   {"6.3", "Windows 8.1"}, {"6.2", "Windows 8"},  {"6.1", "Windows 7"},
    {"6.0", "Windows Vista"}, {"5.2", "Windows XP"},  {"5.1", "Windows XP"},
};

bool isVersionChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_'; }

/// The version token that starts at `pos`: letters, digits, dots and underscores.
std::string_view versionAt(std::string_view ua, size_t pos) {
    size_t end = pos;
    while (end < ua.size() && isVersionChar(ua[end])) ++end;
    return ua.substr(pos, end - pos);
}

/// The numeric version that starts at `pos`, Apple's "17_2" written as "17.2".
std::string osVersionAt(std::string_view ua, size_t pos) {
    std::string version;
    for (; pos < ua.size(); ++pos) {
        const char c = ua[pos];
        if (c == '_') {
            version += '.';
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            version += c;
        } else {
            break;
        }
    }
    return version;
}

std::string withVersion(std::string_view name, std::string_view version) {
    std::string out(name);
    if (!version.empty()) {
        out += ' ';
        out += version;
    }
    return out;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

/// A crawler not in the table, named as it names itself: "SomeBot/1.0" anywhere, or a bare "Somespider"
/// in a "(compatible; ...)" group.
std::string genericCrawler(std::string_view ua) {
    constexpr std::string_view kSeparators = " \t;(),";
    constexpr std::string_view kWords[] = {"bot", "spider", "crawler"};
    // A bare word is trusted only where crawlers announce themselves; elsewhere it may be a phone model
    // such as "CUBOT".
    const bool announced = ua.find("compatible") != std::string_view::npos;
    size_t pos = 0;
    while (pos < ua.size()) {
        const size_t start = ua.find_first_not_of(kSeparators, pos);
        if (start == std::string_view::npos) break;
        size_t end = ua.find_first_of(kSeparators, start);
        if (end == std::string_view::npos) end = ua.size();
        const std::string_view token = ua.substr(start, end - start);
        pos = end;
        const size_t slash = token.find('/');
        if (slash == 0) continue;
        // In a link such as "+http://example.com/bot.html" the part before the first "/" is "+http:".
        const std::string_view name = token.substr(0, slash);
        const std::string lowered = lower(name);
        for (std::string_view word : kWords) {
            if (slash != std::string_view::npos && lowered.find(word) != std::string::npos) {
                return withVersion(name, versionAt(token, slash + 1));
            }
            if (slash == std::string_view::npos && announced && lowered.size() > word.size() &&
                lowered.ends_with(word)) {
                return std::string(name);
            }
        }
    }
    return {};
}

template <size_t N>
std::optional<std::string> firstMatch(std::string_view ua, const BrowserRule (&rules)[N]) {
    for (const BrowserRule& rule : rules) {
        if (ua.find(rule.marker) == std::string_view::npos) continue;
        std::string_view version;
        if (const size_t at = ua.find(rule.versionAfter); at != std::string_view::npos) {
            version = versionAt(ua, at + rule.versionAfter.size());
        }
        return withVersion(rule.name, version);
    }
    return std::nullopt;
}

std::string parseBrowser(std::string_view ua) {
    if (auto client = firstMatch(ua, kClientRules)) return *client;
    if (auto crawler = genericCrawler(ua); !crawler.empty()) return crawler;
    if (auto browser = firstMatch(ua, kBrowserRules)) return *browser;
    return std::string(kUnknown);
}

std::string parseOs(std::string_view ua) {
    for (const OsRule& rule : kOsRules) {
        const size_t at = ua.find(rule.marker);
        if (at == std::string_view::npos) continue;
        size_t pos = at + rule.marker.size();
        if (pos < ua.size() && ua[pos] == ' ') ++pos;
        switch (rule.version) {
            case OsVersion::None:
                return std::string(rule.name);
            case OsVersion::Dotted:
                return withVersion(rule.name, osVersionAt(ua, pos));
            case OsVersion::WindowsNt: {
                const std::string version = osVersionAt(ua, pos);
                for (const auto& [nt, name] : kWindowsNames) {
                    if (version == nt) return std::string(name);
                }
                return withVersion("Windows NT", version);
            }
        }
    }
    return std::string(kUnknown);
}

}  // namespace

UserAgentInfo parseUserAgent(std::string_view ua) {
    const size_t first = ua.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return {parseBrowser(ua), parseOs(ua)};
}

}  // namespace velmo::audit
