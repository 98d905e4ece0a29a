/*
 * Stores upload bytes either in a folder on this machine or in a bucket reached by signed HTTP
 * requests through libcurl, and can remove them again. makeFileStore picks the store from the
 * configuration. The local store turns an object path into a file path with fileOf, which rejects
 * paths outside the upload folder, before it writes or removes. The bucket store joins settings
 * and object path into one address for cosRequest, which splits, signs and sends it and reports a
 * status plus an error text. A failed write throws ApiError, while a failed removal is logged.
 */
#include "upload/file_store.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>

#include "frame/api_error.hpp"
#include "frame/config.hpp"
#include "frame/log.hpp"
#include "upload/cos_signer.hpp"

namespace velmo::upload {

namespace fs = std::filesystem;

namespace {

// Texts for the user; the path or transport detail goes into the second argument of ApiError.
constexpr std::string_view kLocalWriteFailed = "文件保存失败";
constexpr std::string_view kCosFailed = "对象存储保存失败";
/// How long a signature stays valid.
constexpr int64_t kSignatureSeconds = 600;

/// Whether `path` lies inside `root` (both absolute and normalised).
bool inside(const fs::path& root, const fs::path& path) {
    // Compares whole elements, so "/srv/pub_upload2/a" is not inside "/srv/pub_upload", which a
    // string prefix test would accept.
    auto r = root.begin(), p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // a trailing separator of the root
        if (p == path.end() || *p != *r) return false;
    }
    // False for the root itself: a file needs at least one element beyond it.
    return p != path.end();
}

// ---- object storage over libcurl ----

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Requests may start on several threads, so call_once lets one of them run the global set-up while
// the others wait for it.
void curlInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Read position in a request body. It does not own the bytes, which must stay alive until
// curl_easy_perform returns.
struct Upload {
    std::string_view data;
    size_t offset = 0;
};

// Fills at most size * n bytes per call. A body of 100000 bytes read through a 65536-byte buffer
// goes out as 65536 and 34464; a further call returns 0, which marks the end.
size_t readBody(char* buffer, size_t size, size_t n, void* user) {
    auto* up = static_cast<Upload*>(user);
    const size_t want = std::min(size * n, up->data.size() - up->offset);
    std::memcpy(buffer, up->data.data() + up->offset, want);
    up->offset += want;
    return want;
}

size_t collectReply(char* data, size_t size, size_t n, void* user) {
    auto* body = static_cast<std::string*>(user);
    // Keeps the first 4096 bytes for the error text: with 4000 held and 500 arriving, 96 are
    // added.
    if (body->size() < 4096) body->append(data, std::min(size * n, 4096 - body->size()));
    // Dropped bytes are reported as taken too, because a smaller count makes libcurl abort the
    // transfer.
    return size * n;
}

/// An absolute address split into "scheme://host[:port]" and the path (with its leading "/").
struct Address {
    std::string origin;
    // Includes the port when the address has one; this is the value signed as the host header.
    std::string host;
    std::string path;
};

std::optional<Address> splitAddress(const std::string& url) {
    size_t scheme = url.find("://");
    if (scheme == std::string::npos) return std::nullopt;
    const std::string s = url.substr(0, scheme);
    if (s != "http" && s != "https") return std::nullopt;
    size_t hostStart = scheme + 3;
    size_t slash = url.find('/', hostStart);
    Address a;
    a.host = url.substr(hostStart, slash == std::string::npos ? std::string::npos : slash - hostStart);
    if (a.host.empty() || a.host.find_first_of("?#@ ") != std::string::npos) return std::nullopt;
    a.origin = url.substr(0, hostStart) + a.host;
    a.path = slash == std::string::npos ? "/" : url.substr(slash);
    // The path is signed and sent without query parameters, so an object name holding "?" or "#"
    // makes the whole address invalid.
    if (a.path.find_first_of("?#") != std::string::npos) return std::nullopt;
    return a;
}

/// The path percent-encoded element by element, "/" kept.
std::string encodePath(std::string_view path) {
    // Encoding only between the slashes keeps them: "/up/a b.png" has the elements "", "up" and "a
    // b.png" and becomes "/up/a%20b.png".
    std::string out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        out += cosEncode(
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) break;
        out += '/';
        start = slash + 1;
    }
    return out;
}

