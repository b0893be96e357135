#include <gtest/gtest.h>

#include <filesystem>
#include <sys/xattr.h>

#include "installhelper/bundles/ZEAddonKitPluginBundle.h"
#include "installhelper/bundles/ZEBundle.h"
#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/foundation/PropertyList.h"
#include "tests/installhelper/ZEFileFixture.h"
#include "tests/installhelper/ZELogCapture.h"

using installhelper::ZEAddonKitPluginBundle;
using installhelper::ZEBundle;
using platform::Array;
using platform::Dictionary;
namespace devinfo = platform::devinfo;

namespace {

// Debug lines reach the log while it lives.
struct DebugLog {
    DebugLog() : handle(QLLogOpen("com.velbin.Bundlewright", 7)) { gLogHandle.store(handle); }
    ~DebugLog() {
        gLogHandle.store(nullptr);
        QLLogClose(handle);
    }
    QLLogHandle* handle;
};

// An app in the staging area with its extensions, and the extension points' published
// defaults under the root.
class ZEAddonKitPluginBundleTest : public installhelpertest::ZEFileFixture {
protected:
    void SetUp() override {
        ZEFileFixture::SetUp();
        devinfo::setAnswerForTesting("ProductVersion", "9.0");
        devinfo::setAnswerForTesting("SupportedDeviceFamilies", Array{4});
        publishPoint("com.velbin.widget", {});
        publishPoint(installhelper::kZEDialkitExtensionPoint, {});
        publishPoint(installhelper::kZEOrvidIntentsExtensionPoint, {});
    }
    void TearDown() override {
        devinfo::resetAnswersForTesting();
        ZEFileFixture::TearDown();
    }
    void publishPoint(const std::string& identifier, const Dictionary& defaults) {
        makeDirectory("/System/Library/ExtensionSDK");
        ASSERT_TRUE(platform::writePropertyListFile(device("/System/Library/ExtensionSDK/" + identifier + ".plist"),
                                                    defaults, platform::PropertyListFormat::Xml));
    }
    void makeBundle(const std::string& devicePath, Dictionary info) {
        makeDirectory(devicePath);
        info.emplace("BQBundleExecutable", "Exec");
        ASSERT_TRUE(platform::writePropertyListFile(device(devicePath + "/Info.plist"), info,
                                                    platform::PropertyListFormat::Binary));
        writeFile(devicePath + "/Exec");
    }
    // A well-formed extension of the point; `extra` replaces or adds Info.plist keys.
    static Dictionary appexInfo(const std::string& identifier, const std::string& point = "com.velbin.widget",
                                const Dictionary& extra = {}) {
        Dictionary info{{"BQBundleIdentifier", identifier},
                        {"BQBundleVersion", "1"},
                        {"BQBundleName", "Ext"},
                        {"JXExtension", Dictionary{{"JXExtensionPointIdentifier", point},
                                                   {"JXExtensionPrincipalClass", "Principal"}}}};
        for (const auto& [key, value] : extra)
            info[key] = value;
        return info;
    }
    std::shared_ptr<ZEBundle> app(const Dictionary& extra = {}) {
        Dictionary info{{"BQBundleIdentifier", "com.example.app"}};
        for (const auto& [key, value] : extra)
            info[key] = value;
        makeBundle(kApp, info);
        auto bundle = ZEBundle::initWithBundleURL(url(kApp, true), nullptr);
        EXPECT_TRUE(bundle);
        return bundle;
    }
    std::string plugin(const std::string& name) const { return std::string(kApp) + "/PlugIns/" + name + ".appex"; }
    std::vector<std::string> identifiers(const std::vector<std::shared_ptr<ZEAddonKitPluginBundle>>& list) {
        std::vector<std::string> out;
        for (const auto& e : list)
            out.push_back(e->identifier().value_or("?"));
        return out;
    }
    // The one extension of the app, validated.
    int64_t validationCode(const Dictionary& info) {
        std::filesystem::remove_all(device(std::string(kApp) + "/PlugIns"));
        makeBundle(plugin("E"), info);
        auto list = app()->addonKitBundlesSkippingPlatformValidation(true, nullptr);
        EXPECT_TRUE(list && list->size() == 1);
        if (!list || list->empty())
            return -1;
        platform::Error error;
        if ((*list)[0]->validateBundleMetadataWithError(&error))
            return 0;
        EXPECT_EQ(error.domain(), ZEInstallerErrorDomain);
        return error.code();
    }

