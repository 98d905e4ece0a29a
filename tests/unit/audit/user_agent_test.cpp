// Browser and system names from real User-Agent texts of current browsers, crawlers and tools.

#include "audit/user_agent.hpp"

#include <gtest/gtest.h>

namespace velmo::audit {
namespace {

// Runs a table of User-Agent texts through parseUserAgent and compares the browser and the system
// it names with the expected ones. Each row holds the text and both answers, and a single test
// walks over all rows. The rows share no state and their order carries no meaning, so a new client
// needs just one more row. What the table mainly pins down is which token wins when a text names
// several products.
struct UaCase {
    const char* ua;
    // Name and version with a blank between them, the version as long as the token gives it. The
    // name may differ from the token: "Edg" gives Edge, "OPR" Opera, "CriOS" Chrome and
    // "MicroMessenger" WeChat. Safari's version comes from "Version/17.2", not from
    // "Safari/605.1.15", and that of IE 11 from "rv:11.0". A token without a version, such as
    // Bytespider, gives the name alone.
    const char* browser;
    // Windows NT numbers become product names: 6.1 is Windows 7, 6.2 is 8, 6.3 is 8.1 and 10.0 is
    // 10. Underscores in Apple versions become dots, so "10_15_7" gives 10.15.7. Linux, Chrome OS
    // and Windows Phone are named without a version.
    const char* os;
};

// Most texts carry tokens of other products, so the parser's order of checks matters. The Edge and
// Opera rows also contain "Chrome" and "Safari", and the Chrome rows contain "Safari", so the more
// specific name must win. The same holds for systems: Android rows may say "Linux", iPhone rows
// say "like Mac OS X", and the Windows Phone row names Android 6.0.1. A change to that order
// should be checked against these rows.
const UaCase kCases[] = {
    // Desktop browsers.
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
     "Safari/537.36",
     "Chrome 120.0.0.0", "Windows 10"},
    {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/120.0.0.0 Safari/537.36",
     "Chrome 120.0.0.0", "Mac OS X 10.15.7"},
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:121.0) Gecko/20100101 Firefox/121.0", "Firefox 121.0",
     "Windows 10"},
    {"Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0", "Firefox 121.0", "Linux"},
    {"Mozilla/5.0 (X11; Ubuntu; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0", "Firefox 121.0",
     "Linux"},
    {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10.15; rv:121.0) Gecko/20100101 Firefox/121.0", "Firefox 121.0",
     "Mac OS X 10.15"},
    {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
     "Version/17.2 Safari/605.1.15",
     "Safari 17.2", "Mac OS X 10.15.7"},
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
     "Safari/537.36 Edg/120.0.0.0",
     "Edge 120.0.0.0", "Windows 10"},
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
     "Safari/537.36 OPR/106.0.0.0",
     "Opera 106.0.0.0", "Windows 10"},
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/94.0.4606.71 Safari/537.36 Core/1.94.202.400 QQBrowser/11.9.5355.400",
     "QQBrowser 11.9.5355.400", "Windows 10"},
    {"Mozilla/5.0 (Windows NT 6.3; Win64; x64; rv:115.0) Gecko/20100101 Firefox/115.0", "Firefox 115.0",
     "Windows 8.1"},
    {"Mozilla/5.0 (Windows NT 6.1; WOW64; Trident/7.0; rv:11.0) like Gecko", "IE 11.0", "Windows 7"},
    {"Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.2; Trident/6.0)", "IE 10.0", "Windows 8"},
    {"Mozilla/5.0 (X11; CrOS x86_64 14541.0.0) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
     "Safari/537.36",
     "Chrome 120.0.0.0", "Chrome OS"},

    // Phones and tablets.
    {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
     "Version/17.2 Mobile/15E148 Safari/604.1",
     "Safari 17.2", "iOS 17.2"},
    {"Mozilla/5.0 (iPad; CPU OS 17_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
     "Version/17.2 Mobile/15E148 Safari/604.1",
     "Safari 17.2", "iOS 17.2"},
    {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
     "CriOS/120.0.6099.119 Mobile/15E148 Safari/604.1",
     "Chrome 120.0.6099.119", "iOS 17.2"},
    {"Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.6099.144 "
     "Mobile Safari/537.36",
     "Chrome 120.0.6099.144", "Android 10"},
    {"Mozilla/5.0 (Linux; Android 14; SM-S918B) AppleWebKit/537.36 (KHTML, like Gecko) "
     "SamsungBrowser/23.0 Chrome/115.0.0.0 Mobile Safari/537.36",
     "Samsung Internet 23.0", "Android 14"},
    {"Mozilla/5.0 (Linux; U; Android 10; en-US; RMX1911 Build/QKQ1.200209.002) AppleWebKit/537.36 (KHTML, "
     "like Gecko) Version/4.0 Chrome/78.0.3904.108 UCBrowser/13.4.0.1306 Mobile Safari/537.36",
     "UC Browser 13.4.0.1306", "Android 10"},
    {"Mozilla/5.0 (Linux; Android 13; V2148A Build/TP1A.220624.014; wv) AppleWebKit/537.36 (KHTML, like "
     "Gecko) Version/4.0 Chrome/111.0.5563.116 Mobile Safari/537.36 XWEB/5197 MMWEBSDK/20230805 "
     "MMWEBID/1234 MicroMessenger/8.0.42.2460(0x28002A35) WeChat/arm64 Weixin NetType/WIFI "
     "Language/zh_CN ABI/arm64",
     "WeChat 8.0.42.2460", "Android 13"},
    {"Mozilla/5.0 (iPhone; CPU iPhone OS 16_6 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
     "Mobile/15E148 MicroMessenger/8.0.44(0x18002c2e) NetType/WIFI Language/zh_CN",
     "WeChat 8.0.44", "iOS 16.6"},
    {"Mozilla/5.0 (Android 14; Mobile; rv:121.0) Gecko/121.0 Firefox/121.0", "Firefox 121.0", "Android 14"},
    {"Mozilla/5.0 (Windows Phone 10.0; Android 6.0.1; Microsoft; Lumia 950) AppleWebKit/537.36 (KHTML, "
     "like Gecko) Chrome/52.0.2743.116 Mobile Safari/537.36 Edge/15.15063",
     "Edge 15.15063", "Windows Phone"},
    // A phone model that merely contains "bot" is no crawler.
    {"Mozilla/5.0 (Linux; Android 9; CUBOT_X19 Build/PPR1.180610.011) AppleWebKit/537.36 (KHTML, like "
     "Gecko) Chrome/120.0.6099.144 Mobile Safari/537.36",
     "Chrome 120.0.6099.144", "Android 9"},

    // Crawlers: they come before the browser tokens some of them copy.
    {"Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)", "Googlebot 2.1", "Unknown"},
    {"Mozilla/5.0 (Linux; Android 6.0.1; Nexus 5X Build/MMB29P) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/119.0.6045.199 Mobile Safari/537.36 (compatible; Googlebot/2.1; "
     "+http://www.google.com/bot.html)",
     "Googlebot 2.1", "Android 6.0.1"},
    {"Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; bingbot/2.0; "
     "+http://www.bing.com/bingbot.htm) Chrome/116.0.1938.76 Safari/537.36",
     "bingbot 2.0", "Unknown"},
    {"Mozilla/5.0 (compatible; Baiduspider/2.0; +http://www.baidu.com/search/spider.html)", "Baiduspider 2.0",
     "Unknown"},
    {"Mozilla/5.0 (compatible; AhrefsBot/7.0; +http://ahrefs.com/robot/)", "AhrefsBot 7.0", "Unknown"},
    {"Mozilla/5.0 (Linux; Android 5.0) AppleWebKit/537.36 (KHTML, like Gecko) Mobile Safari/537.36 "
     "(compatible; Bytespider; spider-feedback@bytedance.com)",
     "Bytespider", "Android 5.0"},

    // Tools.
    {"curl/8.4.0", "curl 8.4.0", "Unknown"},
    {"Wget/1.21.3", "Wget 1.21.3", "Unknown"},
    {"python-requests/2.31.0", "python-requests 2.31.0", "Unknown"},
    {"Go-http-client/1.1", "Go-http-client 1.1", "Unknown"},
    {"PostmanRuntime/7.36.0", "PostmanRuntime 7.36.0", "Unknown"},

    // Nothing to recognise.
    {"SomeClient", "Unknown", "Unknown"},
    {"", "", ""},
    {"   ", "", ""},
};

// Browser and system are judged separately: curl is named while its system is "Unknown", and the
// Googlebot row with a phone's text still gives Android 6.0.1. "Unknown" means that a text was
// sent but not recognised; an empty text or one of blanks alone gives two empty strings.
TEST(UserAgent, NamesBrowserAndSystem) {
    for (const auto& c : kCases) {
        const UserAgentInfo info = parseUserAgent(c.ua);
        // A mismatch does not stop the loop, so one run shows every failing row and a wrong
        // browser does not hide a wrong system. The text is printed because all rows share one
        // test name.
        EXPECT_EQ(info.browser, c.browser) << c.ua;
        EXPECT_EQ(info.os, c.os) << c.ua;
    }
}

}  // namespace
}  // namespace velmo::audit
