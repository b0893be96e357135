#include "installhelper/bundles/ZEExecutableBundle.h"

#include "installhelper/containers/ZEBundleContainer.h"
#include "installhelper/utilities/ZEErrors.h"
#include "platform/devinfo/SystemVersion.h"
#include "platform/digest/Digest.h"
#include "platform/foundation/PropertyList.h"
#include "tests/installhelper/ZEFileFixture.h"
#include "tests/installhelper/ZELogCapture.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <unistd.h>

using installhelper::ZEBundle;
using installhelper::ZEExecutableBundle;

namespace {

class ZEExecutableBundleTest : public installhelpertest::ZEFileFixture {
protected:
    void makeBundle(const std::string& path, platform::Dictionary info) {
        makeDirectory(path);
        if (!info.count("BQBundleIdentifier"))
            info["BQBundleIdentifier"] = "com.example.exec";
        ASSERT_TRUE(platform::writePropertyListFile(device(path + "/Info.plist"), info,
                                                    platform::PropertyListFormat::Binary));
    }
    std::shared_ptr<ZEExecutableBundle> open(const std::string& path,
                                             platform::Error* error = nullptr) {
        return ZEBundle::initWithBundleURL<ZEExecutableBundle>(url(path, true), error);
    }
};

TEST_F(ZEExecutableBundleTest, ExecutableMustLieInside) {
    writeFile("/private/var/x/outside");
    const struct {
        const char* name;
        std::optional<platform::Value> executable;
        bool ok;
    } cases[] = {
        {"good", platform::Value("Good"), true},  {"parent", platform::Value("../x"), false},
        {"link", platform::Value("Link"), false}, {"missing", std::nullopt, false},
        {"empty", platform::Value(""), false},    {"number", platform::Value(3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = std::string("/private/var/x/") + c.name + ".app";
        platform::Dictionary info;
        if (c.executable)
            info["BQBundleExecutable"] = *c.executable;
        makeBundle(path, info);
        writeFile(path + "/Good");
        ASSERT_EQ(
            ::symlink(device("/private/var/x/outside").c_str(), device(path + "/Link").c_str()), 0);
        platform::Error error;
        auto bundle = open(path, &error);
        EXPECT_EQ(bundle != nullptr, c.ok);
        if (!c.ok) {
            EXPECT_EQ(error.code(), 11);
            EXPECT_EQ(platform::getOr<std::string>(error.userInfo(),
                                                   installhelper::kZELegacyErrorStringKey, ""),
                      "MissingBundleExecutable");
        }
    }
}

TEST_F(ZEExecutableBundleTest, UserAppUniqueInstallID) {
    if (!userXattrsSupported())
        GTEST_SKIP() << "no user extended attributes here";
    makeBundle("/private/var/x/staging/U.app", {{"BQBundleExecutable", "U"}});
    writeFile("/private/var/x/staging/U.app/U");
    auto app = open("/private/var/x/staging/U.app");
    ASSERT_TRUE(app);
    ASSERT_EQ(app->bundleType(), 4);
    platform::Error error;
    EXPECT_FALSE(app->uniqueInstallIDWithError(&error));
    EXPECT_EQ(error.domain(), platform::kPOSIXErrorDomain);
    EXPECT_EQ(error.code(), ENODATA);
    auto first = app->uniqueInstallIDSettingIfNotSetWithError(nullptr);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 32u);
    EXPECT_EQ(app->uniqueInstallIDSettingIfNotSetWithError(nullptr), first);
    EXPECT_EQ(open("/private/var/x/staging/U.app")->uniqueInstallIDWithError(nullptr), first);
}

TEST_F(ZEExecutableBundleTest, SystemAppStaticIDAndFrameworks) {
    makeBundle("/Applications/S.app",
               {{"BQBundleIdentifier", "com.velbin.s"}, {"BQBundleExecutable", "S"}});
    writeFile("/Applications/S.app/S");
    auto app = open("/Applications/S.app");
    ASSERT_TRUE(app);
    ASSERT_EQ(app->bundleType(), 1);
    // The build is read once per process, so this test alone asks for it.
    makeDirectory("/System/Library/CoreServices");
    ASSERT_TRUE(platform::writePropertyListFile(device(platform::devinfo::kSystemVersionPath),
                                                platform::Dictionary{{"BuildVersion", "21R300"}},
                                                platform::PropertyListFormat::Binary));
    std::string input = "com.velbin.s/21R300/(null)";
    auto digest =
        platform::Digest::compute(platform::DigestAlgorithm::MD5, std::string_view(input));
    ASSERT_TRUE(digest);
    std::string hex;
    for (uint8_t b : *digest) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    EXPECT_EQ(app->uniqueInstallIDWithError(nullptr), hex);
    EXPECT_EQ(app->uniqueInstallIDWithError(nullptr), hex);
    // The same type found through a bundle container keeps an identifier of its own.
    if (userXattrsSupported()) {
        using platform::containerclient::QRVContainer;
        auto container = installhelper::ZEBundleContainer::initWithContainer(
            std::make_shared<QRVContainer>(QRVContainer::Record{
                1, "com.velbin.s", platform::Value(), 33, device("/Applications"), false}));
        app->setBundleContainer(container);
        container.reset();
        auto stored = app->uniqueInstallIDSettingIfNotSetWithError(nullptr);
        ASSERT_TRUE(stored);
        EXPECT_NE(*stored, hex);
        EXPECT_EQ(app->uniqueInstallIDWithError(nullptr), stored);
    }

    makeBundle("/private/var/x/F.framework", {{"BQBundleExecutable", "F"}});
    writeFile("/private/var/x/F.framework/F");
    auto framework = open("/private/var/x/F.framework");
    platform::Error error;
    EXPECT_FALSE(framework->uniqueInstallIDWithError(&error));
    EXPECT_EQ(error.code(), 4);
    EXPECT_FALSE(framework->setUniqueInstallIDWithError(&error));
    EXPECT_EQ(error.code(), 4);
    EXPECT_EQ(framework->dataContainerContentClass(), 0u);
}

TEST_F(ZEExecutableBundleTest, MakeExecutable) {
    makeBundle("/private/var/x/M.appex",
               {{"BQBundleExecutable", "M"}, {"VPNPlugin", "com.example.vpn"}});
    writeFile("/private/var/x/M.appex/M");
    ASSERT_EQ(::chmod(device("/private/var/x/M.appex/M").c_str(), 0600), 0);
    auto extension = open("/private/var/x/M.appex");
    ASSERT_TRUE(extension);
    EXPECT_TRUE(extension->makeExecutableWithError(nullptr));
    EXPECT_EQ(status("/private/var/x/M.appex/M").st_mode & 07777, 0755u);
    EXPECT_EQ(extension->dataContainerContentClass(), 4u);
    ASSERT_TRUE(extension->vpnPluginIdentifiers());
    EXPECT_EQ(extension->vpnPluginIdentifiers()->at(0).asString(), "com.example.vpn");

    makeBundle("/private/var/x/P.app",
               {{"BQBundleExecutable", "P"}, {"RNApplicationLaunchProhibited", true}});
    writeFile("/private/var/x/P.app/P");
    ASSERT_EQ(::chmod(device("/private/var/x/P.app/P").c_str(), 0600), 0);
    EXPECT_TRUE(open("/private/var/x/P.app")->makeExecutableWithError(nullptr));
    EXPECT_EQ(status("/private/var/x/P.app/P").st_mode & 07777, 0600u);
}

TEST_F(ZEExecutableBundleTest, EmbeddedProfile) {
    makeBundle("/private/var/x/E.app", {{"BQBundleExecutable", "E"}});
    writeFile("/private/var/x/E.app/E");
    auto app = open("/private/var/x/E.app");
    ASSERT_TRUE(app);
    int calls = 0;
    auto progress = [&](const std::string& status, int64_t percent) {
        EXPECT_EQ(status, "InstallingEmbeddedProfile");
        EXPECT_EQ(percent, 0);
        ++calls;
    };
    {
        installhelpertest::ZELogCapture log;
        app->installEmbeddedProvisioningProfileWithProgress(progress);
        EXPECT_EQ(calls, 0);
        EXPECT_TRUE(log.lines().empty());
    }
    writeFile("/private/var/x/E.app/embedded.mobileprovision", "not a profile");
    installhelpertest::ZELogCapture log;
    app->installEmbeddedProvisioningProfileWithProgress(progress);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log.has("Could not load profile at path", 3));
}

} // namespace
