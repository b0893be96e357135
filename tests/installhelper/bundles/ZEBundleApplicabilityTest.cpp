/*
 * Checks whether a bundle fits the device, by OS version, device family, capabilities and
 * thinning. Each case writes an Info.plist into a directory of its own, makes a bundle from it and
 * asks one question, while the device's side of the comparison comes from planted answers. Besides
 * plain matches and mismatches, the tests fix which malformed values are ignored and which give an
 * error code. The planted answers stay in force until replaced or reset, so the order of the
 * statements within a test matters.
 */
#include <gtest/gtest.h>

#include "installhelper/bundles/ZEBundle.h"
#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/foundation/PropertyList.h"
#include "platform/prefs/Preferences.h"
#include "tests/installhelper/ZEFileFixture.h"
#include "tests/installhelper/ZELogCapture.h"

using installhelper::ZEBundle;
namespace devinfo = platform::devinfo;

namespace {

class ZEBundleApplicabilityTest : public installhelpertest::ZEFileFixture {
protected:
    void TearDown() override { devinfo::resetAnswersForTesting(); }
    // Writes the dictionary as a new bundle and returns the object made from it. The identifier is
    // set last, so one in the argument is overwritten.
    std::shared_ptr<ZEBundle> bundle(platform::Dictionary info) {
        // The counter outlives the single test, so two bundles made in one test never share a
        // directory and an earlier object's files stay as they were.
        static int n = 0;
        std::string path = "/private/var/x/b" + std::to_string(++n) + ".appex";
        makeDirectory(path);
        info["BQBundleIdentifier"] = "com.example.b";
        EXPECT_TRUE(platform::writePropertyListFile(device(path + "/Info.plist"), info,
                                                    platform::PropertyListFormat::Binary));
        auto b = ZEBundle::initWithBundleURL(url(path, true), nullptr);
        EXPECT_TRUE(b);
        return b;
    }
};

TEST(ZEVersionCompare, NumericRuns) {
    // Runs of digits compare as numbers: 8.10 is above 8.2 because 10 is above 2, and 03.2 equals
    // 3.2. When one version is the beginning of the other, the shorter is lower, and letters
    // compare in their own order.
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"8.10", "8.2", 1}, {"2.9.9", "3.0", -1}, {"3.10", "3.2", 1}, {"3.1", "3.2", -1},
        {"3.2", "3.2", 0},  {"3.2", "3.2.1", -1}, {"03.2", "3.2", 0}, {"3.2b", "3.2a", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(installhelper::ZECompareVersionStrings(c.a, c.b), c.order) << c.a << " " << c.b;
}

TEST_F(ZEBundleApplicabilityTest, OSVersion) {
    platform::Error error;
    // Both bundles ask for 8.2.1 on a 2.0 device and differ just in family. The one for family 4
    // is accepted all the same; the one for family 1 is refused with 9.
    auto watch = bundle({{"MinimumOSVersion", "8.2.1"}, {"WUDeviceFamily", platform::Array{4}}});
    EXPECT_TRUE(watch->isApplicableToOSVersion("2.0", &error));
    auto phone = bundle({{"MinimumOSVersion", "8.2.1"}, {"WUDeviceFamily", platform::Array{1}}});
    EXPECT_FALSE(phone->isApplicableToOSVersion("2.0", &error));
    EXPECT_EQ(error.code(), 9);
    EXPECT_EQ(platform::getOr<std::string>(error.userInfo(), installhelper::kZELegacyErrorStringKey, ""),
              "DeviceOSVersionTooLow");
    auto newer = bundle({{"MinimumOSVersion", "3.10"}});
    EXPECT_FALSE(newer->isApplicableToOSVersion("3.2", nullptr));
    // The number 7 is not a string and does not count as a minimum, otherwise 3.2 would be too
    // low. MinimumProductVersion decides instead: 3.2 reaches 3.1, 3.0 does not.
    auto older = bundle({{"MinimumOSVersion", 7}, {"MinimumProductVersion", "3.1"}});
    EXPECT_TRUE(older->isApplicableToOSVersion("3.2", nullptr));
    EXPECT_FALSE(older->isApplicableToOSVersion("3.0", nullptr));
    EXPECT_TRUE(bundle({})->isApplicableToOSVersion("0.1", nullptr));

    devinfo::setAnswerForTesting("ProductVersion", "3.5");
    EXPECT_TRUE(older->isApplicableToCurrentOSVersionWithError(nullptr));
    // With no version to compare against, the answer is a refusal with its own code, 4, and not
    // the "too low" code 9.
    devinfo::setAnswerForTesting("ProductVersion", platform::Value());
    EXPECT_FALSE(older->isApplicableToCurrentOSVersionWithError(&error));
    EXPECT_EQ(error.code(), 4);
}

// A bundle that names no family fits, and a family written as the string "4" counts like the
// number. Families 1 and 2 share nothing with the device's 4, which gives code 10.
TEST_F(ZEBundleApplicabilityTest, DeviceFamily) {
    devinfo::setAnswerForTesting("SupportedDeviceFamilies", platform::Array{4});
    EXPECT_TRUE(bundle({})->isApplicableToCurrentDeviceFamilyWithError(nullptr));
    EXPECT_TRUE(bundle({{"WUDeviceFamily", platform::Array{"4"}}})->isApplicableToCurrentDeviceFamilyWithError(nullptr));
    platform::Error error;
    auto phone = bundle({{"WUDeviceFamily", platform::Array{1, 2}}});
    EXPECT_FALSE(phone->isApplicableToCurrentDeviceFamilyWithError(&error));
    EXPECT_EQ(error.code(), 10);
    EXPECT_EQ(error.localizedDescription(), "This app was not built to support this device family");
    // The device's own answer is now a string instead of an array. The description must say that
    // the list could not be fetched, and not blame the app as it did above.
    devinfo::setAnswerForTesting("SupportedDeviceFamilies", "4");
    EXPECT_FALSE(phone->isApplicableToCurrentDeviceFamilyWithError(&error));
    EXPECT_EQ(error.localizedDescription(), "Couldn't fetch list of supported device families.");
}

// Two failures are kept apart: 66 for a value of the wrong type, 67 for a well-formed list naming
// something the device does not have.
TEST_F(ZEBundleApplicabilityTest, Capabilities) {
    EXPECT_TRUE(bundle({})->isApplicableToCurrentDeviceCapabilitiesWithError(nullptr));
    platform::Error error;
    EXPECT_FALSE(bundle({{"WURequiredDeviceCapabilities", "armv7"}})
                     ->isApplicableToCurrentDeviceCapabilitiesWithError(&error));
    EXPECT_EQ(error.code(), 66);
    EXPECT_FALSE(bundle({{"WURequiredDeviceCapabilities", platform::Array{"no-such-capability"}}})
                     ->isApplicableToCurrentDeviceCapabilitiesWithError(&error));
    EXPECT_EQ(error.code(), 67);
}

TEST_F(ZEBundleApplicabilityTest, ThinningOrder) {
    // The messages checked below are at level 7, so a handle open at that level is installed for
    // the length of the test.
    QLLogHandle* handle = QLLogOpen("com.velbin.Bundlewright", 7);
    gLogHandle.store(handle);
    devinfo::setAnswerForTesting(devinfo::kDevinfoRoleProductTypeHashed, "Watch9,1");
    platform::Error error;
    EXPECT_TRUE(bundle({})->thinningMatchesCurrentDeviceWithError(nullptr));
    // The WUSupportedDevices value is malformed, yet the bundle matches through SupportedDevices,
    // so a bad value in the first key does not end the search.
    EXPECT_TRUE(bundle({{"WUSupportedDevices", "x"}, {"SupportedDevices", platform::Array{"Watch9,1"}}})
                    ->thinningMatchesCurrentDeviceWithError(nullptr));
    EXPECT_FALSE(bundle({{"SupportedDevices", platform::Array{}}})->thinningMatchesCurrentDeviceWithError(&error));
    EXPECT_EQ(error.code(), 86);
    // The first entry matches this device, but the number beside it spoils the list: its form is
    // checked in full before a match counts.
    EXPECT_FALSE(bundle({{"SupportedDevices", platform::Array{"Watch9,1", 3}}})
                     ->thinningMatchesCurrentDeviceWithError(&error));
    EXPECT_EQ(error.code(), 87);
    {
        installhelpertest::ZELogCapture log;
        // Watch8,1 is not this device's type, so at first it fails. Once the artwork traits name
        // it as the compatible fallback, the same bundle object matches, so the device is asked
        // again on each call.
        auto other = bundle({{"SupportedDevices", platform::Array{"Watch8,1"}}});
        EXPECT_FALSE(other->thinningMatchesCurrentDeviceWithError(&error));
        EXPECT_TRUE(log.has("Failed to get artwork traits from quiddex.", 7));
        EXPECT_TRUE(log.has("did not match supported devices.", 7));
        devinfo::setAnswerForTesting(devinfo::kDevinfoRoleArtworkTraits,
                                     platform::Dictionary{{"CompatibleDeviceFallback", "Watch8,1"}});
        EXPECT_TRUE(other->thinningMatchesCurrentDeviceWithError(nullptr));
        EXPECT_TRUE(log.has("Matched thinning based on fallback Watch8,1", 7));

        // Last, the override from the settings.
        auto third = bundle({{"SupportedDevices", platform::Array{"Watch7,1"}}});
        // Watch7,1 is neither the product type nor the fallback, which leaves the override as the
        // one thing that can make it match after the setting is written.
        EXPECT_FALSE(third->thinningMatchesCurrentDeviceWithError(nullptr));
        platform::prefs::setAppValue("ThinnedAppVariantID", "Watch7,1", "com.velbin.cantrelstored");
        ASSERT_TRUE(platform::prefs::appSynchronize("com.velbin.cantrelstored"));
        EXPECT_TRUE(third->thinningMatchesCurrentDeviceWithError(nullptr));
        EXPECT_TRUE(log.has("Matched thinning based on defaults override Watch7,1", 7));
    }
    // The fallback planted above still names Watch8,1, yet the result is error 4: without a
    // product type the comparison stops before the fallback is tried.
    devinfo::setAnswerForTesting(devinfo::kDevinfoRoleProductTypeHashed, platform::Value());
    EXPECT_FALSE(bundle({{"SupportedDevices", platform::Array{"Watch8,1"}}})
                     ->thinningMatchesCurrentDeviceWithError(&error));
    EXPECT_EQ(error.code(), 4);
    // Cleared before closing, so that nothing logs through a closed handle.
    gLogHandle.store(nullptr);
    QLLogClose(handle);
}

} // namespace

