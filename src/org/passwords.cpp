/*
 * Makes and checks password hashes in two forms, salted and argon2id. The configured form decides
 * what make produces and what verifyNothing costs, while verify goes by the stored text itself, so
 * both forms can stand side by side in one table. After a successful verify, outdated tells
 * whether the hash should be replaced by a fresh one from make. A failing random source or argon2
 * call while hashing raises an exception, so no half-made hash is returned.
 */
#include "org/passwords.hpp"

#include <argon2.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>
#include <vector>

#include "crypto/crypto.hpp"
#include "frame/config.hpp"

namespace velmo::org {

namespace {

// The closing "$" matters: it keeps the prefix from matching another variant's name that merely
// starts the same way.
constexpr std::string_view kArgonPrefix = "$argon2id$";
constexpr size_t kSaltLength = 10;
// Salt and hash sizes apply to new hashes only; a stored argon2id text carries its own salt, hash
// and cost, and verification reads them from there.
constexpr size_t kArgonSaltBytes = 16;
constexpr size_t kArgonHashBytes = 32;

std::string argon2idHash(std::string_view password) {
    std::array<unsigned char, kArgonSaltBytes> salt{};
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) {
        throw std::runtime_error("random source failed");
    }
    // Counts the terminating zero too: with the present parameters 97 characters of text plus 1,
    // so 98.
    const size_t length =
        argon2_encodedlen(PasswordHasher::kArgonPasses, PasswordHasher::kArgonMemoryKib,
                          PasswordHasher::kArgonLanes, kArgonSaltBytes, kArgonHashBytes, Argon2_id);
    std::vector<char> encoded(length);
    const int rc =
        argon2id_hash_encoded(PasswordHasher::kArgonPasses, PasswordHasher::kArgonMemoryKib,
                              PasswordHasher::kArgonLanes, password.data(), password.size(), salt.data(),
                              salt.size(), kArgonHashBytes, encoded.data(), encoded.size());
    if (rc != ARGON2_OK) throw std::runtime_error(std::string("argon2id: ") + argon2_error_message(rc));
    // Built from the C string, so the terminating zero does not end up in the stored text.
    return std::string(encoded.data());
}

/// A fixed argon2id text of the configured cost, made once, for verifyNothing.
const std::string& decoyHash() {
    // Initialised on the first call, once even with several threads; if hashing throws, the next
    // call tries again.
    static const std::string decoy = argon2idHash("velmo-decoy-password");
    return decoy;
}

}  // namespace

// A text shorter than the prefix, even an empty one, simply compares unequal, since substr from 0
// cuts to what is there. A hash of 32 hexadecimal characters cannot begin with "$", so the forms
// do not collide.
bool isArgon2id(std::string_view hash) { return hash.substr(0, kArgonPrefix.size()) == kArgonPrefix; }

PasswordHasher PasswordHasher::fromConfig(const frame::Config& config) {
    const std::string name = config.getString("system.passwordHash", "salted");
    if (name == "salted") return PasswordHasher(PasswordForm::Salted);
    if (name == "argon2id") return PasswordHasher(PasswordForm::Argon2id);
    throw std::runtime_error("system.passwordHash must be \"salted\" or \"argon2id\", not \"" + name + "\"");
}

StoredPassword PasswordHasher::make(std::string_view password) const {
    StoredPassword stored;
    stored.salt = crypto::randomSalt(kSaltLength);
    // With argon2id the salt made above is stored but plays no part in the hash, which has its own
    // inside the encoded text.
    stored.hash = form_ == PasswordForm::Argon2id ? argon2idHash(password)
                                                  : crypto::encryptPassword(password, stored.salt);
    return stored;
}

bool PasswordHasher::verify(std::string_view password, std::string_view hash, std::string_view salt) const {
    if (isArgon2id(hash)) {
        // The argon2 call needs a zero-terminated string, which a string_view does not promise,
        // hence the copy.
        const std::string encoded(hash);
        return argon2id_verify(encoded.c_str(), password.data(), password.size()) == ARGON2_OK;
    }
    return crypto::equalInConstantTime(crypto::encryptPassword(password, salt), hash);
}

void PasswordHasher::verifyNothing(std::string_view password) const {
    if (form_ == PasswordForm::Argon2id) {
        // The result is dropped on purpose; only the time spent counts.
        argon2id_verify(decoyHash().c_str(), password.data(), password.size());
    } else {
        (void)crypto::encryptPassword(password, "0000000000");
    }
}

bool PasswordHasher::outdated(std::string_view hash) const {
    // With argon2id configured, a 32-character hexadecimal hash gives true and "$argon2id$..."
    // gives false; with salted configured the answer is false for both.
    return form_ == PasswordForm::Argon2id && !isArgon2id(hash);
}

}  // namespace velmo::org
