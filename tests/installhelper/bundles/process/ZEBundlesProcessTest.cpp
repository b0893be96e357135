// The installer's containers and signing state through the running crated, as the helper's
// signed process sees them.
#include "containers/launch/QRVServiceDefinition.h"
#include "installhelper/files/ZEFileManager.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileProtection.h"
#include "platform/foundation/PropertyList.h"
#include "platform/fs/MakePath.h"
#include "platform/jqv/TrustStore.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tools/xosign/Signer.h"
#include "tools/xosign/XOBuilder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

using platform::Dictionary;

class ZEBundlesProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            device.addService(crated::QRVServiceDefinition(crated::QRVBuiltProgramPath())).ok());
        auto started = device.start();
        ASSERT_TRUE(started.ok()) << started.error().description();
        ASSERT_TRUE(platform::jqv::installPlatformRootCertificate(
            device.root(), std::string(JQV_TEST_CERTS) + "/root.der"));
    }
    struct Probe {
        std::string out;
        std::string err;
        bool has(const std::string& line) const {
            return out.find(line + "\n") != std::string::npos;
        }
    };
    Probe probe(const std::vector<std::string>& args) {
        auto result = device.run(
            testsupport::builtProgram("tests/installhelper/bundles/clients/zebundles_probe"), args);
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err << device.logs();
        return {result.out, result.err};
    }
    // A bundle at a device path; its executable is a plain file unless signed.
    std::string makeBundle(const std::string& devicePath, Dictionary info) {
        std::string path = device.hostPath(devicePath);
        EXPECT_EQ(platform::fs::mkpath_np(path.c_str(), 0755), 0);
        info.emplace("BQBundleExecutable", "Exec");
        EXPECT_TRUE(platform::writePropertyListFile(path + "/Info.plist", info,
                                                    platform::PropertyListFormat::Binary));
        EXPECT_TRUE(platform::writeFileAtomically(path + "/Exec", "x"));
        return path;
    }
    // An executable signed ad hoc as `signingId`.
    void sign(const std::string& path, const std::string& signingId) {
        platform::Data exe = xosign::buildXO({xosign::SliceLayout{}});
        ASSERT_TRUE(platform::writeFileAtomically(
            path + "/Exec", std::string_view(reinterpret_cast<const char*>(exe.data()), exe.size()),
            0755));
        xosign::SignParams params;
        params.signingId = signingId;
        auto status = xosign::signBundle(path, params);
        ASSERT_TRUE(status) << status.error().description();
    }

    // A placeholder (its entitlements are those of its file) at a device path.
    std::string placeholder(const std::string& devicePath, const std::string& identifier,
                            const Dictionary& entitlements) {
        std::string path = makeBundle(devicePath, {{"BQBundleIdentifier", identifier}});
        EXPECT_TRUE(platform::writePropertyListFile(path + "/PlaceholderEntitlements.plist",
                                                    entitlements,
                                                    platform::PropertyListFormat::Xml));
        xattrs =
            ::setxattr(path.c_str(), installhelper::kZEPlaceholderAttribute, "\1\0\0\0", 4, 0) == 0;
        return path;
    }

    bool xattrs = true;
    testsupport::Device device{testsupport::DeviceOptions{.longRoot = true, .withKernel = true}};
};

TEST_F(ZEBundlesProcessTest, ALookupWithCreateGivesAFreshStagedContainer) {
    auto p = probe({"lookup"});
    EXPECT_TRUE(p.has("found 0")) << p.out;
    EXPECT_TRUE(p.has("lookup-error QRVErrorDomain 21")) << p.out;
    EXPECT_TRUE(p.has("made-status 2")) << p.out;
    EXPECT_TRUE(p.has("created 1")) << p.out;
    EXPECT_TRUE(p.has("fresh-differs 1")) << p.out;
    EXPECT_TRUE(p.has("old-gone 1")) << p.out;
    EXPECT_TRUE(p.has("unknown-class 0")) << p.out;
    EXPECT_NE(p.err.find("Unknown QRVContainerContentClass: 12"), std::string::npos);
}