    static constexpr const char* kApp = "/private/var/x/staging/App.app";
};

TEST_F(ZEAddonKitPluginBundleTest, DiscoveryWithoutOrWithABrokenPlugInsDirectory) {
    auto bundle = app();
    auto none = bundle->addonKitBundlesWithError(nullptr);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    writeFile(std::string(kApp) + "/PlugIns");
    auto broken = ZEBundle::initWithBundleURL(url(kApp, true), nullptr);
    platform::Error error;
    EXPECT_FALSE(broken->addonKitBundlesWithError(&error));
    EXPECT_EQ(error.code(), 54);
}

TEST_F(ZEAddonKitPluginBundleTest, TheFirstCallDecidesWhatIsKept) {
    makeBundle(plugin("Old"), appexInfo("com.example.app.old"));
    makeBundle(plugin("Future"), appexInfo("com.example.app.future", "com.velbin.widget", {{"MinimumOSVersion", "99.0"}}));
    auto skipped = app();
    auto all = skipped->addonKitBundlesSkippingPlatformValidation(true, nullptr);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 2u);
    EXPECT_EQ(skipped->addonKitBundlesWithError(nullptr)->size(), 2u);

    installhelpertest::ZELogCapture log;
    auto filtered = app()->addonKitBundlesWithError(nullptr);
    ASSERT_TRUE(filtered);
    EXPECT_EQ(identifiers(*filtered), std::vector<std::string>{"com.example.app.old"});
    EXPECT_TRUE(log.has("because it doesn't work on this OS version", 5));
}

TEST_F(ZEAddonKitPluginBundleTest, MalformedCapabilitiesAreForgivenBeforeEightPointTwo) {
    makeBundle(plugin("A"), appexInfo("com.example.app.a", "com.velbin.widget",
                                      {{"MinimumOSVersion", "8.1"}, {"WURequiredDeviceCapabilities", "armv7"}}));
    makeBundle(plugin("B"), appexInfo("com.example.app.b", "com.velbin.widget",
                                      {{"MinimumOSVersion", "8.2"}, {"WURequiredDeviceCapabilities", "armv7"}}));
    makeBundle(plugin("C"), appexInfo("com.example.app.c", "com.velbin.widget",
                                      {{"MinimumOSVersion", "8.1"},
                                       {"WURequiredDeviceCapabilities", Array{"no-such-capability"}}}));
    installhelpertest::ZELogCapture log;
    DebugLog debug;
    auto list = app()->addonKitBundlesWithError(nullptr);
    ASSERT_TRUE(list);
    EXPECT_EQ(identifiers(*list), std::vector<std::string>{"com.example.app.a"});
    EXPECT_TRUE(log.has("Ignoring plugin com.example.app.b because it is not applicable", 7));
}

TEST_F(ZEAddonKitPluginBundleTest, AWatchExtensionsOwnExtensionsComeLastWithTheAppAsParent) {
    makeBundle(plugin("A"), appexInfo("com.example.app.a"));
    makeBundle(plugin("W"), appexInfo("com.example.app.w", installhelper::kZEDialkitExtensionPoint));
    makeBundle(plugin("Z"), appexInfo("com.example.app.z"));
    makeBundle(plugin("W") + "/PlugIns/X.appex", appexInfo("com.example.app.w.x"));
    auto bundle = app({{"WUDeviceFamily", Array{4}}});
    auto list = bundle->addonKitBundlesWithError(nullptr);
    ASSERT_TRUE(list);
    auto ids = identifiers(*list);
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids.back(), "com.example.app.w.x");
    const auto& nested = list->back();
    EXPECT_EQ(nested->parentBundle(), bundle);
    EXPECT_EQ(nested->parentBundleID(), "com.example.app");
    EXPECT_EQ(nested->validationOverrideParentBundleID(), "com.example.app.w");
    EXPECT_TRUE(nested->validateBundleMetadataWithError(nullptr));
    // Not a watch app: the nested one is not looked for.
    EXPECT_EQ(app()->addonKitBundlesWithError(nullptr)->size(), 3u);
}

