/*
 * Checks digests, keyed hashes, password hashing, salts, Base64 and AES-CBC against known answers,
 * round trips and malformed input. Two local helpers turn hex text into raw bytes and back, so
 * that binary keys, blocks and ciphertexts can be written readably, and the constants built with
 * them feed the AES tests. Decoding and decryption answer bad input with nullopt, whereas
 * encryption throws on a key or IV of the wrong size.
 */
#include "crypto/crypto.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <stdexcept>

namespace velmo::crypto {
namespace {

// Takes two digits at a time: "0f" gives one byte of value 15. The bound is written i + 1 < size()
// because size() - 1 would wrap around for empty text. std::stoi throws on text that is not hex,
// so this is meant for literals.
std::string fromHex(std::string_view hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

std::string toHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    // The unsigned type matters: a negative char shifted right would index before the table. Byte
    // 0xa5 splits into 10 and 5, giving "a5".
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

TEST(Md5Test, KnownDigests) {
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(md5Hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
    // The explicit length keeps the zero byte and the "b" after it. A digest that stopped at the
    // zero would equal that of "a", which the next check rules out.
    EXPECT_EQ(md5Hex(std::string_view("a\0b", 3)), md5Hex(std::string("a\0b", 3)));
    EXPECT_NE(md5Hex(std::string_view("a\0b", 3)), md5Hex("a"));
}

TEST(Sha256Test, KnownDigestsAndHmacVectors) {
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // hmacSha256 returns raw bytes where sha256Hex returns text, so the result is turned into hex
    // before comparing.
    auto hex = [](const std::string& raw) {
        std::string out;
        for (unsigned char c : raw) out += fmt::format("{:02x}", c);
        return out;
    };
    // RFC 4231, test cases 1 and 2, each key used twice in a row and again after the other (a keyed
    // context is kept per thread and restarted for the next message), then the empty key.
    const std::string case1 = "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7";
    const std::string case2 = "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843";
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(hex(hmacSha256(std::string(20, '\x0b'), "Hi There")), case1);
        EXPECT_EQ(hex(hmacSha256(std::string(20, '\x0b'), "Hi There")), case1);
        EXPECT_EQ(hex(hmacSha256("Jefe", "what do ya want for nothing?")), case2);
    }
    EXPECT_EQ(hex(hmacSha256("", "")), "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
    EXPECT_TRUE(equalInConstantTime("abc", "abc"));
    EXPECT_FALSE(equalInConstantTime("abc", "abd"));
    // A shorter text is unequal even when it is a prefix of the other.
    EXPECT_FALSE(equalInConstantTime("abc", "ab"));
}

TEST(EncryptPasswordTest, HashesPasswordDigestFollowedBySaltDigest) {
    const std::string emptyDigest = md5Hex("");
    // The two digests are joined as hex text, 64 characters in all, and hashed once more.
    EXPECT_EQ(encryptPassword("", ""), md5Hex(emptyDigest + emptyDigest));
    // Literal answers pin the result itself; the check above would still pass if md5Hex and
    // encryptPassword changed together.
    EXPECT_EQ(encryptPassword("", ""), "02c1230cae26077470e2a9f64ad9684e");
    EXPECT_EQ(encryptPassword("123456", "abcdefghij"), "a6ff18f477ef13f965c211a64cd7db49");
    // The order of the two digests matters.
    EXPECT_NE(encryptPassword("abc", "xyz"), encryptPassword("xyz", "abc"));
}

TEST(RandomSaltTest, LengthAndAlphabet) {
    EXPECT_EQ(randomSalt().size(), 10u);
    EXPECT_EQ(randomSalt(0), "");
    EXPECT_EQ(randomSalt(1).size(), 1u);
    // 20000 characters: every one of the 62 letters and digits shows up, and nothing else does.
    std::string many = randomSalt(20000);
    ASSERT_EQ(many.size(), 20000u);
    std::set<char> seen(many.begin(), many.end());
    // With even draws, a given character is missing from 20000 with a chance of (61/62)^20000,
    // around e^-325, so this does not fail by luck.
    EXPECT_EQ(seen.size(), 62u);
    // The cast is needed because std::isalnum is undefined for negative char values other than
    // EOF.
    for (char c : seen) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << int(c);
    EXPECT_NE(randomSalt(), randomSalt());
}

TEST(Base64Test, Rfc4648Vectors) {
    // In the last case the bytes fb ff split into the six-bit groups 62, 63 and 60, which brings
    // out "+" and "/", the two characters that differ in the URL-safe alphabet.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff", "+/8="},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(base64Encode(plain), encoded) << plain;
        EXPECT_EQ(base64Decode(encoded), plain) << encoded;
    }
}

TEST(Base64Test, RoundTripsEveryByteValue) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    // Lengths 0 to 3 pass through each padding form; 255 is a multiple of three and needs no
    // padding, while 256 leaves one byte over and ends in "==".
    for (size_t len : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{255}, size_t{256}}) {
        std::string part = all.substr(0, len);
        EXPECT_EQ(base64Decode(base64Encode(part)), part) << len;
    }
}

TEST(Base64Test, RejectsMalformedText) {
    // Missing or surplus padding, data after padding, white space and the URL-safe "-" and "_" are
    // each refused outright, with no partial result.
    for (const char* bad : {"Zg", "Zg=", "Zm9", "Z===", "====", "Zg==Zg==", "Zm=v", "Zm9v\n", "Zm-v", "Zm_v",
                            "Zm9 v", "Zm9v YmFy"}) {
        EXPECT_EQ(base64Decode(bad), std::nullopt) << bad;
    }
}

const std::string kIv = fromHex("000102030405060708090a0b0c0d0e0f");
const std::string kNistBlock = fromHex("6bc1bee22e409f96e93d7e117393172a");

// The first block is the NIST SP 800-38A CBC example; the second is the full PKCS#7 padding block.
struct AesVector {
    // Both are hex text. Keys of 32, 48 and 64 digits select AES-128, AES-192 and AES-256.
    const char* key;
    const char* cipher;
};
const AesVector kAesVectors[] = {
    {"2b7e151628aed2a6abf7158809cf4f3c", "7649abac8119b246cee98e9b12e9197d8964e0b149c10b7b682e6e39aaeb731c"},
    {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
     "4f021db243bc633d7178183a9fa071e8a647f1643b94812a175a13c8fa2014b2"},
    {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "f58c4c04d6e5f1ba779eabfb5f7bfbd6485a5c81519cf378fa36d42b8547edc0"},
};

TEST(AesCbcTest, KnownAnswerForEachKeySize) {
    for (const auto& v : kAesVectors) {
        const std::string key = fromHex(v.key);
        EXPECT_EQ(toHex(aesCbcEncrypt(kNistBlock, key, kIv)), v.cipher) << v.key;
        EXPECT_EQ(aesCbcDecrypt(fromHex(v.cipher), key, kIv), kNistBlock) << v.key;
    }
}

TEST(AesCbcTest, RoundTripsAnyLength) {
    // These keys are used as raw characters, not as hex: 16, 24 and 32 bytes.
    for (const char* key :
         {"0123456789abcdef", "0123456789abcdef01234567", "0123456789abcdef0123456789abcdef"}) {
        for (size_t len : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{1000}}) {
            std::string plain(len, '\0');
            for (size_t i = 0; i < len; ++i) plain[i] = static_cast<char>(i * 7);
            std::string cipher = aesCbcEncrypt(plain, key, kIv);
            // Padding adds between 1 and 16 bytes, so a full block grows by another: 15 gives 16,
            // 16 gives 32 and 1000 gives 1008.
            EXPECT_EQ(cipher.size(), (len / 16 + 1) * 16);
            EXPECT_EQ(aesCbcDecrypt(cipher, key, kIv), plain) << key << " " << len;
        }
    }
}

