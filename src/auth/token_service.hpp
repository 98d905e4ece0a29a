#pragma once
// Bearer tokens and the sessions behind them. A token is the encrypted pair (user key, session id) sealed
// with a MAC; it is valid exactly while the session stored under its user key carries the same session id.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "auth/session_store.hpp"
#include "frame/json.hpp"

namespace velmo::frame {
class Config;
class Request;
}  // namespace velmo::frame

namespace velmo::cache {
class RedisPool;
}

namespace velmo::auth {

/// Where sessions live.
inline constexpr int kTokenModeMemory = 1;
inline constexpr int kTokenModeRedis = 2;

/// Token reply codes.
inline constexpr int kTokenOk = 0;
inline constexpr int kTokenFail = -1;
inline constexpr int kTokenError = -99;
inline constexpr int kTokenUnauthorized = -401;

/// The effective token settings, fixed at start.
struct TokenSettings {
    int cacheMode = kTokenModeMemory;                ///< kTokenModeMemory or kTokenModeRedis
    std::string cacheKey = "VelmoToken:";            ///< prefix of every session key
    int64_t timeoutMs = 864000000;                   ///< session lifetime after each store
    int64_t maxRefreshMs = 432000000;                ///< session age after which a validation refreshes it
    std::string delimiter = "_";                     ///< between user key and session id inside a token
    std::string encryptKey;                          ///< cipher key, 16, 24 or 32 bytes
    bool multiLogin = false;                         ///< one session per user and client address
    std::string authFailMsg = "请求错误或登录超时";  ///< kept for completeness; no reply shows it

    /// Reads the token.system keys with their defaults (CacheMode 0 -> 1, Timeout 0 -> 864000000,
    /// MaxRefresh 0 -> Timeout / 2, empty CacheKey, TokenDelimiter, AuthFailMsg -> defaults). An empty
    /// EncryptKey is taken from the environment variable VELMO_TOKEN_KEY. Throws std::runtime_error for a
    /// missing key, a key of another length than 16, 24 or 32 bytes, a mode other than 1 or 2, or a
    /// negative time.
    static TokenSettings fromConfig(const frame::Config& config);
    /// Throws std::runtime_error when the settings cannot work (the checks of fromConfig).
    void validate() const;
    /// One line for the start-up log; never contains the key.
    std::string describe() const;
};

/// Outcome of a token operation, shaped like the token library's replies.
struct TokenResult {
    int code = kTokenOk;
    std::string msg = "success";
    std::string token;     ///< the token (generateToken, extractToken)
    Json entry = nullptr;  ///< the session entry (generateToken, validateToken)

    /// True for code 0.
    bool ok() const { return code == kTokenOk; }
    /// A failure with its code and message.
    static TokenResult failure(int code, std::string msg);
    /// The token-library reply {"code", "msg", "data"}; `data` is empty text unless given.
    Json toJson(Json data = "") const;
};

/// What a token decrypts to; both empty when it cannot be decrypted.
struct TokenIdentity {
    std::string uuid;
    std::string userKey;
};

/// Creates, checks, refreshes and removes token sessions in the session store of the configured mode
/// (process memory or Redis), chosen once at construction. Thread-safe.
class TokenService {
  public:
    /// Mode kTokenModeRedis needs `redis` (std::invalid_argument otherwise), which must outlive the
    /// service. Throws std::runtime_error for settings that fail validate().
    TokenService(TokenSettings settings, cache::RedisPool* redis);
    ~TokenService();
    TokenService(const TokenService&) = delete;
    TokenService& operator=(const TokenService&) = delete;

    /// Makes the token of a sign-in. With multi-login and a live session under `userKey`, its session id
    /// is reused and the session left as it is (a due refresh aside); otherwise a new session
    /// {userKey, uuid, data, createTime, refreshTime} replaces any earlier one. Failures: -99 with
    /// "uuid error", "encrypt error", "cache json encode error" or "cache set error".
    TokenResult generateToken(const std::string& userKey, Json data);

