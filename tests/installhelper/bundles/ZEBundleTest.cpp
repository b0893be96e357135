#include <gtest/gtest.h>

#include "installhelper/bundles/ZEBundle.h"
#include "installhelper/bundles/ZEExecutableBundle.h"
#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/foundation/PropertyList.h"
#include "tests/installhelper/ZEFileFixture.h"
#include "tests/installhelper/ZELogCapture.h"

using installhelper::ZEBundle;

namespace {

class ZEBundleTest : public installhelpertest::ZEFileFixture {
protected:
    void makeBundle(const std::string& devicePath, const platform::Dictionary& info) {
        makeDirectory(devicePath);
        ASSERT_TRUE(platform::writePropertyListFile(device(devicePath + "/Info.plist"), info,
                                                    platform::PropertyListFormat::Binary));
    }
    void makeBundle(const std::string& devicePath, const std::string& identifier) {
        makeBundle(devicePath, platform::Dictionary{{"BQBundleIdentifier", identifier}});
    }
    // Frameworks and service bundles are executable bundles.
    void makeExecutableBundle(const std::string& devicePath, const std::string& identifier) {
        makeBundle(devicePath, platform::Dictionary{{"BQBundleIdentifier", identifier},
                                                    {"BQBundleExecutable", "Exec"}});
        writeFile(devicePath + "/Exec");
    }
    std::shared_ptr<ZEBundle> open(const std::string& devicePath, platform::Error* error = nullptr) {
        return ZEBundle::initWithBundleURL(url(devicePath, true), error);
    }
};

TEST_F(ZEBundleTest, ValidationCodes) {
    struct Case {
        const char* name;
        std::optional<platform::Value> identifier; // none: no Info.plist at all
        int64_t code;
        const char* legacy;
    };
    const Case cases[] = {
        {"slash", platform::Value("com.x/y"), 69, "PackageInspectionFailed"},
        {"number", platform::Value(12), 12, "MissingBundleIdentifier"},
        {"empty", platform::Value(""), 12, "MissingBundleIdentifier"},
        {"noplist", std::nullopt, 35, "PackageInspectionFailed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = std::string("/private/var/x/") + c.name + ".app";
        if (c.identifier)
            makeBundle(path, platform::Dictionary{{"BQBundleIdentifier", *c.identifier}});
        else
            makeDirectory(path);
        platform::Error error;
        EXPECT_FALSE(open(path, &error));
        EXPECT_EQ(error.domain(), ZEInstallerErrorDomain);
        EXPECT_EQ(error.code(), c.code);
        auto legacy = platform::get<std::string>(error.userInfo(), installhelper::kZELegacyErrorStringKey);
        ASSERT_TRUE(legacy);
        EXPECT_EQ(*legacy, c.legacy);
    }
    makeBundle("/private/var/x/good.app", "com.example.good");
    EXPECT_TRUE(open("/private/var/x/good.app"));
}

// The only test that types apps: the shared configuration keeps the system-app map it reads
// first, so this test makes it.
TEST_F(ZEBundleTest, TypesByPlaceAndIdentifier) {
    makeBundle("/Applications/Clock.app", "com.velbin.clock");
    makeBundle("/private/var/x/staging/Clock.app", "com.velbin.clock");
    makeBundle("/private/var/x/staging/Mine.app", "com.example.mine");
    auto system = open("/Applications/Clock.app");
    auto staged = open("/private/var/x/staging/Clock.app");
    auto user = open("/private/var/x/staging/Mine.app");
    ASSERT_TRUE(system && staged && user);
    EXPECT_EQ(system->bundleType(), 1);
    EXPECT_EQ(staged->bundleType(), 1);
    EXPECT_EQ(user->bundleType(), 4);
    EXPECT_EQ(user->bundleTypeDescription(), "User App");
    EXPECT_EQ(user->description(), "<ZEBundle : path = " + device("/private/var/x/staging/Mine.app") +
                                       " identifier = com.example.mine type = User App>");
}

TEST_F(ZEBundleTest, TypesByExtension) {
    const std::pair<const char*, uint8_t> cases[] = {
        {"a.vpnplugin", 6}, {"a.appex", 7}, {"a.framework", 8}, {"a.tube", 9}, {"a.bundle", 0},
    };
    for (const auto& [name, type] : cases) {
        SCOPED_TRACE(name);
        makeBundle(std::string("/private/var/x/") + name, "com.example.a");
        auto bundle = open(std::string("/private/var/x/") + name);
        ASSERT_TRUE(bundle);
        EXPECT_EQ(bundle->bundleType(), type);
    }
    EXPECT_STREQ(installhelper::ZEBundleTypeDescription(5), "Unknown");
    EXPECT_STREQ(installhelper::ZEBundleTypeDescription(11), "System App Placeholder");
    EXPECT_STREQ(installhelper::ZEBundleTypeDescription(200), "Unknown");
}

TEST_F(ZEBundleTest, InfoPlistQueries) {
    makeBundle("/private/var/x/q.appex",
               platform::Dictionary{{"BQBundleIdentifier", "com.example.q"},
                                    {"MinimumOSVersion", 3},
                                    {"MinimumProductVersion", "2.1"},
                                    {"WUDeviceFamily", platform::Array{"4", 1}},
                                    {"WUSupportedDevices", "watch1"},
                                    {"SupportedDevices", platform::Array{"watch2"}},
                                    {"RNApplicationLaunchProhibited", "yes"},
                                    {"Unlisted", "kept out"}});
    auto bundle = open("/private/var/x/q.appex");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->minimumOSVersion(), "2.1");
    EXPECT_TRUE(bundle->isWatchApp());
    EXPECT_TRUE(bundle->isCompatibleWithDeviceFamily(1));
    EXPECT_FALSE(bundle->isCompatibleWithDeviceFamily(2));
    ASSERT_TRUE(bundle->supportedDevices());
    EXPECT_EQ(bundle->supportedDevices()->at(0).asString(), "watch2");
    EXPECT_FALSE(bundle->isLaunchProhibited()); // only "YES" counts
    EXPECT_EQ(bundle->infoPlistSubset()->find("Unlisted"), bundle->infoPlistSubset()->end());
    EXPECT_FALSE(bundle->isPlaceholder());
    EXPECT_FALSE(bundle->needsDataContainer());
}

TEST_F(ZEBundleTest, FindsTheFirstBundleWithAnExtension) {
    makeBundle("/private/var/x/dir/One.app", "com.example.one");
    writeFile("/private/var/x/dir/notes.txt");
    auto bundle = ZEBundle::initWithBundleInDirectory(url("/private/var/x/dir", true), "app", nullptr);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->identifier(), "com.example.one");
    platform::Error error;
    EXPECT_FALSE(ZEBundle::initWithBundleInDirectory(url("/private/var/x/dir", true), "appex", &error));
    EXPECT_EQ(error.code(), 36);
    EXPECT_FALSE(ZEBundle::initWithBundleInDirectory(url("/private/var/x/none", true), "app", &error));
    EXPECT_EQ(error.code(), 36);
    EXPECT_TRUE(error.underlyingError());
}

