#include "crypto/crypto.hpp"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace velmo::crypto {

namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr std::string_view kSaltAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kAesBlock = 16;

struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// The algorithms, fetched from OpenSSL's default provider once. OpenSSL 3 looks an algorithm up by name
// (a lock and a search) every time one of the EVP_sha256() or EVP_aes_128_cbc() handles is used; that was a
// tenth of the CPU of checking a token on every request. Fetched objects are shared by all threads.
struct Algorithms {
    EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    EVP_MD* sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_CIPHER* aes128 = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    EVP_CIPHER* aes192 = EVP_CIPHER_fetch(nullptr, "AES-192-CBC", nullptr);
    EVP_CIPHER* aes256 = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
};

const Algorithms& algorithms() {
    static const Algorithms fetched;
    return fetched;
}

const EVP_CIPHER* cipherForKey(size_t keyLength) {
    switch (keyLength) {
        case 16:
            return algorithms().aes128;
        case 24:
            return algorithms().aes192;
        case 32:
            return algorithms().aes256;
        default:
            return nullptr;
    }
}

// A keyed HMAC-SHA256 context per thread, for the key it saw last (the token key, in practice): keying
// hashes the key and its pads, and a keyed context restarts from that state for each message.
class HmacContext {
  public:
    HmacContext() = default;
    HmacContext(const HmacContext&) = delete;
    HmacContext& operator=(const HmacContext&) = delete;
    ~HmacContext() { EVP_MAC_CTX_free(ctx_); }

    /// The context, keyed with `key` and ready for a message; null when OpenSSL refuses.
    EVP_MAC_CTX* start(std::string_view key) {
        if (ctx_ != nullptr && key == key_) {
            if (EVP_MAC_init(ctx_, nullptr, 0, nullptr) == 1) return ctx_;
        }
        EVP_MAC_CTX_free(ctx_);
        key_.clear();
        ctx_ = algorithms().hmac == nullptr ? nullptr : EVP_MAC_CTX_new(algorithms().hmac);
        if (ctx_ == nullptr) return nullptr;
        char digest[] = "SHA256";
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
        // Never a null key, which would mean "keep the key of the last use": an empty key is a key too.
        static const unsigned char kNoBytes[1] = {0};
        const auto* keyBytes = key.empty() ? kNoBytes : reinterpret_cast<const unsigned char*>(key.data());
        if (EVP_MAC_init(ctx_, keyBytes, key.size(), params) != 1) {
            EVP_MAC_CTX_free(ctx_);
            ctx_ = nullptr;
            return nullptr;
        }
        key_.assign(key);
        return ctx_;
    }

  private:
    EVP_MAC_CTX* ctx_ = nullptr;
    std::string key_;
};

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// One pass of EVP encryption or decryption; nullopt when OpenSSL refuses, which for decryption includes
// a wrong key or bad padding.
std::optional<std::string> runCipher(std::string_view input, std::string_view key, std::string_view iv,
                                     bool encrypt) {
    const EVP_CIPHER* cipher = cipherForKey(key.size());
    if (cipher == nullptr || iv.size() != kAesBlock) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, bytes(key), bytes(iv), encrypt ? 1 : 0) != 1) {
        return std::nullopt;
    }
    // EVP lengths are int: refuse what would not fit rather than truncate.
    if (input.size() > static_cast<size_t>(INT32_MAX) - kAesBlock) return std::nullopt;
    std::string out(input.size() + kAesBlock, '\0');
    auto* outPtr = reinterpret_cast<unsigned char*>(out.data());
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), outPtr, &written, bytes(input), static_cast<int>(input.size())) != 1) {
        return std::nullopt;
    }
    int tail = 0;
    if (EVP_CipherFinal_ex(ctx.get(), outPtr + written, &tail) != 1) return std::nullopt;
    out.resize(static_cast<size_t>(written) + static_cast<size_t>(tail));
    return out;
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

namespace {

std::string toHex(const unsigned char* digest, size_t length) {
    std::string hex;
    hex.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        hex.push_back(kHexDigits[digest[i] >> 4]);
        hex.push_back(kHexDigits[digest[i] & 0x0f]);
    }
    return hex;
}

std::string digestHex(const EVP_MD* md, const char* name, std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1) {
        throw std::runtime_error(std::string(name) + " digest failed");
    }
    return toHex(digest.data(), length);
}

}  // namespace

