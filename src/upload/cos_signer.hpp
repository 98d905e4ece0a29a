#pragma once
// The request signature of the object-storage service (XML interface, "q-sign-algorithm=sha1"):
//
//   KeyTime      = "<start>;<end>"                      (Unix seconds)
//   SignKey      = hex(HMAC-SHA1(SecretKey, KeyTime))
//   HttpString   = lower(method) \n UriPathname \n HttpParameters \n HttpHeaders \n
//   StringToSign = "sha1" \n KeyTime \n hex(SHA1(HttpString)) \n
//   Signature    = hex(HMAC-SHA1(SignKey, StringToSign))
//
// HttpParameters and HttpHeaders are the signed query parameters and headers as "key=value" joined by
// "&", sorted by key, keys lower-cased and both sides percent-encoded; the Authorization header names
// the signed keys in q-header-list and q-url-param-list, ";"-separated in the same order.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace velmo::upload {

/// What of one request the signature covers.
struct CosRequest {
    std::string method;                          ///< e.g. "PUT"
    std::string path;                            ///< the decoded URI path, starting with "/"
    std::map<std::string, std::string> params;   ///< signed query parameters (name as sent, value decoded)
    std::map<std::string, std::string> headers;  ///< signed headers (name as sent, value as sent)
};

/// Percent-encoding of every byte but letters, digits and "-_.~" (upper-case hexadecimal).
std::string cosEncode(std::string_view text);
/// Lower-case hexadecimal HMAC-SHA1 of `data` under `key`.
std::string hmacSha1Hex(std::string_view key, std::string_view data);
/// Lower-case hexadecimal SHA-1 of `data`.
std::string sha1Hex(std::string_view data);
/// The HttpString of a request.
std::string cosHttpString(const CosRequest& request);
/// The Authorization header value of `request`, valid from `start` to `end` (Unix seconds).
std::string cosAuthorization(const CosRequest& request, std::string_view secretId, std::string_view secretKey,
                             int64_t start, int64_t end);

}  // namespace velmo::upload
