#include "platform/codesign/CodeSigningError.h"
#include "platform/codesign/PrivateKey.h"
#include "platform/codesign/PublicKey.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace platform::codesign {
namespace {

const Data kMessage = {'s', 'i', 'g', 'n', ' ', 'm', 'e'};

TEST(SigningKeyTest, KeysSurviveTheirFilesAndSignaturesCheck) {
    testsupport::TempDir dir;
    auto key = PrivateKey::generate();
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->save(dir.file("k")));
    ASSERT_TRUE(key->publicKey().save(dir.file("k.pub")));

    struct stat st {};
    ASSERT_EQ(::stat(dir.file("k").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto loaded = PrivateKey::load(dir.file("k"));
    auto loadedPublic = PublicKey::load(dir.file("k.pub"));
    ASSERT_TRUE(loaded) << loaded.error().description();
    ASSERT_TRUE(loadedPublic) << loadedPublic.error().description();
    EXPECT_EQ(loaded->publicKey(), key->publicKey());
    EXPECT_EQ(*loadedPublic, key->publicKey());

    auto signature = loaded->sign(kMessage);
    ASSERT_TRUE(signature);
    EXPECT_TRUE(loadedPublic->verify(kMessage, *signature));
    EXPECT_TRUE(loadedPublic->verify(kMessage, *signature));

    // Once a signature has verified, a change to any of the three still fails.
    Data altered = kMessage;
    altered[0] ^= 1;
    EXPECT_FALSE(loadedPublic->verify(altered, *signature));
    auto forged = *signature;
    forged[0] ^= 1;
    EXPECT_FALSE(loadedPublic->verify(kMessage, forged));
    auto other = PrivateKey::generate();
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->publicKey().verify(kMessage, *signature));
}

TEST(SigningKeyTest, WhatIsNotAKeyOfTheRightKindIsRefused) {
    auto key = PrivateKey::generate();
    ASSERT_TRUE(key);
    auto privatePem = key->pem();
    auto publicPem = key->publicKey().pem();
    ASSERT_TRUE(privatePem && publicPem);

    struct Case {
        const char* name;
        std::string text;
        bool asPrivate;
    };
    const Case cases[] = {
        {"empty private", "", true},
        {"empty public", "", false},
        {"garbage", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", true},
        {"public key read as private", *publicPem, true},
        {"private key read as public", *privatePem, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Error error =
            c.asPrivate ? PrivateKey::fromPem(c.text).error() : PublicKey::fromPem(c.text).error();
        EXPECT_EQ(error.code(), int64_t(CodeSigningErrorCode::KeyUnavailable));
    }
    EXPECT_FALSE(PrivateKey::load("/nonexistent/key"));
}

} // namespace
} // namespace platform::codesign