std::string md5Hex(std::string_view data) { return digestHex(algorithms().md5, "MD5", data); }

std::string sha256Hex(std::string_view data) { return digestHex(algorithms().sha256, "SHA-256", data); }

std::string hmacSha256(std::string_view key, std::string_view data) {
    thread_local HmacContext context;
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    size_t length = 0;
    EVP_MAC_CTX* ctx = context.start(key);
    if (ctx == nullptr || EVP_MAC_update(ctx, bytes(data), data.size()) != 1 ||
        EVP_MAC_final(ctx, mac.data(), &length, mac.size()) != 1) {
        throw std::runtime_error("HMAC-SHA256 failed");
    }
    return std::string(reinterpret_cast<const char*>(mac.data()), length);
}

bool equalInConstantTime(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string encryptPassword(std::string_view password, std::string_view salt) {
    return md5Hex(md5Hex(password) + md5Hex(salt));
}

std::string randomText(std::string_view alphabet, size_t n) {
    if (alphabet.empty() || alphabet.size() > 256)
        throw std::invalid_argument("alphabet of 1 to 256 characters");
    // Bytes at or above the largest multiple of the alphabet size are dropped so that every character is
    // equally likely (a plain modulo would favour the first ones).
    const unsigned limit = 256 - 256 % alphabet.size();
    std::string out;
    out.reserve(n);
    std::array<unsigned char, 64> pool{};
    while (out.size() < n) {
        if (RAND_bytes(pool.data(), static_cast<int>(pool.size())) != 1) {
            throw std::runtime_error("random source failed");
        }
        for (unsigned char b : pool) {
            if (b >= limit) continue;
            out.push_back(alphabet[b % alphabet.size()]);
            if (out.size() == n) break;
        }
    }
    return out;
}

std::string randomSalt(size_t n) { return randomText(kSaltAlphabet, n); }

std::string base64Encode(std::string_view data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        uint32_t v = (uint32_t(uint8_t(data[i])) << 16) | (uint32_t(uint8_t(data[i + 1])) << 8) |
                     uint32_t(uint8_t(data[i + 2]));
        out.push_back(kBase64Alphabet[(v >> 18) & 63]);
        out.push_back(kBase64Alphabet[(v >> 12) & 63]);
        out.push_back(kBase64Alphabet[(v >> 6) & 63]);
        out.push_back(kBase64Alphabet[v & 63]);
    }
    size_t rest = data.size() - i;
    if (rest > 0) {
        uint32_t v = uint32_t(uint8_t(data[i])) << 16;
        if (rest == 2) v |= uint32_t(uint8_t(data[i + 1])) << 8;
        out.push_back(kBase64Alphabet[(v >> 18) & 63]);
        out.push_back(kBase64Alphabet[(v >> 12) & 63]);
        out.push_back(rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int pad = 0;
        if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) {
            if (k >= 4 - static_cast<size_t>(pad)) {
                v <<= 6;
                continue;
            }
            int d = base64Value(text[i + k]);
            if (d < 0) return std::nullopt;  // also rejects "=" anywhere but the final padding
            v = (v << 6) | static_cast<uint32_t>(d);
        }
        out.push_back(static_cast<char>((v >> 16) & 0xff));
        if (pad < 2) out.push_back(static_cast<char>((v >> 8) & 0xff));
        if (pad < 1) out.push_back(static_cast<char>(v & 0xff));
    }
    return out;
}

std::string aesCbcEncrypt(std::string_view plain, std::string_view key, std::string_view iv) {
    if (cipherForKey(key.size()) == nullptr)
        throw std::invalid_argument("AES key must be 16, 24 or 32 bytes");
    if (iv.size() != kAesBlock) throw std::invalid_argument("AES iv must be 16 bytes");
    auto out = runCipher(plain, key, iv, true);
    if (!out) throw std::runtime_error("AES encryption failed");
    return *std::move(out);
}

std::optional<std::string> aesCbcDecrypt(std::string_view cipher, std::string_view key, std::string_view iv) {
    // A ciphertext that is empty or not whole blocks cannot come from aesCbcEncrypt.
    if (cipher.empty() || cipher.size() % kAesBlock != 0) return std::nullopt;
    return runCipher(cipher, key, iv, false);
}

}  // namespace velmo::crypto