TEST_F(ZEBundlesProcessTest, ASafeHarborMadeLiveLosesOnlyItsMark) {
    auto p = probe({"safe-harbor"});
    EXPECT_TRUE(p.has("status 3")) << p.out;
    EXPECT_TRUE(p.has("live 1")) << p.out;
    EXPECT_TRUE(p.has("status-after 1")) << p.out;
    EXPECT_TRUE(p.has("mark-left 0")) << p.out;
    EXPECT_TRUE(p.has("other-left 1")) << p.out;
    EXPECT_TRUE(p.has("protection 3")) << p.out;
    EXPECT_TRUE(p.has("protection-again 3")) << p.out;
    EXPECT_TRUE(p.has("protection-stored 4")) << p.out;
    EXPECT_TRUE(p.has("bad-reason 0")) << p.out;
    EXPECT_TRUE(p.has("bad-reason-error ZEInstallerErrorDomain 4")) << p.out;
}

TEST_F(ZEBundlesProcessTest, AFoundSafeHarborIsNeitherMadeLiveNorDestroyed) {
    std::string app =
        makeBundle("/Applications/Harbored.app", {{"BQBundleIdentifier", "com.velbin.harbored"}});
    auto p = probe({"found-harbor", app});
    EXPECT_TRUE(p.has("found 1")) << p.out << p.err;
    EXPECT_TRUE(p.has("created 0")) << p.out;
    EXPECT_TRUE(p.has("status 3")) << p.out;
    EXPECT_TRUE(p.has("mark-left 1")) << p.out;
}