namespace {

// Info.plists from the phone with a key of the wrong type or shape.
TEST_F(ZEBundleApplicabilityTest, WrongTypesGiveTheirCodes) {
    devinfo::setAnswerForTesting("ProductVersion", "3.2");
    devinfo::setAnswerForTesting("SupportedDeviceFamilies", platform::Array{4});
    devinfo::setAnswerForTesting(devinfo::kDevinfoRoleProductTypeHashed, "Watch9,1");
    // Names the call a row is aimed at. Create means that making the bundle must itself fail; for
    // the others the bundle has to be made first.
    enum Check { Create, OS, Family, Capabilities, Thinning };
    // A wrong type is not always an error. An array as MinimumOSVersion, a plain string as
    // WUDeviceFamily and a dictionary as SupportedDevices are treated as if they set no limit, so
    // they pass. An array of families with no usable entry does count, and fits no device, which
    // gives 10.
    const struct {
        const char* key;
        platform::Value value;
        Check check;
        int64_t code; // 0: passes
    } cases[] = {
        {"BQBundleIdentifier", platform::Array{"com.example"}, Create, 12},
        {"BQBundleIdentifier", platform::Dictionary{{"a", "b"}}, Create, 12},
        {"BQBundleIdentifier", true, Create, 12},
        {"MinimumOSVersion", platform::Array{"9.0"}, OS, 0},
        {"MinimumOSVersion", "99", OS, 9},
        {"WUDeviceFamily", "1", Family, 0},
        {"WUDeviceFamily", platform::Array{platform::Dictionary{}, "x"}, Family, 10},
        {"WURequiredDeviceCapabilities", 3, Capabilities, 66},
        // The inner array is spelled as a Value: Array{Array{}} is a copy for some compilers.
        {"WURequiredDeviceCapabilities", platform::Array{platform::Value(platform::Array{})},
         Capabilities, 66},
        {"SupportedDevices", platform::Array{platform::Dictionary{}}, Thinning, 87},
        {"SupportedDevices", platform::Dictionary{{"Watch9,1", true}}, Thinning, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " #" + std::to_string(n));
        std::string path = "/private/var/x/wrong" + std::to_string(n++) + ".app";
        makeDirectory(path);
        platform::Dictionary info{{"BQBundleIdentifier", "com.example.wrong"}};
        // Assigned after the valid identifier, so a row for BQBundleIdentifier replaces it, and
        // the other rows keep a bundle that can be created.
        info[c.key] = c.value;
        ASSERT_TRUE(platform::writePropertyListFile(device(path + "/Info.plist"), info,
                                                    platform::PropertyListFormat::Binary));
        platform::Error error;
        auto b = ZEBundle::initWithBundleURL(url(path, true), &error);
        // For Create rows this is the final result. For the others it is replaced by the check,
        // unless the bundle could not be made; then it stays false and a row expected to pass
        // fails.
        bool ok = b != nullptr;
        if (b && c.check == OS)
            ok = b->isApplicableToCurrentOSVersionWithError(&error);
        if (b && c.check == Family)
            ok = b->isApplicableToCurrentDeviceFamilyWithError(&error);
        if (b && c.check == Capabilities)
            ok = b->isApplicableToCurrentDeviceCapabilitiesWithError(&error);
        if (b && c.check == Thinning)
            ok = b->thinningMatchesCurrentDeviceWithError(&error);
        EXPECT_EQ(ok, c.code == 0);
        if (c.code) {
            EXPECT_EQ(error.code(), c.code);
        }
    }
    // Not a property list at all, or not a dictionary.
    makeDirectory("/private/var/x/junk.app");
    writeFile("/private/var/x/junk.app/Info.plist", "\x01\x02junk");
    platform::Error error;
    EXPECT_FALSE(ZEBundle::initWithBundleURL(url("/private/var/x/junk.app", true), &error));
    EXPECT_EQ(error.code(), 35);
    makeDirectory("/private/var/x/list.app");
    // This one parses without trouble, but its top level is an array. It gives the same code, 35,
    // as the file that cannot be parsed.
    ASSERT_TRUE(platform::writePropertyListFile(device("/private/var/x/list.app/Info.plist"),
                                                platform::Array{"com.example"},
                                                platform::PropertyListFormat::Binary));
    EXPECT_FALSE(ZEBundle::initWithBundleURL(url("/private/var/x/list.app", true), &error));
    EXPECT_EQ(error.code(), 35);
}

} // namespace
