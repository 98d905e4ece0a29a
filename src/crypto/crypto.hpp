#pragma once
// Hashing, encodings and the symmetric cipher used by passwords and tokens.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::crypto {

/// MD5 digest of `data` as 32 lowercase hexadecimal characters.
std::string md5Hex(std::string_view data);
/// SHA-256 digest of `data` as 64 lowercase hexadecimal characters.
std::string sha256Hex(std::string_view data);
/// The 32 raw bytes of HMAC-SHA256 of `data` under `key`.
std::string hmacSha256(std::string_view key, std::string_view data);
/// Equal texts, compared in a time that depends on their length only (for MACs and the like).
bool equalInConstantTime(std::string_view a, std::string_view b);

/// Stored password hash: md5Hex(md5Hex(password) + md5Hex(salt)), 32 lowercase hex characters.
std::string encryptPassword(std::string_view password, std::string_view salt);

/// `n` letters and digits drawn uniformly from a cryptographically strong source; throws if it fails.
/// `n` characters drawn uniformly from `alphabet` (1 to 256 characters) with OpenSSL's generator;
/// throws std::runtime_error when the generator fails.
std::string randomText(std::string_view alphabet, size_t n);
std::string randomSalt(size_t n = 10);

/// Standard Base64 (RFC 4648 alphabet, "=" padding) of arbitrary bytes.
std::string base64Encode(std::string_view data);

/// Decodes padded standard Base64; nullopt for bad characters, bad length or misplaced padding.
std::optional<std::string> base64Decode(std::string_view text);

/// AES-CBC with PKCS#7 padding; key of 16, 24 or 32 bytes selects AES-128/192/256, iv is 16 bytes.
/// Throws std::invalid_argument for another key or iv length.
std::string aesCbcEncrypt(std::string_view plain, std::string_view key, std::string_view iv);

/// Inverse of aesCbcEncrypt; nullopt for a bad key or iv length, a wrong key, or garbled or truncated input.
std::optional<std::string> aesCbcDecrypt(std::string_view cipher, std::string_view key, std::string_view iv);

}  // namespace velmo::crypto
