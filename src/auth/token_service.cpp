/*
 * Turns a sign-in into an encrypted, MAC-sealed token plus a stored session, and later checks such
 * a token against that session. generateToken stores the session under its user key and returns
 * the token; extractToken takes a token from a request, and validateToken decodes it, reads the
 * session its user key names and compares the session ids. Settings and MAC key stay fixed after
 * construction, so decoded identities can be kept per thread, while the session store is shared by
 * all threads. Store errors during sign-in, check and sign-out come back as TokenResult codes,
 * whereas endUserSessions lets them through as exceptions.
 */
#include "auth/token_service.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "crypto/crypto.hpp"
#include "frame/config.hpp"
#include "frame/log.hpp"
#include "frame/params.hpp"
#include "frame/request.hpp"

namespace velmo::auth {
namespace {

// Ten days: 10 * 24 * 3600 * 1000 ms.
constexpr int64_t kDefaultTimeoutMs = 864000000;

// Wall-clock time, because the stamps are stored in the session and may be compared by another
// process or after a restart, where a steady clock's values would mean nothing.
int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

/// Session ids derive from random letters, so they must come from the OpenSSL generator.
std::string randomLetters(size_t n) {
    return crypto::randomText("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", n);
}

// A missing or non-numeric member counts as 0, which readSession takes as a refresh that is due. A
// fractional number is cut towards zero.
int64_t integerMember(const Json& entry, const char* name) {
    auto it = entry.find(name);
    if (it == entry.end()) return 0;
    if (it->is_number_integer()) return it->get<int64_t>();
    if (it->is_number_float()) return static_cast<int64_t>(it->get<double>());
    return 0;
}

// The view points into `entry`, which must outlive it unchanged. A missing member and one that is
// not a string both give empty text.
std::string_view textMember(const Json& entry, const char* name) {
    auto it = entry.find(name);
    if (it == entry.end() || !it->is_string()) return {};
    return it->get_ref<const std::string&>();
}

/// The user id part of a user key: the rest is derived from the password hash and stays out of logs.
std::string_view userOfKey(std::string_view userKey) { return userKey.substr(0, userKey.find('-')); }

}  // namespace

std::string shortToken(std::string_view token) { return "#" + crypto::sha256Hex(token).substr(0, 12); }

TokenSettings TokenSettings::fromConfig(const frame::Config& config) {
    TokenSettings s;
    const int64_t mode = config.getInt("token.system.CacheMode");
    // Checked as a 64-bit value before the cast to int: 4294967297 would otherwise narrow to 1 and
    // pass as memory mode.
    if (mode != 0 && mode != kTokenModeMemory && mode != kTokenModeRedis) {
        throw std::runtime_error(
            fmt::format("token.system.CacheMode must be 1 (memory) or 2 (Redis), not {}", mode));
    }
    s.cacheMode = mode == 0 ? kTokenModeMemory : static_cast<int>(mode);

    if (std::string key = config.getString("token.system.CacheKey"); !key.empty())
        s.cacheKey = std::move(key);

    const int64_t timeout = config.getInt("token.system.Timeout");
    const int64_t maxRefresh = config.getInt("token.system.MaxRefresh");
    if (timeout < 0 || maxRefresh < 0) {
        throw std::runtime_error("token.system.Timeout and token.system.MaxRefresh must not be negative");
    }
    s.timeoutMs = timeout == 0 ? kDefaultTimeoutMs : timeout;
    // Half of the timeout already in effect, so timeoutMs has to be set first: Timeout 0 gives
    // 864000000 and thus a refresh after 432000000 ms, Timeout 60000 gives 30000.
    s.maxRefreshMs = maxRefresh == 0 ? s.timeoutMs / 2 : maxRefresh;

    if (std::string d = config.getString("token.system.TokenDelimiter"); !d.empty())
        s.delimiter = std::move(d);

    // The key is a secret: deployments may keep it out of the settings file.
    s.encryptKey = config.getString("token.system.EncryptKey");
    if (s.encryptKey.empty()) {
        // The settings file wins over the environment. With neither set the key stays empty and
        // validate() below throws.
        if (const char* env = std::getenv("VELMO_TOKEN_KEY")) s.encryptKey = env;
    }
    s.multiLogin = config.getBool("token.system.MultiLogin");
    if (std::string msg = config.getString("token.system.AuthFailMsg"); !msg.empty())
        s.authFailMsg = std::move(msg);

    s.validate();
    return s;
}

// Run by fromConfig after the defaults are filled in, and again by the TokenService constructor,
// because settings can also be built by hand without passing through fromConfig.
void TokenSettings::validate() const {
    if (cacheMode != kTokenModeMemory && cacheMode != kTokenModeRedis) {
        throw std::runtime_error(
            fmt::format("token.system.CacheMode must be 1 (memory) or 2 (Redis), not {}", cacheMode));
    }
    if (encryptKey.empty()) {
        throw std::runtime_error(
            "no token cipher key: set token.system.EncryptKey or the environment variable VELMO_TOKEN_KEY");
    }
    // The three key lengths of AES: 128, 192 and 256 bits. The message gives the length only,
    // never the key.
    if (encryptKey.size() != 16 && encryptKey.size() != 24 && encryptKey.size() != 32) {
        throw std::runtime_error(fmt::format(
            "the token cipher key must be 16, 24 or 32 bytes long, the one given has {}", encryptKey.size()));
    }
    if (timeoutMs <= 0 || maxRefreshMs < 0) {
        throw std::runtime_error("token.system.Timeout must be positive and MaxRefresh not negative");
    }
    // An empty delimiter is found at position 0 and removes nothing, so the splitting loop of
    // decodeUncached would never end.
    if (delimiter.empty()) throw std::runtime_error("token.system.TokenDelimiter must not be empty");
}

std::string TokenSettings::describe() const {
    return fmt::format(
        "token sessions in {}, key prefix \"{}\", timeout {} ms, refresh after {} ms, delimiter \"{}\", "
        "multi-login {}, cipher key of {} bytes",
        cacheMode == kTokenModeRedis ? "Redis" : "memory", cacheKey, timeoutMs, maxRefreshMs, delimiter,
        multiLogin ? "on" : "off", encryptKey.size());
}

// Leaves the token empty and the entry null, so a failure carries nothing but its code and
// message.
TokenResult TokenResult::failure(int code, std::string msg) {
    TokenResult r;
    r.code = code;
    r.msg = std::move(msg);
    return r;
}

// Neither the token nor the entry is included; a caller that wants to send them passes them in
// `data`.
Json TokenResult::toJson(Json data) const {
    Json out = Json::object();
    out["code"] = code;
    out["msg"] = msg;
    out["data"] = std::move(data);
    return out;
}

namespace {
// Numbers start at 1, so the 0 of a fresh DecodeCache matches no service. A counter is used rather
// than the object's address, which a later service with another key could be given again.
std::atomic<uint64_t> lastInstance{0};
}  // namespace

// Members are initialised in the order of their declaration, so settings_ must stay declared
// before macKey_, which reads the key from it. The parameter `settings` has been moved from by
// then and must not be used here.
TokenService::TokenService(TokenSettings settings, cache::RedisPool* redis)
    : settings_(std::move(settings)),
      macKey_(crypto::hmacSha256(settings_.encryptKey, kTokenMacLabel)),
      instance_(++lastInstance) {
    // Comes before the choice of store, so that the else branch below can only mean memory mode.
    settings_.validate();
    if (settings_.cacheMode == kTokenModeRedis) {
        if (!redis) throw std::invalid_argument("token sessions in Redis need a Redis pool");
        sessions_ = std::make_unique<RedisSessionStore>(*redis);
    } else {
        sessions_ = std::make_unique<MemorySessionStore>();
    }
}

TokenService::~TokenService() = default;

// For id 7 the key is "7-", 32 hex digits, "-" and 32 hex digits, 67 characters in all. With
// multi-login, sign-ins from two addresses get two keys and their sessions live side by side;
// without it they share one key and the later sign-in replaces the earlier. A changed password
// gives a new key, so sessions under the old one stay until they expire or endUserSessions ends
// them.
std::string TokenService::makeUserKey(uint64_t id, std::string_view userName, std::string_view userPassword,
                                      std::string_view ip) const {
    const std::string secret =
        settings_.multiLogin ? std::string(userPassword) + std::string(ip) : std::string(userPassword);
    return std::to_string(id) + "-" + crypto::md5Hex(userName) + "-" + crypto::md5Hex(secret);
}

// The same pair always gives the same text, since key and IV are fixed; this is how a repeated
// multi-login sign-in gets its earlier token back. The text holds no time: expiry rests on the
// stored session alone.
std::string TokenService::encryptToken(std::string_view userKey, std::string_view uuid) const {
    const std::string plain = std::string(userKey) + settings_.delimiter + std::string(uuid);
    return crypto::base64Encode(sealCipher(crypto::aesCbcEncrypt(plain, settings_.encryptKey, kTokenIv)));
}

// The MAC covers the cipher text, not the plain text, so unsealCipher can check it without
// decrypting. Both must cut it to the same kTokenMacBytes.
std::string TokenService::sealCipher(std::string_view cipher) const {
    return std::string(cipher) + crypto::hmacSha256(macKey_, cipher).substr(0, kTokenMacBytes);
}

// The returned view points into `sealed`, so the caller has to keep that buffer alive while it
// decrypts.
std::optional<std::string_view> TokenService::unsealCipher(std::string_view sealed) const {
    // Without this check the subtraction below would wrap around for a shorter text. Of 128 bytes,
    // the first 112 are cipher text and the last 16 the MAC.
    if (sealed.size() < kTokenMacBytes) return std::nullopt;
    const std::string_view cipher = sealed.substr(0, sealed.size() - kTokenMacBytes);
    const std::string_view mac = sealed.substr(cipher.size());
    // Checked before any decryption, so that no answer ever depends on the padding of a forged text.
    if (!crypto::equalInConstantTime(crypto::hmacSha256(macKey_, cipher).substr(0, kTokenMacBytes), mac)) {
        return std::nullopt;
    }
    return cipher;
}

namespace {

// Decoding a token (Base64, MAC, decryption) costs more than the rest of its check, and a signed-in
// client sends the same token with every call. Each thread keeps the identities of the tokens it decoded
// last: a token decodes to the same identity for as long as its service lives, since the keys never
// change. Only the decoding is spared; the session is still read and checked on every call.
struct StringHash {
    using is_transparent = void;
    // Together with is_transparent and std::equal_to<> this lets find() take a string_view, so a
    // cache hit builds no std::string.
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
// Needs no lock, because decode holds one per thread.
struct DecodeCache {
    static constexpr size_t kEntries = 256;  ///< per thread; emptied when full
    uint64_t instance = 0;
    std::unordered_map<std::string, TokenIdentity, StringHash, std::equal_to<>> identities;
};

}  // namespace

// Results do not depend on the cache: a hit returns a default, successful result with the stored
// identity, just as decodeUncached would.
TokenService::Decoded TokenService::decode(std::string_view token) const {
    thread_local DecodeCache cache;
    // The cache belongs to the thread, not to the service. Another service may have another key or
    // delimiter, so its entries are dropped before any lookup.
    if (cache.instance != instance_) {
        cache.identities.clear();
        cache.instance = instance_;
    }
    if (auto it = cache.identities.find(token); it != cache.identities.end()) {
        Decoded out;
        out.identity = it->second;
        return out;
    }
    Decoded out = decodeUncached(token);
    // Failures are not kept, so texts that do not decode can neither fill the cache nor push out
    // the tokens in use.
    if (out.result.ok()) {
        // Checked before inserting, so the map never exceeds 256 entries: the 257th distinct token
        // empties it and is then its only entry.
        if (cache.identities.size() >= DecodeCache::kEntries) cache.identities.clear();
        cache.identities.emplace(std::string(token), out.identity);
    }
    return out;
}

TokenService::Decoded TokenService::decodeUncached(std::string_view token) const {
    Decoded out;
    // An empty token gets -401, as a request that is not signed in; the failures further down get
    // -99 for a text that is no token of this service.
    if (token.empty()) {
        out.result = TokenResult::failure(kTokenUnauthorized, "valid token empty");
        return out;
    }
    std::optional<std::string> sealed = crypto::base64Decode(token);
    // Only the spelling the service writes: the unused bits of a last Base64 character could otherwise
    // be changed without changing the bytes.
    if (!sealed || crypto::base64Encode(*sealed) != token) {
        VLOG_WARN("token {}: not Base64", shortToken(token));
        out.result = TokenResult::failure(kTokenError, "decode error");
        return out;
    }
    // A text whose MAC does not match (forged, altered, or made before tokens were sealed) is refused the
    // same way as one that does not decrypt.
    const std::optional<std::string_view> cipher = unsealCipher(*sealed);
    std::optional<std::string> plain;
    // `cipher` is a view into `sealed`, which therefore must live until this call is done. Without
    // a matching MAC `plain` stays empty, and the check below answers for both cases.
    if (cipher) plain = crypto::aesCbcDecrypt(*cipher, settings_.encryptKey, kTokenIv);
    if (!plain) {
        VLOG_WARN("token {}: cannot be decrypted", shortToken(token));
        out.result = TokenResult::failure(kTokenError, "decrypt error");
        return out;
    }
    std::vector<std::string_view> parts;
    std::string_view rest = *plain;
    // With delimiter "_", "7-aa-bb_cc" yields "7-aa-bb" and then "cc". The last round finds no
    // delimiter, and substr with npos takes the whole rest.
    for (;;) {
        const size_t at = rest.find(settings_.delimiter);
        parts.push_back(rest.substr(0, at));
        if (at == std::string_view::npos) break;
        rest.remove_prefix(at + settings_.delimiter.size());
    }
    // A text without the delimiter yields a single part. Parts after the second are ignored.
    if (parts.size() < 2) {
        VLOG_WARN("token {}: no delimiter in its text", shortToken(token));
        out.result = TokenResult::failure(kTokenError, "token len error");
        return out;
    }
    // Copied, because the parts are views into `plain`, which ends with this call.
    out.identity.userKey = std::string(parts[0]);
    out.identity.uuid = std::string(parts[1]);
    return out;
}

// Drops the reason of a failure; callers recognise it by the empty user key.
TokenIdentity TokenService::decryptToken(std::string_view token) const {
    Decoded d = decode(token);
    if (!d.result.ok()) return {};
    return d.identity;
}

// Every store passes the full timeout, so storing an entry again restarts its lifetime. The Json
// handler must stay first, since Json::exception derives from std::exception and the second
// handler would take it too.
TokenResult TokenService::storeSession(const std::string& userKey, const Json& entry) {
    try {
        sessions_->put(sessionKey(userKey), entry, std::chrono::milliseconds(settings_.timeoutMs));
    } catch (const Json::exception& e) {
        VLOG_ERROR("token session of user {}: cannot encode: {}", userOfKey(userKey), e.what());
        return TokenResult::failure(kTokenError, "cache json encode error");
    } catch (const std::exception& e) {
        VLOG_ERROR("token session of user {}: cannot store: {}", userOfKey(userKey), e.what());
        return TokenResult::failure(kTokenError, "cache set error");
    }
    return {};
}

// With `refresh` false nothing is written, so looking at a session does not prolong it.
TokenResult TokenService::readSession(const std::string& userKey, bool refresh) {
    std::optional<Json> stored;
    try {
        stored = sessions_->get(sessionKey(userKey));
    } catch (const std::exception& e) {
        VLOG_ERROR("token session of user {}: cannot read: {}", userOfKey(userKey), e.what());
        return TokenResult::failure(kTokenError, "cache get error");
    }
    // An absent session gives -401, which asks for a new sign-in; a store that cannot be read or
    // an unusable entry gives -99.
    if (!stored) return TokenResult::failure(kTokenUnauthorized, "login timeout or not login");
    Json entry = std::move(*stored);
    if (entry.is_discarded() || !entry.is_object()) {
        VLOG_ERROR("token session of user {}: stored entry is not a JSON object", userOfKey(userKey));
        return TokenResult::failure(kTokenError, "cache get json error");
    }

    if (refresh) {
        const int64_t now = nowMs();
        const int64_t refreshTime = integerMember(entry, "refreshTime");
        // With the default times, a session stored on day 0 and used on day 3 is left alone and
        // still ends on day 10; used on day 6 it is stored again and lasts until day 16. This
        // spares a store write on most checks. The session id is kept, so the token stays valid.
        if (refreshTime == 0 || refreshTime < now) {
            entry["createTime"] = now;
            entry["refreshTime"] = now + settings_.maxRefreshMs;
            TokenResult saved = storeSession(userKey, entry);
            // A refresh that cannot be stored fails the whole read, although the entry itself was
            // read.
            if (!saved.ok()) return saved;
        }
    }
    TokenResult r;
    r.entry = std::move(entry);
    return r;
}

// Three outcomes matter to callers: the reused session, whose stored data is returned while `data`
// is dropped; a new session under the key; or a failure, which includes -1 "user key empty".
TokenResult TokenService::generateToken(const std::string& userKey, Json data) {
    if (userKey.empty()) {
        VLOG_ERROR("token: a session was asked for an empty user key");
        return TokenResult::failure(kTokenFail, "user key empty");
    }
    if (settings_.multiLogin) {
        // Any failure here, an expired session as much as a read error, falls through to a new
        // session, as does an entry without a session id.
        TokenResult existing = readSession(userKey, true);
        if (existing.ok()) {
            const std::string uuid(textMember(existing.entry, "uuid"));
            if (!uuid.empty()) {
                try {
                    existing.token = encryptToken(userKey, uuid);
                } catch (const std::exception& e) {
                    VLOG_ERROR("token: cannot encrypt: {}", e.what());
                    return TokenResult::failure(kTokenError, "encrypt error");
                }
                return existing;
            }
        }
    }

    std::string uuid;
    try {
        uuid = crypto::md5Hex(randomLetters(10));
    } catch (const std::exception& e) {
        VLOG_ERROR("token: cannot draw a session id: {}", e.what());
        return TokenResult::failure(kTokenError, "uuid error");
    }
    TokenResult r;
    // Encrypted before anything is stored, so a failure here leaves an earlier session under this
    // key untouched.
    try {
        r.token = encryptToken(userKey, uuid);
    } catch (const std::exception& e) {
        VLOG_ERROR("token: cannot encrypt: {}", e.what());
        return TokenResult::failure(kTokenError, "encrypt error");
    }
    const int64_t now = nowMs();
    Json entry = Json::object();
    entry["userKey"] = userKey;
    entry["uuid"] = uuid;
    entry["data"] = std::move(data);
    entry["createTime"] = now;
    entry["refreshTime"] = now + settings_.maxRefreshMs;
    // Overwrites what was stored under the key. A token issued earlier for it carries the old
    // session id and from now on fails in validateToken with "user auth error".
    TokenResult stored = storeSession(userKey, entry);
    if (!stored.ok()) return stored;
    r.entry = std::move(entry);
    return r;
}

// A non-empty header decides alone: when it is malformed, the request fails even if it also has a
// `token` parameter.
TokenResult TokenService::extractToken(std::string_view authorization, std::string_view tokenParam) const {
    if (!authorization.empty()) {
        const size_t blank = authorization.find(' ');
        // The scheme is compared with its case, so "bearer abc" is refused. "Bearer abc" splits at
        // position 6 into the scheme and "abc"; a second blank would stay part of the token, which
        // decoding then refuses.
        if (blank == std::string_view::npos || authorization.substr(0, blank) != "Bearer") {
            VLOG_WARN("token: Authorization header is not of the form \"Bearer <token>\"");
            return TokenResult::failure(kTokenUnauthorized, "get token key fail");
        }
        std::string_view token = authorization.substr(blank + 1);
        if (token.empty()) {
            VLOG_WARN("token: Authorization header \"Bearer\" without a token");
            return TokenResult::failure(kTokenUnauthorized, "get token fail");
        }
        TokenResult r;
        r.token = std::string(token);
        return r;
    }
    if (!tokenParam.empty()) {
        TokenResult r;
        r.token = std::string(tokenParam);
        return r;
    }
    return TokenResult::failure(kTokenUnauthorized, "query token fail");
}

std::string TokenService::tokenParam(frame::Request& request) {
    // A body that cannot be read still leaves the query parameters, where a token usually is; its error
    // stays for the handler to report.
    const Json* value = request.readableParams().find("token");
    return value ? frame::paramText(*value) : std::string();
}

TokenResult TokenService::extractToken(frame::Request& request) const {
    const std::string_view authorization = request.header("Authorization");
    // The parameters are asked for only when there is no header value.
    if (!authorization.empty()) return extractToken(authorization, {});
    return extractToken({}, tokenParam(request));
}

TokenResult TokenService::validateToken(std::string_view token) {
    Decoded d = decode(token);
    if (!d.result.ok()) return d.result;
    TokenResult r = readSession(d.identity.userKey, true);
    if (!r.ok()) return r;
    // The session is looked up by user key only, so finding one does not prove that this token
    // belongs to it; the session id does.
    if (textMember(r.entry, "uuid") != d.identity.uuid) {
        VLOG_WARN("token {}: its session was replaced by a later sign-in", shortToken(token));
        return TokenResult::failure(kTokenUnauthorized, "user auth error");
    }
    return r;
}

// Works from the user key alone, without comparing session ids, so an earlier token of the same
// key ends the current session too.
TokenResult TokenService::removeToken(std::string_view token) {
    Decoded d = decode(token);
    if (!d.result.ok()) return d.result;
    try {
        sessions_->remove(sessionKey(d.identity.userKey));
    } catch (const std::exception& e) {
        VLOG_ERROR("token {}: cannot remove its session: {}", shortToken(token), e.what());
        return TokenResult::failure(kTokenError, "cache remove error");
    }
    return {};
}

size_t TokenService::endUserSessions(uint64_t userId, std::string_view keepUserKey) {
    // Every user key begins with the decimal id and "-", so the prefix names this user's keys only.
    const std::string keep = keepUserKey.empty() ? std::string() : sessionKey(keepUserKey);
    size_t ended = 0;
    // The prefix for user 1 ends in "1-", so it does not match keys of user 12. The store returns
    // complete keys, settings prefix included, which is why they go to remove() as they are and
    // `keep` is built with sessionKey.
    for (const std::string& key : sessions_->keysWithPrefix(sessionKey(std::to_string(userId) + "-"))) {
        if (key == keep) continue;
        sessions_->remove(key);
        ++ended;
    }
    return ended;
}

std::optional<Json> TokenService::getSession(const std::string& userKey) {
    TokenResult r = readSession(userKey, false);
    if (!r.ok()) return std::nullopt;
    return std::move(r.entry);
}

bool TokenService::userIsOnline(std::string_view token) {
    const TokenIdentity id = decryptToken(token);
    // Stops a token that does not decode before the store is asked for the bare key prefix.
    if (id.userKey.empty()) return false;
    return sessions_->holdsSession(sessionKey(id.userKey), id.uuid);
}

}  // namespace velmo::auth
