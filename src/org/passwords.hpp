#pragma once
// How account passwords are stored and checked. Two forms share the columns user_password and
// user_salt: the salted MD5 hash (32 hexadecimal characters, the default) and argon2id (the encoded
// text "$argon2id$v=19$m=...,t=...,p=...$<salt>$<hash>", which carries its own salt). Either form
// verifies whatever the setting; the setting picks the form of passwords set from now on, and with
// argon2id a successful sign-in rewrites a salted hash as argon2id (never the other way: going back to
// the weaker form would need the password's owner).

#include <string>
#include <string_view>

namespace velmo::frame {
class Config;
}

namespace velmo::org {

enum class PasswordForm {
    Salted,    ///< system.passwordHash "salted" (or absent)
    Argon2id,  ///< system.passwordHash "argon2id"
};

/// What goes into user_password and user_salt.
struct StoredPassword {
    std::string hash;
    std::string salt;  ///< 10 letters and digits, new for each password
};

/// Thread-safe; copies are cheap.
class PasswordHasher {
  public:
    PasswordHasher() = default;
    explicit PasswordHasher(PasswordForm form) : form_(form) {}
    /// Reads system.passwordHash; throws std::runtime_error for a value other than "salted" or "argon2id".
    static PasswordHasher fromConfig(const frame::Config& config);

    /// A new salt and the hash of `password` in the configured form; throws std::runtime_error when the
    /// hash cannot be made.
    StoredPassword make(std::string_view password) const;
    /// Whether `password` matches the stored pair, of either form.
    bool verify(std::string_view password, std::string_view hash, std::string_view salt) const;
    /// Costs what a verification of the configured form costs, for names that have no account: a sign-in
    /// must not tell by its time whether an account exists.
    void verifyNothing(std::string_view password) const;
    /// Whether a stored hash is to be rewritten at the next successful sign-in: a salted hash while
    /// argon2id is configured.
    bool outdated(std::string_view hash) const;

    PasswordForm form() const { return form_; }

    /// The argon2id parameters: memory in KiB, passes, lanes (19 MiB, 2 passes, 1 lane).
    static constexpr unsigned kArgonMemoryKib = 19456;
    static constexpr unsigned kArgonPasses = 2;
    static constexpr unsigned kArgonLanes = 1;

  private:
    PasswordForm form_ = PasswordForm::Salted;
};

/// Whether a stored hash is of the argon2id form.
bool isArgon2id(std::string_view hash);

}  // namespace velmo::org
