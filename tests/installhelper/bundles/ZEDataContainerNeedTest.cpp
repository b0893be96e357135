#include <gtest/gtest.h>

#include <filesystem>
#include <sys/xattr.h>

#include "installhelper/bundles/ZEExecutableBundle.h"
#include "installhelper/codesigning/ZECodeSigningInfo.h"
#include "installhelper/files/ZEFileManager.h"
#include "platform/foundation/PropertyList.h"
#include "tests/installhelper/ZEFileFixture.h"
#include "tests/installhelper/ZELogCapture.h"

using installhelper::ZEExecutableBundle;
using platform::Dictionary;

namespace {

// Whether a bundle needs a data container, decided without crated: unsigned bundles fail
// validation, and placeholders carry the entitlements of their "PlaceholderEntitlements.plist".
class ZEDataContainerNeedTest : public installhelpertest::ZEFileFixture {
protected:
    // Each bundle its own identifier: a system app's would type every later app as one.
    std::shared_ptr<ZEExecutableBundle> bundle(const std::string& devicePath,
                                               const std::optional<Dictionary>& placeholderEntitlements = std::nullopt) {
        makeDirectory(devicePath);
        EXPECT_TRUE(platform::writePropertyListFile(
            device(devicePath + "/Info.plist"),
            Dictionary{{"BQBundleIdentifier", "com.example.need" + std::to_string(++count_)},
                       {"BQBundleExecutable", "Exec"}},
            platform::PropertyListFormat::Binary));
        writeFile(devicePath + "/Exec");
        if (placeholderEntitlements) {
            EXPECT_TRUE(platform::writePropertyListFile(device(devicePath + "/PlaceholderEntitlements.plist"),
                                                        *placeholderEntitlements, platform::PropertyListFormat::Xml));
            EXPECT_EQ(::setxattr(device(devicePath).c_str(), installhelper::kZEPlaceholderAttribute, "\1\0\0\0", 4, 0), 0);
        }
        auto made = ZEExecutableBundle::initWithBundleURL<ZEExecutableBundle>(url(devicePath, true), nullptr);
        EXPECT_TRUE(made) << devicePath;
        return made;
    }
    int count_ = 0;
};

TEST_F(ZEDataContainerNeedTest, ByTypeAndSignature) {
    if (!userXattrsSupported())
        GTEST_SKIP() << "no user extended attributes here";
    const struct {
        const char* name;
        const char* path;
        std::optional<Dictionary> placeholderEntitlements;
        bool needs;
    } cases[] = {
        {"unsigned disk-image app", "/Developer/Applications/D.app", std::nullopt, false},
        {"unsigned system app", "/Applications/S.app", std::nullopt, true},
        {"user app without a sandbox", "/private/var/x/a/U.app",
         Dictionary{{"com.velbin.private.security.no-sandbox", true}}, false},
        {"user app with profiles only", "/private/var/x/b/U.app", Dictionary{{"girdwell-profiles", true}}, true},
        {"plain user app", "/private/var/x/c/U.app", Dictionary{}, true},
        {"extension", "/private/var/x/d/E.appex", std::nullopt, true},
        {"framework", "/private/var/x/e/F.framework", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = bundle(c.path, c.placeholderEntitlements);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->needsDataContainer(), c.needs);
    }
}

TEST_F(ZEDataContainerNeedTest, AnUnknownTypeNeedsNoneAndIsLogged) {
    auto unknown = bundle("/private/var/x/Odd.bundle");
    ASSERT_TRUE(unknown);
    ASSERT_EQ(unknown->bundleType(), 0);
    installhelpertest::ZELogCapture log;
    EXPECT_FALSE(unknown->needsDataContainer());
    EXPECT_TRUE(log.has("Unhandled bundle type 0", 3));
    // So a data container asked for with the need check is refused with 4.
    platform::Error error;
    EXPECT_FALSE(unknown->dataContainerCreatingIfNeeded(true, true, nullptr, &error));
    EXPECT_EQ(error.code(), 4);
}

TEST_F(ZEDataContainerNeedTest, APlaceholdersInformationIsMadeUpFromItsEntitlementsFile) {
    if (!userXattrsSupported())
        GTEST_SKIP() << "no user extended attributes here";
    auto placeholder = bundle("/private/var/x/P.app", Dictionary{{"keychain-access-groups", platform::Array{"g"}}});
    auto info = placeholder->codeSigningInfoByValidatingResources(false, false, false, false, nullptr);
    ASSERT_TRUE(info);
    EXPECT_EQ(placeholder->codeSignatureVerificationState(), installhelper::kZECodeSigningStatePlaceholder);
    EXPECT_EQ(info->signerIdentity(), "Unsigned Placeholder");
    EXPECT_EQ(info->codeInfoIdentifier(), placeholder->identifier());
    ASSERT_TRUE(info->entitlements());
    EXPECT_TRUE(info->entitlements()->count("keychain-access-groups"));
    EXPECT_TRUE(info->validatedByProfile() && info->validatedByXRR() && info->validatedByFreeProfile());
    EXPECT_FALSE(info->isAdHocSigned());
}

TEST_F(ZEDataContainerNeedTest, AFailedValidationIsAnsweredAgainWithoutWork) {
    auto unsignedApp = bundle("/private/var/x/N.app");
    platform::Error first;
    EXPECT_FALSE(unsignedApp->codeSigningInfoByValidatingResources(false, false, false, false, &first));
    EXPECT_EQ(unsignedApp->codeSignatureVerificationState(), installhelper::kZECodeSigningStateFailed);
    // Signing the file afterwards changes nothing for this object.
    for (bool ignoreCache : {false, true}) {
        platform::Error again;
        EXPECT_FALSE(unsignedApp->codeSigningInfoByValidatingResources(false, false, ignoreCache, false, &again));
        EXPECT_EQ(again.code(), first.code());
        EXPECT_EQ(again.domain(), first.domain());
    }
}

} // namespace