TEST_F(ZEBundleTest, SubBundleDiscovery) {
    makeBundle("/private/var/x/A.app", "com.example.a");
    auto app = open("/private/var/x/A.app");
    ASSERT_TRUE(app);
    auto none = app->frameworkBundlesWithError(nullptr);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    makeBundle("/private/var/x/B.app", "com.example.b");
    writeFile("/private/var/x/B.app/Frameworks");
    auto b = open("/private/var/x/B.app");
    platform::Error error;
    EXPECT_FALSE(b->frameworkBundlesWithError(&error));
    EXPECT_EQ(error.code(), 54);
    // Nothing cached: a repaired directory is found on the next call.
    ASSERT_EQ(::unlink(device("/private/var/x/B.app/Frameworks").c_str()), 0);
    makeExecutableBundle("/private/var/x/B.app/Frameworks/F.framework", "com.example.f");
    makeExecutableBundle("/private/var/x/B.app/Frameworks/G.bundle", "com.example.g");
    auto found = b->frameworkBundlesWithError(nullptr);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ((*found)[0]->parentBundleID(), "com.example.b");
    EXPECT_EQ((*found)[0]->parentBundle(), b);
    EXPECT_EQ((*found)[0]->bundleParentSubdirectory(), "Frameworks");

    // A sub-bundle that fails validation fails the discovery.
    makeExecutableBundle("/private/var/x/B.app/TUBEServices/S.tube", "com.example/s");
    EXPECT_FALSE(b->tubeServiceBundlesWithError(&error));
    EXPECT_EQ(error.code(), 69);
}

TEST_F(ZEBundleTest, ParentIsWeak) {
    makeBundle("/private/var/x/A.app", "com.example.a");
    makeExecutableBundle("/private/var/x/A.app/Frameworks/F.framework", "com.example.f");
    auto app = open("/private/var/x/A.app");
    auto frameworks = app->frameworkBundlesWithError(nullptr);
    ASSERT_TRUE(frameworks && frameworks->size() == 1);
    auto child = (*frameworks)[0];
    frameworks.reset();
    app.reset();
    EXPECT_FALSE(child->parentBundle());
    EXPECT_EQ(child->parentBundleID(), "com.example.a");
}

TEST_F(ZEBundleTest, DenyListedFrameworkIsSkipped) {
    QLLogHandle* handle = QLLogOpen("com.velbin.Bundlewright", 7);
    gLogHandle.store(handle);
    installhelpertest::ZELogCapture log;
    makeBundle("/System/Library", "com.example.library");
    makeExecutableBundle("/System/Library/Frameworks/VelbinCore.framework", "com.example.core");
    makeExecutableBundle("/System/Library/Frameworks/Other.framework", "com.example.other");
    auto library = open("/System/Library");
    ASSERT_TRUE(library);
    auto found = library->frameworkBundlesWithError(nullptr);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ((*found)[0]->identifier(), "com.example.other");
    EXPECT_TRUE(log.has("Blacklisting " + device("/System/Library/Frameworks/VelbinCore.framework"),
                        7));
    gLogHandle.store(nullptr);
    QLLogClose(handle);
}

TEST_F(ZEBundleTest, MoveRepointsChildren) {
    makeBundle("/private/var/x/old/A.app", "com.example.a");
    makeExecutableBundle("/private/var/x/old/A.app/Frameworks/F.framework", "com.example.f");
    makeExecutableBundle("/private/var/x/old/A.app/TUBEServices/S.tube", "com.example.s");
    auto app = open("/private/var/x/old/A.app");
    ASSERT_TRUE(app->frameworkBundlesWithError(nullptr) && app->tubeServiceBundlesWithError(nullptr));
    app->setBundleParentDirectoryURL(url("/private/var/x/new", true));
    EXPECT_EQ(app->bundleURL().path(), device("/private/var/x/new/A.app"));
    EXPECT_EQ((*app->frameworkBundles())[0]->bundleURL().path(),
              device("/private/var/x/new/A.app/Frameworks/F.framework"));
    EXPECT_EQ((*app->tubeServiceBundles())[0]->bundleURL().path(),
              device("/private/var/x/new/A.app/TUBEServices/S.tube"));
}

} // namespace