TEST_F(ZEBundlesProcessTest, ADemotedAppBundleContainerIsAnnounced) {
    auto p = probe({"demotion"});
    EXPECT_TRUE(p.has("replaced 1")) << p.out;
    EXPECT_TRUE(p.has("replacement-status 1")) << p.out;
    EXPECT_TRUE(p.has("posts 1")) << p.out;
    EXPECT_NE(p.out.find("BQBundleIdentifier = com.example.demoted"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("BerthkitDemotionCompleteErrorOccurred = 0"), std::string::npos) << p.out;
}

TEST_F(ZEBundlesProcessTest, AllContainersOfAnAppListASharedGroupOnce) {
    std::string app = makeBundle("/private/var/tmp/in/Groups.app",
                                 {{"BQBundleIdentifier", "com.example.groups"}});
    makeBundle("/private/var/tmp/in/Groups.app/PlugIns/Ext.appex",
               {{"BQBundleIdentifier", "com.example.groups.ext"}});
    auto p = probe({"all-containers", app});
    EXPECT_TRUE(p.has("options-0 0")) << p.out;
    EXPECT_TRUE(p.has("required 0")) << p.out;
    EXPECT_TRUE(p.has("required-error ZEInstallerErrorDomain 26")) << p.out;
    EXPECT_TRUE(p.has("bundle-found 1")) << p.out;
    EXPECT_TRUE(p.has("group-made 1")) << p.out;
    EXPECT_TRUE(p.has("ext-data-created 1")) << p.out;
    EXPECT_TRUE(p.has("ext-parent com.example.groups")) << p.out;
    EXPECT_TRUE(p.has("ext-again-created 0")) << p.out;
    EXPECT_TRUE(p.has("container 1 com.example.groups")) << p.out;
    EXPECT_TRUE(p.has("container 2 com.example.groups")) << p.out;
    EXPECT_TRUE(p.has("container 4 com.example.groups.ext")) << p.out;
    size_t first = p.out.find("container 7 group.example.shared");
    ASSERT_NE(first, std::string::npos) << p.out << p.err;
    EXPECT_EQ(p.out.find("container 7 group.example.shared", first + 1), std::string::npos)
        << p.out;
    EXPECT_LT(p.out.find("container 4"), first);
}

TEST_F(ZEBundlesProcessTest, BundleMetadataAndStoreMetadataInTheContainer) {
    auto p = probe({"metadata"});
    EXPECT_TRUE(p.has("empty-record 1")) << p.out;
    EXPECT_TRUE(p.has("saved 1")) << p.out;
    EXPECT_TRUE(p.has("reread-type 7")) << p.out;
    EXPECT_TRUE(p.has("cantrel 1")) << p.out;
    size_t at = p.out.find("path ");
    ASSERT_NE(at, std::string::npos);
    std::string container = p.out.substr(at + 5, p.out.find('\n', at) - at - 5);
    EXPECT_TRUE(std::filesystem::exists(container + "/CantrelMetadata.plist"));
    // A write that cannot land.
    std::filesystem::remove(container + "/CantrelMetadata.plist");
    std::filesystem::create_directories(container + "/CantrelMetadata.plist/full");
    auto failed = probe({"cantrel-failure"});
    EXPECT_TRUE(failed.has("cantrel 0")) << failed.out;
    EXPECT_TRUE(failed.has("cantrel-error ZEInstallerErrorDomain 124")) << failed.out;
}

TEST_F(ZEBundlesProcessTest, AMissingDataContainerIsNotFoundUnlogged) {
    std::string app =
        makeBundle("/private/var/tmp/in/None.app", {{"BQBundleIdentifier", "com.example.none"}});
    auto p = probe({"missing-data-container", app});
    EXPECT_TRUE(p.has("found 0")) << p.out;
    EXPECT_TRUE(p.has("error QRVErrorDomain 21")) << p.out;
    EXPECT_EQ(p.err.find("Failed to get data container"), std::string::npos) << p.err;
}

TEST_F(ZEBundlesProcessTest, SigningStateIsCachedStoredAndNotPushedBack) {
    std::string app =
        makeBundle("/Applications/Signed.app", {{"BQBundleIdentifier", "com.example.signed"}});
    sign(app, "com.example.signed");
    auto p = probe({"signing", app});
    EXPECT_TRUE(p.has("state 2")) << p.out << p.err;
    EXPECT_TRUE(p.has("pushed 1")) << p.out;
    EXPECT_TRUE(p.has("state-again 5")) << p.out;
    EXPECT_TRUE(p.has("same 1")) << p.out;
    EXPECT_TRUE(p.has("pushed-again 1")) << p.out;
    EXPECT_NE(p.err.find("Not pushing signing info to QRV because state was 5"), std::string::npos);
    EXPECT_TRUE(p.has("state-ignoring-cache 2")) << p.out;
    EXPECT_TRUE(p.has("fresh 1")) << p.out;
}

TEST_F(ZEBundlesProcessTest, AMismatchedSigningIdentifierCannotRun) {
    std::string app =
        makeBundle("/Applications/Other.app", {{"BQBundleIdentifier", "com.example.other"}});
    sign(app, "com.example.notother");
    auto p = probe({"signing", app});
    EXPECT_TRUE(p.has("state 6")) << p.out;
    EXPECT_TRUE(p.has("error ZEInstallerErrorDomain 77")) << p.out;
    EXPECT_TRUE(p.has("mode 644")) << p.out;
}

TEST_F(ZEBundlesProcessTest, APlaceholderIsStoredWithItsEntitlements) {
    std::string app =
        makeBundle("/private/var/tmp/in/Hold.app", {{"BQBundleIdentifier", "com.example.hold"}});
    ASSERT_TRUE(platform::writePropertyListFile(
        app + "/PlaceholderEntitlements.plist",
        Dictionary{{"keychain-access-groups", platform::Array{"hold"}}},
        platform::PropertyListFormat::Xml));
    if (::setxattr(app.c_str(), installhelper::kZEPlaceholderAttribute, "\1\0\0\0", 4, 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    auto p = probe({"placeholder", app});
    EXPECT_TRUE(p.has("state 1")) << p.out;
    EXPECT_TRUE(p.has("pushed 1")) << p.out << p.err;
    EXPECT_TRUE(p.has("signer Unsigned Placeholder")) << p.out;
    EXPECT_NE(p.out.find("keychain-access-groups"), std::string::npos) << p.out;
    // Marked a placeholder there, so crated answers others as if nothing were stored.
    EXPECT_TRUE(p.has("stored 21")) << p.out;
}

TEST_F(ZEBundlesProcessTest, IdentifierConflicts) {
    std::string vpn = makeBundle("/private/var/tmp/in/Tunnel.vpnplugin",
                                 {{"BQBundleIdentifier", "com.example.taken"}});
    for (const char* placeholder : {"Clock", "ClockWidget"}) {
        std::string dir =
            device.hostPath(std::string("/System/Library/AppPlaceholders/") + placeholder + ".app");
        makeBundle(std::string("/System/Library/AppPlaceholders/") + placeholder + ".app",
                   {{"BQBundleIdentifier", std::string("com.velbin.") + placeholder}});
    }
    makeBundle("/System/Library/AppPlaceholders/Clock.app/PlugIns/Widget.appex",
               {{"BQBundleIdentifier", "com.velbin.Clock.widget"}});
    std::string plain =
        makeBundle("/private/var/tmp/in/a/Clock.app", {{"BQBundleIdentifier", "com.velbin.Clock"}});
    std::string exempt =
        makeBundle("/private/var/tmp/in/b/Clock.app", {{"BQBundleIdentifier", "com.velbin.Clock"}});
    std::string child = makeBundle("/private/var/tmp/in/c/Widget.app",
                                   {{"BQBundleIdentifier", "com.velbin.Clock.widget"}});
    auto p = probe(
        {"conflicts", vpn, "com.example.taken", plain, "plain", exempt, "system", child, "system"});
    EXPECT_TRUE(p.has("vpn 0")) << p.out;
    EXPECT_TRUE(p.has("vpn-error ZEInstallerErrorDomain 81")) << p.out;
    EXPECT_TRUE(p.has("vpn-message App with identifier com.example.taken is already installed, so "
                      "we can't install VPN Plugin with that same identifier."))
        << p.out;
    EXPECT_TRUE(p.has("system com.velbin.Clock plain 81")) << p.out;
    EXPECT_TRUE(p.has("system com.velbin.Clock system ok")) << p.out;
    EXPECT_TRUE(p.has("system com.velbin.Clock.widget system 81")) << p.out;
}

TEST_F(ZEBundlesProcessTest, ABuiltInFrameworkWithoutItsExecutableIsAskedAgain) {
    std::string framework = makeBundle("/System/Library/Frameworks/G.framework",
                                       {{"BQBundleIdentifier", "com.velbin.g"}});
    auto p = probe({"missing-framework-executable", framework});
    EXPECT_EQ(
        p.out,
        "error ZEInstallerErrorDomain 71\nstate 4\nerror ZEInstallerErrorDomain 71\nstate 4\n");
    EXPECT_EQ(p.err.find("Built in framework is expectedly missing"), std::string::npos) << p.err;
}

TEST_F(ZEBundlesProcessTest, NewDataContainersGetTheClassTheEntitlementsAskFor) {
    using namespace platform;
    std::vector<std::string> bundles = {
        placeholder("/private/var/tmp/in/First.app", "com.example.first",
                    {{"com.velbin.developer.default-data-protection", JXFileProtectionComplete},
                     {"DataProtectionClass", JXFileProtectionNone}}),
        placeholder("/private/var/tmp/in/Second.app", "com.example.second",
                    {{"com.velbin.developer.default-data-protection", 5},
                     {"data-protection-class", JXFileProtectionWriteOnly}}),
        placeholder("/private/var/tmp/in/Until.app", "com.example.until",
                    {{"DataProtectionClass", JXFileProtectionCompleteUntilUserAuthentication}}),
        placeholder("/private/var/tmp/in/Odd.app", "com.example.odd",
                    {{"DataProtectionClass", "Sometimes"}}),
        placeholder("/private/var/tmp/in/Ext.appex", "com.example.ext",
                    {{"DataProtectionClass", JXFileProtectionNone}}),
        placeholder("/Applications/Sys.app", "com.example.sys",
                    {{"DataProtectionClass", JXFileProtectionNone}}),
    };
    if (!xattrs)
        GTEST_SKIP() << "no user extended attributes here";
    std::vector<std::string> args{"protection"};
    args.insert(args.end(), bundles.begin(), bundles.end());
    auto p = probe(args);
    EXPECT_TRUE(p.has("class com.example.first 1")) << p.out << p.err;
    EXPECT_TRUE(p.has("class com.example.until 3")) << p.out;
    // Class 2 is refused by crated, and 4 for a user bundle (the extension) but not a system app.
    EXPECT_TRUE(p.has("class com.example.second -")) << p.out;
    EXPECT_NE(p.err.find("to 2: 38"), std::string::npos) << p.err;
    EXPECT_TRUE(p.has("class com.example.ext -")) << p.out;
    EXPECT_NE(p.err.find("to 4: 38"), std::string::npos) << p.err;
    EXPECT_TRUE(p.has("class com.example.sys 4")) << p.out;
    EXPECT_NE(
        p.err.find(
            "Unknown value for DataProtectionClass entitlement: Sometimes; defaulting to class 0"),
        std::string::npos)
        << p.err;
    // Only the two refusals are logged; the classes crated took log nothing.
    size_t failures = 0;
    for (size_t at = p.err.find("Failed to set data protection"); at != std::string::npos;
         at = p.err.find("Failed to set data protection", at + 1))
        ++failures;
    EXPECT_EQ(failures, 2u) << p.err;
}

} // namespace
