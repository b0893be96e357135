/*
 * Checks the signing record in both directions: what it writes to a dictionary, and what it makes
 * of one it reads. Reading is lenient about single values, which fall back to absent or false, but
 * refuses an input that is not a dictionary at all.
 */
#include "installhelper/codesigning/ZECodeSigningInfo.h"
#include "tests/installhelper/ZELogCapture.h"

#include <gtest/gtest.h>

namespace {

using platform::Dictionary;
using platform::Value;

TEST(ZECodeSigningInfoTest, AllNullRecordWritesOnlyTheFlags) {
    // The flags come in the order profile, XRR, ad hoc, free profile. Null fields write no key,
    // while a false flag is still written. Alternating values would expose two neighbouring flags
    // being swapped.
    ZECodeSigningInfo info(std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, true,
                           false, true);
    EXPECT_EQ(info.dictionaryRepresentation(),
              (Dictionary{{"ValidatedByProfile", false},
                          {"ValidatedByXRR", true},
                          {"AdHocSigned", false},
                          {"ValidatedByFreeProfile", true}}));
}

TEST(ZECodeSigningInfoTest, RoundTrip) {
    // The flags are the reverse of those in the test above, so between the two tests each flag is
    // written both as true and as false.
    ZECodeSigningInfo info("Velbin Signer", "Velbin", "com.velbin.app",
                           Dictionary{{"platform-application", true}}, true, false, true, false);
    auto back = ZECodeSigningInfo::initWithDictionaryRepresentation(info.dictionaryRepresentation());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, info);
}

TEST(ZECodeSigningInfoTest, StoredValuesOfTheWrongTypeCountAsAbsent) {
    Dictionary stored{{"SignerIdentity", 7},
                      {"SignerOrganization", "Velbin"},
                      {"com.velbin.Hullkeeper.Entitlements", "not a dictionary"},
                      {"ValidatedByProfile", "yes"},
                      {"ValidatedByXRR", 1},
                      {"com.velbin.Hullkeeper.DataContainerClass", 2}};
    auto info = ZECodeSigningInfo::initWithDictionaryRepresentation(stored);
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->signerIdentity());
    EXPECT_EQ(info->signerOrganization(), "Velbin");
    EXPECT_FALSE(info->entitlements());
    EXPECT_FALSE(info->codeInfoIdentifier());
    // The string "yes" reads as false, whereas the number 1 stored for the XRR flag reads as true.
    // The ad hoc flag has no entry and reads as false.
    EXPECT_FALSE(info->validatedByProfile());
    EXPECT_TRUE(info->validatedByXRR());
    EXPECT_FALSE(info->isAdHocSigned());

    installhelpertest::ZELogCapture log;
    EXPECT_FALSE(ZECodeSigningInfo::initWithDictionaryRepresentation(Value(platform::Array{})));
    EXPECT_FALSE(ZECodeSigningInfo::initWithDictionaryRepresentation(Value()));
    EXPECT_TRUE(log.has("Dictionary parameter was nil or not a dictionary", 3));
}

} // namespace
