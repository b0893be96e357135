/*
 * Builds an app bundle with extensions on disk under a temporary device root, then checks what
 * discovery, validation and the merging of published defaults make of it. The helpers turn a
 * dictionary into an Info.plist, and a new bundle object then reads the tree back, so a test must
 * plant its files before it asks for the extensions. Expected failures are given as installer
 * error codes, with 0 for success. The first fixture looks at one extension at a time, while the
 * one derived from it checks rules that hold between an app and its whole set. Device answers and
 * the log handle are shared by the process, so they are put back afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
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
    // The member is initialised before the body runs, so the global receives a handle that is
    // already open. Level 7 is the level the debug messages are looked up with.
    DebugLog() : handle(QLLogOpen("com.velbin.Bundlewright", 7)) { gLogHandle.store(handle); }
    // The global is cleared before the handle is closed, so that code logging through it never
    // picks up a closed handle.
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
    // The base set-up has to come first, because it creates the root that publishPoint writes
    // under. The points published here have empty defaults: they are known to the system but add
    // nothing to an extension's Info.plist.
    void SetUp() override {
        ZEFileFixture::SetUp();
        // The version that platform filtering compares with: an extension asking for 8.1 or 8.2
        // fits, one asking for 99.0 does not.
        devinfo::setAnswerForTesting("ProductVersion", "9.0");
        devinfo::setAnswerForTesting("SupportedDeviceFamilies", Array{4});
        publishPoint("com.velbin.widget", {});
        publishPoint(installhelper::kZEDialkitExtensionPoint, {});
        for (const char* point : {installhelper::kZEOrvidIntentsExtensionPoint, installhelper::kZEOrvidIntentsUIExtensionPoint,
                                  installhelper::kZEMessagePayloadProviderExtensionPoint,
                                  installhelper::kZEFileProviderExtensionPoint})
            publishPoint(point, {});
    }
    // The answers live outside the fixture, so they are reset here to keep them from reaching the
    // next test.
    void TearDown() override {
        devinfo::resetAnswersForTesting();
        ZEFileFixture::TearDown();
    }
    // Makes an extension point known by writing its defaults to a file named after it. A second
    // call with the same identifier replaces the earlier defaults, which a test can use to
    // override the empty ones from SetUp. A failed ASSERT leaves this helper only, not the test
    // that called it.
    void publishPoint(const std::string& identifier, const Dictionary& defaults) {
        makeDirectory("/System/Library/ExtensionSDK");
        ASSERT_TRUE(platform::writePropertyListFile(device("/System/Library/ExtensionSDK/" + identifier + ".plist"),
                                                    defaults, platform::PropertyListFormat::Xml));
    }
    // Takes a device path, not a host path, and lays out the smallest bundle the tests need: a
    // directory, an Info.plist and an executable. The dictionary is passed by value because it is
    // completed here.
    void makeBundle(const std::string& devicePath, Dictionary info) {
        makeDirectory(devicePath);
        // emplace keeps an executable name the caller has already set, though the file written
        // below is still called Exec.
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
        // Values are replaced whole at the top level, not merged. An extra JXExtension therefore
        // discards the point and principal class filled in above, and an empty string leaves its
        // key present but empty.
        for (const auto& [key, value] : extra)
            info[key] = value;
        return info;
    }
    // Rewrites the app's Info.plist and returns a new bundle object on each call. Extensions
    // already on disk stay, so a second call gives the same tree without anything the earlier
    // object remembers, and without the earlier extra keys unless they are passed again.
    std::shared_ptr<ZEBundle> app(const Dictionary& extra = {}) {
        Dictionary info{{"BQBundleIdentifier", "com.example.app"}};
        for (const auto& [key, value] : extra)
            info[key] = value;
        makeBundle(kApp, info);
        auto bundle = ZEBundle::initWithBundleURL(url(kApp, true), nullptr);
        EXPECT_TRUE(bundle);
        return bundle;
    }
    // The result is a device path, so it can go straight to makeBundle, or be extended to nest one
    // extension inside another.
    std::string plugin(const std::string& name) const { return std::string(kApp) + "/PlugIns/" + name + ".appex"; }
    // Keeps the order of the list, which some tests depend on. An extension without an identifier
    // shows up as "?" instead of being dropped, so a comparison still notices it.
    std::vector<std::string> identifiers(const std::vector<std::shared_ptr<ZEAddonKitPluginBundle>>& list) {
        std::vector<std::string> out;
        for (const auto& e : list)
            out.push_back(e->identifier().value_or("?"));
        return out;
    }
    // The one extension of the app, validated.
    int64_t validationCode(const Dictionary& info) {
        // Cases run one after another over the same app, so the previous extension is removed
        // first; otherwise the list could hold more than the one under test.
        std::filesystem::remove_all(device(std::string(kApp) + "/PlugIns"));
        makeBundle(plugin("E"), info);
        // Platform validation is skipped so that the extension reaches the metadata check whatever
        // OS version or device it asks for.
        auto list = app()->addonKitBundlesSkippingPlatformValidation(true, nullptr);
        // The expectation records the failure without stopping, so the guard below is still needed
        // before the first element is used. Its -1 matches no expected code.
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

// A missing PlugIns directory is no error and gives an empty list, not an absent one.
TEST_F(ZEAddonKitPluginBundleTest, DiscoveryWithoutOrWithABrokenPlugInsDirectory) {
    auto bundle = app();
    auto none = bundle->addonKitBundlesWithError(nullptr);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    // A regular file now stands where the directory should be, which must be reported as error 54.
    writeFile(std::string(kApp) + "/PlugIns");
    // A new object is needed here because the first one has already answered, and a bundle keeps
    // the result of its first discovery.
    auto broken = ZEBundle::initWithBundleURL(url(kApp, true), nullptr);
    platform::Error error;
    EXPECT_FALSE(broken->addonKitBundlesWithError(&error));
    EXPECT_EQ(error.code(), 54);
}

// Both extensions are well formed, but Future asks for 99.0 on a 9.0 device. Asked first without
// platform validation, the bundle keeps both, and the later filtering call on that same object
// still returns two. A fresh object whose first call filters keeps just the old one.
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

// All three pass the OS check on 9.0, so the capabilities decide. A has a string where an array or
// dictionary belongs and is forgiven at 8.1; B has the same string at 8.2 and is dropped. C is at
// 8.1 too, but its list is well formed and names a capability the device lacks, which is not
// forgiven.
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

// X sits inside the watch extension W, yet it is returned in the app's own list, after the three
// direct extensions. The order of those three is not checked.
TEST_F(ZEAddonKitPluginBundleTest, AWatchExtensionsOwnExtensionsComeLastWithTheAppAsParent) {
    makeBundle(plugin("A"), appexInfo("com.example.app.a"));
    makeBundle(plugin("W"), appexInfo("com.example.app.w", installhelper::kZEDialkitExtensionPoint));
    makeBundle(plugin("Z"), appexInfo("com.example.app.z"));
    makeBundle(plugin("W") + "/PlugIns/X.appex", appexInfo("com.example.app.w.x"));
    // Family 4 is what makes this a watch app here, and so makes discovery look inside W.
    auto bundle = app({{"WUDeviceFamily", Array{4}}});
    auto list = bundle->addonKitBundlesWithError(nullptr);
    ASSERT_TRUE(list);
    auto ids = identifiers(*list);
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids.back(), "com.example.app.w.x");
    const auto& nested = list->back();
    EXPECT_EQ(nested->parentBundle(), bundle);
    EXPECT_EQ(nested->parentBundleID(), "com.example.app");
    // The identifier is checked against W, not against the app. After "com.example.app." the rest
    // would be "w.x", whose dot gives error 89; after "com.example.app.w." it is just "x", so the
    // validation below succeeds.
    EXPECT_EQ(nested->validationOverrideParentBundleID(), "com.example.app.w");
    EXPECT_TRUE(nested->validateBundleMetadataWithError(nullptr));
    // Not a watch app: the nested one is not looked for.
    EXPECT_EQ(app()->addonKitBundlesWithError(nullptr)->size(), 3u);
}

TEST_F(ZEAddonKitPluginBundleTest, MetadataValidationCodes) {
    // The intent restricted while locked, B, is not among the supported ones, A. That mismatch is
    // the sole purpose of this dictionary.
    const Dictionary intents{{"JXExtensionPointIdentifier", installhelper::kZEOrvidIntentsExtensionPoint},
                             {"JXExtensionPrincipalClass", "P"},
                             {"JXExtensionAttributes", Dictionary{{"IntentsSupported", Array{"A"}},
                                                                  {"IntentsRestrictedWhileLocked", Array{"B"}}}}};
    // An identifier must be the app's, a dot, and then a non-empty rest without dots:
    // "com.example.app." has no rest and gives 37, "com.example.app.e.f" leaves "e.f" and gives
    // 89. Apart from the valid row, each case spoils one thing, so that its own check is the one
    // that answers. The last row can pass an empty point because its JXExtension replaces the
    // generated one.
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
    // The trace puts the row's name into a failure message; the codes alone would not tell which
    // row failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validationCode(c.info), c.code);
    }
}

// Replaces the empty defaults from SetUp before the app is read. The defaults deliberately overlap
// the bundle in two keys and add two others, so both directions of the merge are covered.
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
    // The merge goes into nested dictionaries. Replacing JXExtension whole would lose either the
    // bundle's principal class and point or the context class that just the defaults supply.
    const Dictionary& extension = merged->at("JXExtension").asDictionary();
    EXPECT_EQ(extension.at("JXExtensionPrincipalClass").asString(), "Principal");
    EXPECT_EQ(extension.at("JXExtensionContextClass").asString(), "DefaultContext");
    EXPECT_EQ(extension.at("JXExtensionPointIdentifier").asString(), "com.velbin.widget");
}

TEST_F(ZEAddonKitPluginBundleTest, AnExtensionPointNamingAPathIsUnknown) {
    // The point is published so that its file really exists. Joined to the directory's path,
    // "../ExtensionSDK/secret" would lead back to that file, so code 59 shows that the name itself
    // is refused, not that a file was missing.
    publishPoint("secret", {});
    EXPECT_EQ(validationCode(appexInfo("com.example.app.e", "../ExtensionSDK/secret")), 59);
}

// The extension exists on disk, so the empty result comes from this way of making it and not from
// a missing bundle. No error object is passed; the attempt has to leave a trace in the log
// instead.
TEST_F(ZEAddonKitPluginBundleTest, ExtensionsAreNotMadeFromAParentURL) {
    makeBundle(plugin("E"), appexInfo("com.example.app.e"));
    installhelpertest::ZELogCapture log;
    EXPECT_FALSE(ZEAddonKitPluginBundle::initWithBundleParentURL(url(std::string(kApp) + "/PlugIns", true),
                                                                 std::nullopt, "E.appex", nullptr));
    EXPECT_FALSE(log.lines().empty());
}

// The set rules over an app made fresh with these extensions (name -> Info.plist).
class ZEExtensionSetRulesTest : public ZEAddonKitPluginBundleTest {
protected:
    // Returns the error of the set validation, or a default Error, whose code is 0, when the set
    // is accepted. The whole app directory is removed first, which also takes away extensions and
    // a placeholder mark left by an earlier call.
    platform::Error rules(const std::map<std::string, Dictionary>& extensions, const Dictionary& appExtra = {},
                          bool placeholder = false) {
        std::filesystem::remove_all(device(kApp));
        for (const auto& [name, info] : extensions)
            makeBundle(plugin(name), info);
        auto bundle = app(appExtra);
        if (placeholder) {
            // The mark goes on the app's directory, so it has to wait until app() has created it,
            // and it must be there before the validation below. The length is given explicitly
            // because the value contains zero bytes.
            EXPECT_EQ(::setxattr(device(kApp).c_str(), installhelper::kZEPlaceholderAttribute, "\1\0\0\0", 4, 0), 0);
        }
        platform::Error error;
        if (bundle->validatePluginMetadataWithError(&error))
            return platform::Error();
        return error;
    }
    // An extension of the given point with its own JXExtension dictionary. Empty attributes leave
    // the attributes key out altogether, which is how a watch extension that names no app is made.
    static Dictionary kind(const std::string& identifier, const char* point, const Dictionary& attributes = {}) {
        Dictionary extension{{"JXExtensionPointIdentifier", point}, {"JXExtensionPrincipalClass", "P"}};
        if (!attributes.empty())
            extension["JXExtensionAttributes"] = attributes;
        return appexInfo(identifier, point, {{"JXExtension", extension}});
    }
    static Dictionary intents(const std::string& identifier, const char* point, platform::Array names) {
        return kind(identifier, point, {{"IntentsSupported", std::move(names)}});
    }
    // The names argument is the app identifier the watch extension claims to belong to; the set
    // rules compare it with the identifier of the app around it.
    static Dictionary dialkit(const std::string& identifier, const std::string& names) {
        return kind(identifier, installhelper::kZEDialkitExtensionPoint, {{"DQAppBundleIdentifier", names}});
    }
};

TEST_F(ZEExtensionSetRulesTest, CodesOfTheSet) {
    using namespace installhelper;
    const Dictionary stub{{"RNApplicationLaunchProhibited", true}};
    // The two differ just in the app's minimum version. Another extension beside the watch
    // extension is refused with 118 at 2.2 and accepted at 3.0.
    const Dictionary oldWatch{{"WUDeviceFamily", Array{4}}, {"MinimumOSVersion", "2.2"}};
    const Dictionary newWatch{{"WUDeviceFamily", Array{4}}, {"MinimumOSVersion", "3.0"}};
    // Several rows come in pairs that show where a rule ends. Two file providers give 62, but not
    // when the second asks for 99.0, since platform filtering on 9.0 drops it before the count.
    // Two intents extensions that both list Call give 117, while an intents extension and an
    // intents UI extension may both list Send. The last row shows that checking the set also runs
    // each extension's own check.
    const struct {
        const char* name;
        std::map<std::string, Dictionary> extensions;
        Dictionary app;
        int64_t code;
    } cases[] = {
        {"stub without extensions", {}, stub, 122},
        {"stub with a file provider beside its payload provider",
         {{"A", kind("com.example.app.a", kZEMessagePayloadProviderExtensionPoint)},
          {"B", kind("com.example.app.b", kZEFileProviderExtensionPoint)}},
         stub, 123},
        {"two file providers",
         {{"A", kind("com.example.app.a", kZEFileProviderExtensionPoint)},
          {"B", kind("com.example.app.b", kZEFileProviderExtensionPoint)}},
         {}, 62},
        {"a second file provider the platform drops",
         {{"A", kind("com.example.app.a", kZEFileProviderExtensionPoint)},
          {"B", appexInfo("com.example.app.b", kZEFileProviderExtensionPoint, {{"MinimumOSVersion", "99.0"}})}},
         {}, 0},
        {"two payload providers",
         {{"A", kind("com.example.app.a", kZEMessagePayloadProviderExtensionPoint)},
          {"B", kind("com.example.app.b", kZEMessagePayloadProviderExtensionPoint)}},
         {}, 121},
        {"two watch extensions",
         {{"A", dialkit("com.example.app.a", "com.example.app")}, {"B", dialkit("com.example.app.b", "com.example.app")}},
         {}, 82},
        {"watch extension naming no app", {{"A", kind("com.example.app.a", kZEDialkitExtensionPoint)}}, {}, 93},
        {"intents and intents UI share an intent",
         {{"A", intents("com.example.app.a", kZEOrvidIntentsExtensionPoint, {"Send"})},
          {"B", intents("com.example.app.b", kZEOrvidIntentsUIExtensionPoint, {"Send"})}},
         {}, 0},
        {"two intents extensions share an intent",
         {{"A", intents("com.example.app.a", kZEOrvidIntentsExtensionPoint, {"Send", "Call"})},
          {"B", intents("com.example.app.b", kZEOrvidIntentsExtensionPoint, {"Call"})}},
         {}, 117},
        {"extension beside a new watch app's extension",
         {{"A", appexInfo("com.example.app.a")}, {"W", dialkit("com.example.app.w", "com.example.app")}}, newWatch, 0},
        {"extension beside an old watch app's extension",
         {{"A", appexInfo("com.example.app.a")}, {"W", dialkit("com.example.app.w", "com.example.app")}}, oldWatch, 118},
        {"an extension's own check", {{"A", appexInfo("com.other.a")}}, {}, 37},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Error error = rules(c.extensions, c.app);
        EXPECT_EQ(error.code(), c.code) << error.description();
        // An accepted set yields a default Error, so the domain is compared for failures alone.
        if (c.code) {
            EXPECT_EQ(error.domain(), ZEInstallerErrorDomain);
        }
    }
}

// The codes do not say which extension is at fault, so the text must: the first message names the
// file provider and its point, the second quotes both the identifier found and the one expected.
TEST_F(ZEExtensionSetRulesTest, TheMessagesQuoteWhatClashed) {
    platform::Error stubError = rules({{"A", kind("com.example.app.a", installhelper::kZEMessagePayloadProviderExtensionPoint)},
                                       {"B", kind("com.example.app.b", installhelper::kZEFileProviderExtensionPoint)}},
                                      {{"RNApplicationLaunchProhibited", true}});
    EXPECT_NE(stubError.localizedDescription().find("extension com.example.app.b of type com.velbin.fileprovider-nonui"),
              std::string::npos);
    platform::Error named = rules({{"A", dialkit("com.example.app.a", "com.example.elsewhere")}});
    EXPECT_EQ(named.code(), 93);
    EXPECT_NE(named.localizedDescription().find("(found \"com.example.elsewhere\"; expected \"com.example.app\")"),
              std::string::npos)
        << named.localizedDescription();
}

// These two sets would otherwise give 122, for a stub without extensions, and 93, for a watch
// extension naming another app. The placeholder mark lifts both.
TEST_F(ZEExtensionSetRulesTest, PlaceholdersAreSpared) {
    // The mark is an extended attribute, and setting it would fail on a file system that refuses
    // them.
    if (!userXattrsSupported())
        GTEST_SKIP() << "no user extended attributes here";
    EXPECT_EQ(rules({}, {{"RNApplicationLaunchProhibited", true}}, true).code(), 0);
    EXPECT_EQ(rules({{"A", dialkit("com.example.app.a", "com.example.elsewhere")}}, {}, true).code(), 0);
}

// The rules() calls serve to lay out the files, and their results are ignored on purpose: A and B
// share Send, which the set rules refuse with 117. With no intents extension the result is absent,
// not an empty set.
TEST_F(ZEExtensionSetRulesTest, OrvidIntentsUnionTheIntentsExtensionsOnly) {
    rules({{"A", appexInfo("com.example.app.a")}});
    EXPECT_FALSE(app()->orvidIntents());
    rules({{"A", intents("com.example.app.a", installhelper::kZEOrvidIntentsExtensionPoint, {"Send"})},
           {"B", intents("com.example.app.b", installhelper::kZEOrvidIntentsExtensionPoint, {"Call", "Send"})},
           {"C", intents("com.example.app.c", installhelper::kZEOrvidIntentsUIExtensionPoint, {"Pay"})}});
    auto union_ = app()->orvidIntents();
    ASSERT_TRUE(union_);
    // Send appears once although two extensions list it, and Pay is left out because just the
    // intents UI extension has it.
    EXPECT_EQ(*union_, (std::set<std::string>{"Call", "Send"}));
}

} // namespace
