#include <gtest/gtest.h>

#include <filesystem>

#include "installhelper/bundles/ZEAddonKitPluginBundle.h"
#include "installhelper/bundles/ZEEmbeddedWatchBundle.h"
#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/foundation/PropertyList.h"
#include "tests/installhelper/ZEFileFixture.h"
#include "tests/installhelper/ZELogCapture.h"

using installhelper::ZEExecutableBundle;
using platform::Array;
using platform::Dictionary;

namespace {

// A phone app carrying watch apps of either generation.
class ZEWatchAppRulesTest : public installhelpertest::ZEFileFixture {
protected:
    void SetUp() override {
        ZEFileFixture::SetUp();
        platform::devinfo::setAnswerForTesting("ProductVersion", "9.0");
        makeDirectory("/System/Library/ExtensionSDK");
        ASSERT_TRUE(platform::writePropertyListFile(
            device(std::string("/System/Library/ExtensionSDK/") + installhelper::kZEDialkitExtensionPoint + ".plist"),
            Dictionary{}, platform::PropertyListFormat::Xml));
    }
    void TearDown() override {
        platform::devinfo::resetAnswersForTesting();
        ZEFileFixture::TearDown();
    }
    void makeBundle(const std::string& devicePath, Dictionary info) {
        makeDirectory(devicePath);
        info.emplace("BQBundleExecutable", "Exec");
        ASSERT_TRUE(platform::writePropertyListFile(device(devicePath + "/Info.plist"), info,
                                                    platform::PropertyListFormat::Binary));
        writeFile(devicePath + "/Exec");
    }
    static Dictionary watchApp(const std::string& identifier, const Dictionary& extra = {}) {
        Dictionary info{{"BQBundleIdentifier", identifier}, {"DQDialkitApp", true}, {"WUDeviceFamily", Array{4}}};
        for (const auto& [key, value] : extra)
            info[key] = value;
        return info;
    }
    // The watch-app extension of a first-generation watch app.
    void makeWatchExtension(const std::string& app) {
        makeBundle(app + "/PlugIns/W.appex",
                   {{"BQBundleIdentifier", "com.example.app.w"},
                    {"JXExtension", Dictionary{{"JXExtensionPointIdentifier", installhelper::kZEDialkitExtensionPoint}}}});
    }
    std::shared_ptr<ZEExecutableBundle> open(const std::string& devicePath) {
        auto bundle = ZEExecutableBundle::initWithBundleURL<ZEExecutableBundle>(url(devicePath, true), nullptr);
        EXPECT_TRUE(bundle) << devicePath;
        return bundle;
    }
    int64_t v2Code(const std::string& app) {
        platform::Error error;
        if (open(app)->dialkitV2AppBundleWithError(&error))
            return 0;
        return error.code();
    }