/// Sends one signed request of `method` for the object at `url`; returns the HTTP status, or 0 with
/// `error` set when the exchange failed.
long cosRequest(const CosSettings& s, const std::string& method, const std::string& url,
                std::string_view body, std::string& error) {
    auto address = splitAddress(url);
    if (!address) {
        error = "invalid bucket address " + s.rawUrl;
        return 0;
    }
    curlInitOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        error = "curl_easy_init failed";
        return 0;
    }
    CosRequest toSign;
    toSign.method = method;
    // The decoded path is signed, while the request line carries the encoded one built below.
    toSign.path = address->path;
    toSign.headers["host"] = address->host;
    // A signed header must go out with the same value, so this has to agree with
    // CURLOPT_INFILESIZE_LARGE below.
    if (method == "PUT") toSign.headers["content-length"] = std::to_string(body.size());
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const std::string authorization =
        cosAuthorization(toSign, s.secretId, s.secretKey, now, now + kSignatureSeconds);

    curl_slist* list = nullptr;
    list = curl_slist_append(list, ("Authorization: " + authorization).c_str());
    // A name with nothing after the colon tells libcurl to leave that header out.
    list = curl_slist_append(list, "Expect:");        // no 100-continue round trip
    list = curl_slist_append(list, "Content-Type:");  // put-object sends no options of its own
    list = curl_slist_append(list, "Accept:");
    // libcurl keeps only the pointer to the list, so its owner must live until the transfer is
    // over.
    std::unique_ptr<curl_slist, SlistDeleter> headers(list);

    const std::string target = address->origin + encodePath(address->path);
    Upload upload{body};
    std::string reply;
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, target.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Timeouts must not rely on signals in a process with several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collectReply);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
    // No overall limit (large files take their time), but a dead peer does not hold the thread forever.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
    // Gives up once the transfer stays below 1 byte per second for 60 seconds.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
    if (method == "PUT") {
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, readBody);
        curl_easy_setopt(h, CURLOPT_READDATA, &upload);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(body.size()));
    } else {
        // Sets the verb, such as DELETE. HEAD also needs NOBODY, or libcurl would wait for a body
        // that never comes.
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
        curl_easy_setopt(h, CURLOPT_NOBODY, method == "HEAD" ? 1L : 0L);
    }
    CURLcode rc = curl_easy_perform(h);
    // Catches transport failures only; an HTTP error status still yields CURLE_OK and is turned
    // into text below.
    if (rc != CURLE_OK) {
        error = curl_easy_strerror(rc);
        return 0;
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // Redirects are not followed, so a 3xx status counts as a failure too.
    if (status < 200 || status >= 300) error = "HTTP " + std::to_string(status) + ": " + reply;
    return status;
}

}  // namespace

// ---- local folder ----

LocalFileStore::LocalFileStore(fs::path serverRoot)
    : uploadPath_((fs::absolute(serverRoot) / kLocalUploadFolder).lexically_normal()) {}

fs::path LocalFileStore::fileOf(const std::string& objectPath) const {
    // An absolute objectPath would replace the folder in this join, and "../x" would climb out of
    // it; normalising first lets inside() detect both.
    fs::path file = (uploadPath_ / objectPath).lexically_normal();
    if (!inside(uploadPath_, file)) {
        throw frame::ApiError(std::string(kLocalWriteFailed),
                              "upload path " + objectPath + " leaves the folder");
    }
    return file;
}

std::string LocalFileStore::put(const std::string& objectPath, std::string_view data) const {
    const fs::path file = fileOf(objectPath);
    std::error_code ec;
    // Created with all missing parents, rwx for everybody subject to the process's creation mask.
    fs::create_directories(file.parent_path(), ec);
    if (ec || !fs::is_directory(file.parent_path())) {
        throw frame::ApiError(std::string(kLocalWriteFailed),
                              "cannot create " + file.parent_path().string() + ": " + ec.message());
    }
    {
        // A file already stored under this name is overwritten.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        // Closing flushes the buffered bytes, so a full disk may show up only here; the stream is
        // tested afterwards for that reason.
        out.close();
        if (out) return std::string(kLocalUploadFolder) + "/" + objectPath;
    }
    // Tries to remove the partial file; a failure of this removal is ignored so that the write
    // error is the one reported.
    fs::remove(file, ec);
    throw frame::ApiError(std::string(kLocalWriteFailed), "cannot write " + file.string());
}

void LocalFileStore::discard(const std::string& objectPath) const noexcept {
    try {
        std::error_code ec;
        // A file that is already gone sets no error, so nothing is logged for it.
        fs::remove(fileOf(objectPath), ec);
        if (ec) VLOG_ERROR("removing upload {} failed: {}", objectPath, ec.message());
    } catch (const std::exception& e) {
        VLOG_ERROR("removing upload {} failed: {}", objectPath, e.what());
    }
}

// ---- object storage ----

std::string CosFileStore::put(const std::string& objectPath, std::string_view data) const {
    // Joined without adding separators, so the settings must bring the slashes: upPath "/up/" and
    // objectPath "2024-05-01/a.png" give the path "/up/2024-05-01/a.png".
    const std::string url = settings_.rawUrl + settings_.upPath + objectPath;
    std::string error;
    long status = cosRequest(settings_, "PUT", url, data, error);
    // Status 0, a failed exchange, falls into this range check as well.
    if (status < 200 || status >= 300) {
        throw frame::ApiError(std::string(kCosFailed), "put-object " + url + " failed: " + error);
    }
    return url;
}

void CosFileStore::discard(const std::string& objectPath) const noexcept {
    try {
        // Must be composed exactly as in put(), or the request would name a different object.
        const std::string url = settings_.rawUrl + settings_.upPath + objectPath;
        std::string error;
        long status = cosRequest(settings_, "DELETE", url, {}, error);
        if (status < 200 || status >= 300) VLOG_ERROR("delete-object {} failed: {}", url, error);
    } catch (const std::exception& e) {
        VLOG_ERROR("delete-object {} failed: {}", objectPath, e.what());
    }
}

std::unique_ptr<FileStore> makeFileStore(const frame::Config& config) {
    const std::string type = config.getString("upload.type");
    // Both stores' keys are read whatever the type, so that neither set is warned about as unknown.
    const std::string root = config.getString("server.ServerRoot", "public");
    CosSettings cos{
        config.getString("upload.tencentCOS.UpPath"), config.getString("upload.tencentCOS.RawUrl"),
        config.getString("upload.tencentCOS.SecretID"), config.getString("upload.tencentCOS.SecretKey")};
    // Names are compared exactly, case included, so "Local" ends in nullptr.
    if (type == "local") return std::make_unique<LocalFileStore>(root);
    if (type == "tencentCOS") return std::make_unique<CosFileStore>(std::move(cos));
    return nullptr;
}

}  // namespace velmo::upload
