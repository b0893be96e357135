/*
 * Runs the capabilities check against a small set of planted device answers and compares whole
 * result dictionaries, so an extra or missing key fails a case too. The fixture prepares a fresh
 * device root and the answers before each test, and check() passes the requirements to the shared
 * manager. The tests cover ordinary matching, an app identifier that is refused whatever the
 * device answers, and requirements of the wrong shape, which give an error and no dictionary.
 */
#include "installhelper/codesigning/ZECapabilitiesManager.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/DevicePath.h"
#include "tests/installhelper/ZELogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;

class ZECapabilitiesManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::createFreshDeviceRoot(dir_.file("root")));
        platform::setDeviceRoot(dir_.file("root"));
        // Clear first, then plant: a reset after the two calls below would wipe them. The answers
        // live outside the fixture, so TearDown clears them again for whatever test runs next.
        platform::devinfo::resetAnswersForTesting();
        platform::devinfo::setAnswerForTesting("watch-camera", true);
        // An integer answer, so that a boolean requirement can meet a value that is not boolean.
        // No answer is planted for "gps", which the cases treat as unknown.
        platform::devinfo::setAnswerForTesting("screen-class", 3);
    }
    void TearDown() override { platform::devinfo::resetAnswersForTesting(); }

    // An empty optional means the requirements were malformed; a plain mismatch still returns a
    // dictionary.
    static std::optional<Dictionary> check(const Value& capabilities, const Value& options = Value(),
                                           platform::Error* error = nullptr) {
        return ZECapabilitiesManager::defaultManager().checkCapabilities(capabilities, options, error);
    }

    testsupport::TempDir dir_{"capabilities"};
};

TEST_F(ZECapabilitiesManagerTest, ArraysAndDictionariesAgainstTheDevice) {
    struct Case {
        const char* name;
        Value capabilities;
        // MismatchedCapabilities holds what the device answered, not what was required: requiring
        // watch-camera false records true. An unknown capability counts as false, so gps required
        // false matches. Types must agree as well: the number 1 does not equal the answer true,
        // nor does true equal 3. On a match the key is absent.
        Dictionary result;
    } cases[] = {
        {"array, present", Array{"watch-camera"}, {{"CapabilitiesMatch", true}}},
        {"dictionary requiring false", Dictionary{{"watch-camera", false}},
         {{"CapabilitiesMatch", false}, {"MismatchedCapabilities", Dictionary{{"watch-camera", true}}}}},
        {"unknown, required", Array{"gps"},
         {{"CapabilitiesMatch", false}, {"MismatchedCapabilities", Dictionary{{"gps", false}}}}},
        {"unknown, required false", Dictionary{{"gps", false}}, {{"CapabilitiesMatch", true}}},
        {"a number is not a boolean", Dictionary{{"screen-class", true}, {"watch-camera", 1}},
         {{"CapabilitiesMatch", false},
          {"MismatchedCapabilities", Dictionary{{"screen-class", 3}, {"watch-camera", true}}}}},
        {"empty", Array{}, {{"CapabilitiesMatch", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = check(c.capabilities);
        // Stops the test before the dereference below if no dictionary came back.
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, c.result);
    }
}

TEST_F(ZECapabilitiesManagerTest, DenyListedAppNeverMatches) {
    installhelpertest::ZELogCapture log;
    Dictionary options{{"BQBundleIdentifier", "com.velbin.Lumora6Updater"}};
    // The device has the camera: the record shows the opposite of the requirement, not its answer.
    EXPECT_EQ(*check(Array{"watch-camera"}, options),
              (Dictionary{{"CapabilitiesMatch", false},
                          {"MismatchedCapabilities", Dictionary{{"watch-camera", false}}},
                          {"AppBlacklisted", true}}));
    // Both requirements would hold on this device, yet both are listed. False is recorded as true,
    // and so is 3, which has no boolean opposite.
    EXPECT_EQ(*check(Dictionary{{"gps", false}, {"screen-class", 3}}, options),
              (Dictionary{{"CapabilitiesMatch", false},
                          {"MismatchedCapabilities", Dictionary{{"gps", true}, {"screen-class", true}}},
                          {"AppBlacklisted", true}}));
    // With nothing required the match still fails, and the mismatch dictionary is present but
    // empty.
    EXPECT_EQ(*check(Array{}, options),
              (Dictionary{{"CapabilitiesMatch", false},
                          {"MismatchedCapabilities", Dictionary{}},
                          {"AppBlacklisted", true}}));
    EXPECT_TRUE(log.has("App com.velbin.Lumora6Updater is blacklisted; returning failure for "
                        "capabilities match.",
                        5));
    // The refusal hangs on the identifier alone: the same requirement under another one matches,
    // and AppBlacklisted is then left out.
    EXPECT_EQ(*check(Array{"watch-camera"}, Dictionary{{"BQBundleIdentifier", "com.velbin.other"}}),
              (Dictionary{{"CapabilitiesMatch", true}}));
}

TEST_F(ZECapabilitiesManagerTest, MalformedCapabilitiesAre66) {
    struct Case {
        // One bad element spoils the whole list: "watch-camera" alone would match, but the 7 after
        // it turns the answer into an error.
        Value capabilities;
        const char* description;
    } cases[] = {
        {Value("watch-camera"),
         "WURequiredDeviceCapabilties in Info.plist does not have an array or dictionary value."},
        {Array{"watch-camera", 7},
         "WURequiredDeviceCapabilties in Info.plist has a key that is not a string"},
    };
    for (const auto& c : cases) {
        platform::Error error;
        EXPECT_FALSE(check(c.capabilities, Value(), &error));
        EXPECT_EQ(error.domain(), "ZEInstallerErrorDomain");
        EXPECT_EQ(error.code(), 66);
        EXPECT_EQ(error.localizedDescription(), c.description);
        // This error carries no legacy string, unlike the code 13 failures of the signing
        // verifier.
        EXPECT_EQ(error.userInfo().count("LegacyErrorString"), 0u);
    }
}

} // namespace
