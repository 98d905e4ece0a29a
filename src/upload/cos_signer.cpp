/*
 * Computes the Authorization value for one object-storage request as a chain of SHA-1 and
 * HMAC-SHA1 steps over a normalised text of that request. The method, path, parameters and headers
 * are brought into one fixed spelling and order first, since the receiver rebuilds the same text
 * and a single differing byte changes the signature. Nothing is kept between calls.
 */
#include "upload/cos_signer.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <stdexcept>
#include <vector>

namespace velmo::upload {

namespace {

std::string hex(const unsigned char* data, size_t n) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out += kHex[data[i] >> 4];
        out += kHex[data[i] & 0xF];
    }
    return out;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        // Only ASCII letters change, whatever the locale: 'A' (65) becomes 'a' (97).
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
}

/// The signed pairs of one kind: keys lower-cased and encoded, sorted; returns "k=v&..." and fills `keys`.
std::string signedPairs(const std::map<std::string, std::string>& in, std::string& keys) {
    // Sorted anew because lower-casing can change the order: the input map holds "Zone" before
    // "acl", while the result needs acl before zone. Keys that differ only in case fall together,
    // and the later one in the input's order wins.
    std::map<std::string, std::string> sorted;
    for (const auto& [k, v] : in) sorted[cosEncode(lower(k))] = cosEncode(v);
    std::string out;
    keys.clear();
    for (const auto& [k, v] : sorted) {
        if (!out.empty()) {
            out += '&';
            keys += ';';
        }
        out += k + "=" + v;
        keys += k;
    }
    return out;
}

}  // namespace

std::string cosEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned char, since a negative char would index outside kHex after the shift; the
    // byte 0xE4 becomes %E4.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string hmacSha1Hex(std::string_view key, std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, &len) == nullptr) {
        throw std::runtime_error("HMAC-SHA1 failed");
    }
    return hex(digest, len);
}

std::string sha1Hex(std::string_view data) {
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    return hex(digest, SHA_DIGEST_LENGTH);
}

std::string cosHttpString(const CosRequest& request) {
    std::string paramKeys, headerKeys;
    return lower(request.method) + "\n" + request.path + "\n" + signedPairs(request.params, paramKeys) +
           "\n" + signedPairs(request.headers, headerKeys) + "\n";
}

std::string cosAuthorization(const CosRequest& request, std::string_view secretId, std::string_view secretKey,
                             int64_t start, int64_t end) {
    const std::string keyTime = std::to_string(start) + ";" + std::to_string(end);
    // The hexadecimal text of this first HMAC, 40 characters, serves as the key of the second, not
    // its 20 raw bytes.
    const std::string signKey = hmacSha1Hex(secretKey, keyTime);
    const std::string stringToSign = "sha1\n" + keyTime + "\n" + sha1Hex(cosHttpString(request)) + "\n";
    const std::string signature = hmacSha1Hex(signKey, stringToSign);
    // Run again just for the key lists; the same input gives the same order as in the signed text.
    std::string paramKeys, headerKeys;
    signedPairs(request.params, paramKeys);
    signedPairs(request.headers, headerKeys);
    return "q-sign-algorithm=sha1&q-ak=" + std::string(secretId) + "&q-sign-time=" + keyTime +
           "&q-key-time=" + keyTime + "&q-header-list=" + headerKeys + "&q-url-param-list=" + paramKeys +
           "&q-signature=" + signature;
}

}  // namespace velmo::upload