    /// The token of a request: the Authorization header "Bearer <token>" when the header is not empty,
    /// else the `token` parameter. Failures: -401 "get token key fail", "get token fail", "query token fail".
    TokenResult extractToken(frame::Request& request) const;
    /// The `token` parameter of a request ("" when absent); a body that cannot be read leaves the query's,
    /// and its error for the next Request::params().
    static std::string tokenParam(frame::Request& request);
    /// The same rule on the raw inputs: the Authorization header value and the `token` parameter.
    TokenResult extractToken(std::string_view authorization, std::string_view tokenParam) const;

    /// Checks a token against its session, refreshing the session when its refresh time has passed.
    /// Success carries the entry. Failures: -401 "valid token empty", "login timeout or not login",
    /// "user auth error"; -99 "decode error", "decrypt error", "token len error", "cache get error",
    /// "cache get json error", "cache set error", "cache json encode error".
    TokenResult validateToken(std::string_view token);

    /// Ends the session of the token's user key, and so every token of that key. Failures: those of
    /// decryption (see validateToken) and -99 "cache remove error".
    TokenResult removeToken(std::string_view token);

    /// Ends every session of user `userId` (all its user keys: each password it signed in with, each
    /// address with multi-login) except the one stored under `keepUserKey` (empty: none kept). Returns
    /// how many ended; throws std::runtime_error when the store fails (sessions found before the
    /// failure are ended).
    size_t endUserSessions(uint64_t userId, std::string_view keepUserKey = {});

    /// Session id and user key of a token; both empty when it cannot be decrypted.
    TokenIdentity decryptToken(std::string_view token) const;

    /// The session entry stored under `userKey`, without refreshing it; nullopt when absent or unreadable.
    std::optional<Json> getSession(const std::string& userKey);

    /// Memory mode: a session exists under the token's user key. Redis mode: the session's uuid equals the
    /// token's session id. Read errors and undecryptable tokens count as offline.
    bool userIsOnline(std::string_view token);

    /// The session key of a user: id "-" md5(userName) "-" md5(userPassword), with the ip appended to the
    /// password before hashing when multi-login is on.
    std::string makeUserKey(uint64_t id, std::string_view userName, std::string_view userPassword,
                            std::string_view ip) const;

    /// The token text of (userKey, uuid): Base64 of the cipher text followed by its MAC (sealCipher);
    /// throws std::invalid_argument on a bad key.
    std::string encryptToken(std::string_view userKey, std::string_view uuid) const;
    /// The cipher text followed by the first kTokenMacBytes of HMAC-SHA256 over it under the MAC key, which
    /// is HMAC-SHA256 of kTokenMacLabel under the cipher key.
    std::string sealCipher(std::string_view cipher) const;

    /// The settings in effect.
    const TokenSettings& settings() const { return settings_; }

    /// The fixed initialisation vector of the token cipher.
    static constexpr std::string_view kTokenIv = "VelmoTokenIv2024";
    /// Bytes of the MAC at the end of a decoded token.
    static constexpr size_t kTokenMacBytes = 16;
    /// What the MAC key is derived from (with the cipher key).
    static constexpr std::string_view kTokenMacLabel = "velmo token mac";

  private:
    struct Decoded {
        TokenResult result;
        TokenIdentity identity;
    };
    Decoded decode(std::string_view token) const;
    Decoded decodeUncached(std::string_view token) const;
    std::optional<std::string_view> unsealCipher(std::string_view sealed) const;
    TokenResult readSession(const std::string& userKey, bool refresh);
    TokenResult storeSession(const std::string& userKey, const Json& entry);
    std::string sessionKey(std::string_view userKey) const {
        return settings_.cacheKey + std::string(userKey);
    }

    const TokenSettings settings_;
    const std::string macKey_;                ///< derived from the cipher key, see sealCipher
    std::unique_ptr<SessionStore> sessions_;  ///< the store of the configured mode
    const uint64_t instance_;                 ///< tells this service's entries in the decode caches apart
};

/// A token named in logs without any of its text: "#" and 12 hex digits of its SHA-256, enough to
/// tell the lines of one token apart from another's.
std::string shortToken(std::string_view token);

}  // namespace velmo::auth
