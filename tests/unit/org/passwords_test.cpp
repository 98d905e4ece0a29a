/*
 * Checks how passwords are hashed for storage, verified at a later time and judged outdated. The
 * form a hasher is built with decides what make() produces, but verify() must accept stored hashes
 * of both forms, so changing the setting locks nobody out. outdated() compares a stored hash with
 * the hasher's own form, and fromConfig() chooses that form from the settings.
 */
#include "org/passwords.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "crypto/crypto.hpp"
#include "frame/config.hpp"

namespace velmo::org {
namespace {

TEST(PasswordHasher, EachFormStoresItsOwnShapeAndBothFormsVerifyUnderEitherSetting) {
    const PasswordHasher salted(PasswordForm::Salted), argon(PasswordForm::Argon2id);
    const StoredPassword a = salted.make("Secret_1");
    const StoredPassword b = argon.make("Secret_1");

    // The salted form can be recomputed only with the salt returned beside it, so hash and salt
    // must be stored together.
    EXPECT_EQ(a.hash, crypto::encryptPassword("Secret_1", a.salt));
    EXPECT_EQ(a.salt.size(), 10u);
    EXPECT_FALSE(isArgon2id(a.hash));
    EXPECT_TRUE(b.hash.starts_with("$argon2id$v=19$m=19456,t=2,p=1$")) << b.hash;
    EXPECT_EQ(b.salt.size(), 10u);
    EXPECT_LE(b.hash.size(), 255u);  // the column's width
    // The hash carries its own salt: the same password twice gives two hashes.
    EXPECT_NE(argon.make("Secret_1").hash, b.hash);

    // Crosses both hashers with both stored passwords, four pairs in all, so each hasher also
    // meets the form it does not write.
    for (const PasswordHasher* hasher : {&salted, &argon}) {
        for (const StoredPassword* stored : {&a, &b}) {
            EXPECT_TRUE(hasher->verify("Secret_1", stored->hash, stored->salt));
            EXPECT_FALSE(hasher->verify("Secret_2", stored->hash, stored->salt));
            EXPECT_FALSE(hasher->verify("", stored->hash, stored->salt));
        }
    }
    // A hash that is neither form (an account whose password was never set) never verifies.
    EXPECT_FALSE(argon.verify("!", "!", "!"));
    // The right prefix with an unreadable rest must give false; an exception here would fail the
    // test.
    EXPECT_FALSE(argon.verify("x", "$argon2id$garbage", ""));
}

TEST(PasswordHasher, OnlyASaltedHashUnderArgon2idIsOutdated) {
    const PasswordHasher salted(PasswordForm::Salted), argon(PasswordForm::Argon2id);
    const std::string md5 = salted.make("Secret_1").hash, modern = argon.make("Secret_1").hash;
    EXPECT_TRUE(argon.outdated(md5));
    EXPECT_FALSE(argon.outdated(modern));
    // The check works in one direction only: going back to the salted setting does not mark
    // Argon2id hashes for replacement.
    EXPECT_FALSE(salted.outdated(md5));
    EXPECT_FALSE(salted.outdated(modern));
}

TEST(PasswordHasher, FormComesFromTheSettings) {
    const struct {
        const char* toml;
        PasswordForm form;
    } cases[] = {{"", PasswordForm::Salted},
                 {"[system]\npasswordHash = \"salted\"\n", PasswordForm::Salted},
                 {"[system]\npasswordHash = \"argon2id\"\n", PasswordForm::Argon2id}};
    for (const auto& c : cases) {
        EXPECT_EQ(PasswordHasher::fromConfig(frame::Config::fromString(c.toml)).form(), c.form) << c.toml;
    }
    // The value must match exactly, letter case included. An empty value is refused, whereas a
    // missing key falls back to the salted form.
    for (const char* bad : {"md5", "Argon2id", ""}) {
        const auto config =
            frame::Config::fromString(std::string("[system]\npasswordHash = \"") + bad + "\"\n");
        EXPECT_THROW(PasswordHasher::fromConfig(config), std::runtime_error) << bad;
    }
}

}  // namespace
}  // namespace velmo::org