TEST_F(ZEAddonKitPluginBundleTest, MetadataValidationCodes) {
    const Dictionary intents{{"JXExtensionPointIdentifier", installhelper::kZEOrvidIntentsExtensionPoint},
                             {"JXExtensionPrincipalClass", "P"},
                             {"JXExtensionAttributes", Dictionary{{"IntentsSupported", Array{"A"}},
                                                                  {"IntentsRestrictedWhileLocked", Array{"B"}}}}};
    const struct {
        const char* name;
        Dictionary info;
        int64_t code;
    } cases[] = {
        {"valid", appexInfo("com.example.app.e"), 0},
        {"other prefix", appexInfo("com.other.e"), 37},
        {"prefix only", appexInfo("com.example.app."), 37},
        {"dot after prefix", appexInfo("com.example.app.e.f"), 89},
        {"no version", appexInfo("com.example.app.e", "com.velbin.widget", {{"BQBundleVersion", ""}}), 33},
        {"empty short version", appexInfo("com.example.app.e", "com.velbin.widget", {{"BQBundleShortVersionString", ""}}), 40},
        {"numeric name", appexInfo("com.example.app.e", "com.velbin.widget", {{"BQBundleName", 3}}), 52},
        {"unknown point before its form", appexInfo("com.example.app.e", "bogus"), 59},
        {"service not a dictionary", appexInfo("com.example.app.e", "com.velbin.widget", {{"TUBEService", "x"}}), 38},
        {"application run loop without display name",
         appexInfo("com.example.app.e", "com.velbin.widget",
                   {{"TUBEService", Dictionary{{"RunLoopType", "_WUApplicationMain"}}}}),
         53},
        {"package type", appexInfo("com.example.app.e", "com.velbin.widget", {{"BQBundlePackageType", "APPL"}}), 41},
        {"no extension dictionary", appexInfo("com.example.app.e", "com.velbin.widget", {{"JXExtension", Array{}}}), 39},
        {"restricted intent not supported", appexInfo("com.example.app.e", "", {{"JXExtension", intents}}), 116},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validationCode(c.info), c.code);
    }
}

TEST_F(ZEAddonKitPluginBundleTest, ThePublishedDefaultsFillOnlyWhatTheBundleLeavesOut) {
    publishPoint("com.velbin.widget",
                 {{"BQBundleName", "Default"},
                  {"TUBEService", Dictionary{{"ServiceType", "Application"}}},
                  {"JXExtension", Dictionary{{"JXExtensionPrincipalClass", "DefaultPrincipal"},
                                             {"JXExtensionContextClass", "DefaultContext"}}}});
    makeBundle(plugin("E"), appexInfo("com.example.app.e"));
    auto list = app()->addonKitBundlesSkippingPlatformValidation(true, nullptr);
    ASSERT_TRUE(list && list->size() == 1);
    auto merged = (*list)[0]->overlaidInfoPlistWithError(nullptr);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->at("BQBundleName").asString(), "Ext");
    EXPECT_EQ(merged->at("TUBEService").asDictionary().at("ServiceType").asString(), "Application");
    const Dictionary& extension = merged->at("JXExtension").asDictionary();
    EXPECT_EQ(extension.at("JXExtensionPrincipalClass").asString(), "Principal");
    EXPECT_EQ(extension.at("JXExtensionContextClass").asString(), "DefaultContext");
    EXPECT_EQ(extension.at("JXExtensionPointIdentifier").asString(), "com.velbin.widget");
}

TEST_F(ZEAddonKitPluginBundleTest, AnExtensionPointNamingAPathIsUnknown) {
    publishPoint("secret", {});
    EXPECT_EQ(validationCode(appexInfo("com.example.app.e", "../ExtensionSDK/secret")), 59);
}

TEST_F(ZEAddonKitPluginBundleTest, ExtensionsAreNotMadeFromAParentURL) {
    makeBundle(plugin("E"), appexInfo("com.example.app.e"));
    installhelpertest::ZELogCapture log;
    EXPECT_FALSE(ZEAddonKitPluginBundle::initWithBundleParentURL(url(std::string(kApp) + "/PlugIns", true),
                                                                 std::nullopt, "E.appex", nullptr));
    EXPECT_FALSE(log.lines().empty());
}

} // namespace