TEST(AesCbcTest, BadInputGivesNothing) {
    const std::string key = "0123456789abcdef";
    // The 19 characters pad to two blocks. Dropping one still leaves a whole number of blocks, so
    // the length check passes and the padding has to give it away.
    const std::string cipher = aesCbcEncrypt("user-key_session-id", key, kIv);
    std::string flippedLast = cipher;
    flippedLast.back() ^= 0x01;
    const struct {
        const char* name;
        std::string cipher, key, iv;
    } cases[] = {
        {"wrong key", cipher, "fedcba9876543210", kIv},
        {"flipped last byte", flippedLast, key, kIv},
        {"truncated", cipher.substr(0, cipher.size() - 1), key, kIv},
        {"one block dropped", cipher.substr(0, 16), key, kIv},
        {"empty", "", key, kIv},
        {"key of 15 bytes", cipher, key.substr(0, 15), kIv},
        {"key of 33 bytes", cipher, std::string(33, 'k'), kIv},
        {"iv of 8 bytes", cipher, key, kIv.substr(0, 8)},
    };
    // A wrong key can by chance produce valid padding, but every input here is fixed, so the
    // outcome does not vary between runs.
    for (const auto& c : cases) EXPECT_EQ(aesCbcDecrypt(c.cipher, c.key, c.iv), std::nullopt) << c.name;
}

TEST(AesCbcTest, EncryptRefusesBadKeyOrIv) {
    EXPECT_THROW(aesCbcEncrypt("x", "short", kIv), std::invalid_argument);
    EXPECT_THROW(aesCbcEncrypt("x", "0123456789abcdef", "short"), std::invalid_argument);
}

}  // namespace
}  // namespace velmo::crypto
