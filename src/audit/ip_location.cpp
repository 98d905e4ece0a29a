#include "audit/ip_location.hpp"

#include <curl/curl.h>
#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "frame/config.hpp"
#include "frame/log.hpp"
#include "frame/network_thread.hpp"

namespace velmo::audit {

namespace {

constexpr std::string_view kInternalAddress = "内网IP";
constexpr std::string_view kLocationPath = "/ipJson.jsp?json=true&ip=";
// The service answers a few hundred bytes; anything much larger is not a location reply.
constexpr size_t kMaxReplyBytes = 64 * 1024;

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlFreeDeleter {
    void operator()(char* p) const { curl_free(p); }
};

// curl_global_init is not guaranteed thread-safe on every build, and lookups run on worker pools.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t collectBody(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    size_t n = size * count;
    if (body->size() + n > kMaxReplyBytes) return 0;  // makes curl abort with CURLE_WRITE_ERROR
    body->append(data, n);
    return n;
}

// Makes curl abort a transfer once the flag it watches is set.
int abortWhenSet(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(flag);
    return cancel != nullptr && cancel->load() ? 1 : 0;
}

// The body of a successful GET, or nullopt for a transport failure or a non-2xx status.
std::optional<std::string> httpGet(const std::string& url, long timeoutMs, const std::atomic<bool>* cancel) {
    frame::mayBlock();  // an outside service: never on a network thread
    initCurlOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return std::nullopt;
    std::string body;
    // No keep-alive: the peer is asked to close, and curl never parks the connection for reuse.
    std::unique_ptr<curl_slist, SlistDeleter> headers(curl_slist_append(nullptr, "Connection: close"));
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
    // Signals cannot interrupt a resolver on a worker thread safely.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    if (cancel != nullptr) {
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, abortWhenSet);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    }
    CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        VLOG_WARN("IP location request {} failed: {}", url, curl_easy_strerror(rc));
        return std::nullopt;
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status >= 300) {
        VLOG_WARN("IP location request {} answered HTTP {}", url, status);
        return std::nullopt;
    }
    return body;
}

std::string escapeQueryValue(std::string_view value) {
    std::unique_ptr<char, CurlFreeDeleter> escaped(
        curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size())));
    return escaped ? std::string(escaped.get()) : std::string();
}

std::string textMember(const nlohmann::json& object, const char* name) {
    auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string cityFromReply(std::string_view gbkBody) {
    auto reply = nlohmann::json::parse(gbkToUtf8(gbkBody), nullptr, /*allow_exceptions=*/false);
    if (!reply.is_object()) return {};
    auto code = reply.find("code");
    if (code != reply.end() && !code->is_null() && !(code->is_number() && code->get<double>() == 0.0)) {
        return {};
    }
    return textMember(reply, "pro") + " " + textMember(reply, "city");
}

}  // namespace

std::string gbkToUtf8(std::string_view gbk) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(gbk);
    std::string out;
    out.reserve(gbk.size() * 3 / 2 + 16);
    char buffer[1024];
    char* in = const_cast<char*>(gbk.data());
    size_t inLeft = gbk.size();
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (rc != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        if (errno == EILSEQ) {
            // Drop the offending byte and go on, so one bad byte costs one character, not the reply.
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        break;  // EINVAL: a truncated multi-byte sequence at the end is dropped
    }
    iconv_close(cd);
    return out;
}

IpLocationSettings IpLocationSettings::fromConfig(const frame::Config& config) {
    const IpLocationSettings defaults;
    return {config.getString("ipLocation.Address"),
            static_cast<long>(config.getInt("ipLocation.TimeoutMs", defaults.timeoutMs))};
}

std::optional<std::string> lookupCityByIp(const IpLocationSettings& settings, std::string_view ip,
                                          const std::atomic<bool>* cancel) {
    if (ip.empty()) return std::string();
    if (ip == "[::1]" || ip == "127.0.0.1") return std::string(kInternalAddress);
    if (settings.address.empty()) return std::string();
    try {
        std::string base = settings.address;
        if (!base.empty() && base.back() == '/') base.pop_back();
        auto body =
            httpGet(base + std::string(kLocationPath) + escapeQueryValue(ip), settings.timeoutMs, cancel);
        if (!body) return std::nullopt;
        return cityFromReply(*body);
    } catch (const std::exception& e) {
        VLOG_ERROR("IP location of {} failed: {}", ip, e.what());
        return std::nullopt;
    }
}

std::string getCityByIp(const IpLocationSettings& settings, std::string_view ip) {
    return lookupCityByIp(settings, ip).value_or(std::string());
}

}  // namespace velmo::audit