    static constexpr const char* kApp = "/private/var/x/staging/App.app";
};

TEST_F(ZEWatchAppRulesTest, WithoutAWatchDirectoryTheFirstGenerationIsLookedFor) {
    const std::string app = kApp;
    makeBundle(app, {{"BQBundleIdentifier", "com.example.app"}});
    EXPECT_EQ(v2Code(app), 85);
    makeWatchExtension(app);
    makeBundle(app + "/PlugIns/W.appex/Old.app", watchApp("com.example.app.w.old"));
    auto bundle = open(app);
    platform::Error error;
    auto found = bundle->dialkitAppBundleForDQVersionOrEarler(installhelper::ZEDialkitVersion_2_0, &error);
    ASSERT_TRUE(found) << error.description();
    EXPECT_EQ(found->identifier(), "com.example.app.w.old");
    EXPECT_EQ(found->bundleType(), 10);
    EXPECT_FALSE(bundle->dialkitAppBundleForDQVersionOrEarler(7, &error));
    EXPECT_EQ(error.code(), 4);
}

TEST_F(ZEWatchAppRulesTest, TheWatchDirectoryHoldsOneUsableApp) {
    const std::string app = kApp;
    makeBundle(app, {{"BQBundleIdentifier", "com.example.app"}});
    makeBundle(app + "/Watch/A.app", watchApp("com.example.app.watch"));
    makeBundle(app + "/Watch/B.app", watchApp("com.example.app.watch2", {{"MinimumOSVersion", "5.0"}}));
    EXPECT_EQ(v2Code(app), 91);

    std::filesystem::remove_all(device(app + "/Watch/A.app"));
    installhelpertest::ZELogCapture log;
    EXPECT_EQ(v2Code(app), 85);
    EXPECT_TRUE(log.has("Ignoring Watch app at", 5));

    std::filesystem::remove_all(device(app + "/Watch/B.app"));
    makeBundle(app + "/Watch/C.app", {{"BQBundleIdentifier", "com.example.app.watch"}});
    EXPECT_EQ(v2Code(app), 92);
}

TEST_F(ZEWatchAppRulesTest, AFailedSearchIsAnsweredAgainWithoutLooking) {
    const std::string app = kApp;
    makeBundle(app, {{"BQBundleIdentifier", "com.example.app"}});
    auto bundle = open(app);
    platform::Error first;
    EXPECT_FALSE(bundle->dialkitV2AppBundleWithError(&first));
    makeBundle(app + "/Watch/A.app", watchApp("com.example.app.watch"));
    platform::Error second;
    EXPECT_FALSE(bundle->dialkitV2AppBundleWithError(&second));
    EXPECT_EQ(second.code(), 85);
    EXPECT_TRUE(open(app)->dialkitV2AppBundleWithError(nullptr));
}

TEST_F(ZEWatchAppRulesTest, FirstGenerationInsideTheWatchExtension) {
    const std::string app = kApp;
    makeBundle(app, {{"BQBundleIdentifier", "com.example.app"}});
    makeWatchExtension(app);
    makeBundle("/private/var/x/elsewhere/Real.app", watchApp("com.example.real"));
    std::filesystem::create_directory_symlink(device("/private/var/x/elsewhere/Real.app"),
                                              device(app + "/PlugIns/W.appex/Link.app"));
    platform::Error error;
    EXPECT_FALSE(open(app)->dialkitV1AppBundleWithError(&error));
    EXPECT_EQ(error.code(), 85);

    makeBundle(app + "/PlugIns/W.appex/Plain.app", {{"BQBundleIdentifier", "com.example.app.w.plain"}});
    EXPECT_FALSE(open(app)->dialkitV1AppBundleWithError(&error));
    EXPECT_EQ(error.code(), 92);

    makeBundle(app + "/PlugIns/W.appex/Second.app", watchApp("com.example.app.w.second"));
    EXPECT_FALSE(open(app)->dialkitV1AppBundleWithError(&error));
    EXPECT_EQ(error.code(), 90);
}

TEST_F(ZEWatchAppRulesTest, AllowedInfoPlistKeys) {
    makeBundle("/private/var/x/W.app", {{"BQBundleIdentifier", "com.example.w"}, {"WUBackgroundModes", Array{"x"}}});
    auto watch = open("/private/var/x/W.app");
    EXPECT_TRUE(watch->hasOnlyAllowedDialkitAppInfoPlistKeysForDialkitVersion(installhelper::ZEDialkitVersion_2_0, nullptr));
    platform::Error error;
    EXPECT_FALSE(watch->hasOnlyAllowedDialkitAppInfoPlistKeysForDialkitVersion(installhelper::ZEDialkitVersion_1_0, &error));
    EXPECT_EQ(error.code(), 99);
    EXPECT_EQ(error.localizedDescription(), "Dialkit v1 app has disallowed Info.plist key: WUBackgroundModes");
    EXPECT_FALSE(watch->hasOnlyAllowedDialkitAppInfoPlistKeysForDialkitVersion(1, &error));
    EXPECT_EQ(error.code(), 4);
    // Only forbidden keys fail: a bare Info.plist passes.
    makeBundle("/private/var/x/Bare.app", {{"BQBundleIdentifier", "com.example.bare"}});
    EXPECT_TRUE(open("/private/var/x/Bare.app")
                    ->hasOnlyAllowedDialkitAppInfoPlistKeysForDialkitVersion(installhelper::ZEDialkitVersion_1_0, nullptr));
}

TEST_F(ZEWatchAppRulesTest, CounterpartIdentifiers) {
    const struct {
        const char* name;
        const char* path;
        Dictionary info;
        std::optional<Array> counterparts;
    } cases[] = {
        {"user app with a list", "/private/var/x/u/U.app",
         {{"DQCompanionAppBundleIdentifier", "com.example.phone"}, {"RNCounterpartIdentifiers", Array{"com.example.other"}}},
         Array{"com.example.phone"}},
        {"system app without a list", "/Applications/S.app", {{"DQCompanionAppBundleIdentifier", "com.example.phone"}},
         std::nullopt},
        {"system app with a number in its list", "/Applications/N.app",
         {{"DQCompanionAppBundleIdentifier", "com.example.phone"}, {"RNCounterpartIdentifiers", Array{"a", 3}}},
         Array{"com.example.phone"}},
        {"system app with a list", "/Applications/L.app", {{"RNCounterpartIdentifiers", Array{"a", "b"}}}, Array{"a", "b"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dictionary info = c.info;
        info["BQBundleIdentifier"] = "com.example.c" + std::to_string(++n);
        makeBundle(c.path, info);
        EXPECT_EQ(open(c.path)->counterpartIdentifiers(), c.counterparts);
    }
}

TEST_F(ZEWatchAppRulesTest, KnownWatchVersions) {
    const struct {
        const char* minimum;
        bool known;
    } cases[] = {{"4.9.9", true}, {"8.2.1", true}, {"5.0", false}, {"2.0", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minimum);
        std::filesystem::remove_all(device(kApp));
        makeBundle(kApp, {{"BQBundleIdentifier", "com.example.app"}});
        makeBundle(std::string(kApp) + "/Watch/A.app", watchApp("com.example.app.watch", {{"MinimumOSVersion", c.minimum}}));
        EXPECT_EQ(v2Code(kApp) == 0, c.known);
    }
}

} // namespace
