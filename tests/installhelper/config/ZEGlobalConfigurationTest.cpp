#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "installhelper/config/ZEGlobalConfiguration.h"
#include "platform/foundation/PropertyList.h"
#include "platform/fs/ProtectionClass.h"
#include "platform/prefs/Preferences.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"
#include "platform/tube/Listener.h"
#include "platform/tube/Message.h"
#include "tests/installhelper/ZEFileFixture.h"
#include "tests/installhelper/ZELogCapture.h"

using installhelper::ZEGlobalConfiguration;

namespace {

class ZEGlobalConfigurationTest : public installhelpertest::ZEFileFixture {
protected:
    void setPreference(const char* key, platform::Value value) {
        platform::prefs::setAppValue(key, value, installhelper::kZEInstallationPreferencesDomain);
        ASSERT_TRUE(platform::prefs::appSynchronize(installhelper::kZEInstallationPreferencesDomain));
    }
    void makeApp(const std::string& devicePath, const platform::Dictionary& info) {
        makeDirectory(devicePath);
        ASSERT_TRUE(platform::writePropertyListFile(device(devicePath + "/Info.plist"), info,
                                                    platform::PropertyListFormat::Binary));
    }
    int32_t protectionClass(const installhelper::FileURL& url) {
        int fd = ::open(url.path().c_str(), O_RDONLY | O_DIRECTORY);
        int32_t cls = -1;
        platform::fs::getProtectionClass(fd, &cls);
        ::close(fd);
        return cls;
    }
};

TEST_F(ZEGlobalConfigurationTest, DefaultsWithoutPreferences) {
    installhelpertest::ZELogCapture log;
    ZEGlobalConfiguration configuration;
    EXPECT_TRUE(configuration.lowerInstallPriority());
    EXPECT_FALSE(configuration.skipDeviceFamilyCheck());
    EXPECT_FALSE(configuration.skipThinningCheck());
    EXPECT_EQ(configuration.nSimultaneousInstallations(), 4);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(configuration.uid(), 33u);
    EXPECT_EQ(configuration.gid(), 33u);
    EXPECT_FALSE(configuration.alternateThinningModelIdentifier());
    // No kernel to read the status from: enforcement stays on.
    EXPECT_FALSE(configuration.codeSigningEnforcementIsDisabled());
}

TEST_F(ZEGlobalConfigurationTest, PreferencesAndTheirNotices) {
    setPreference("LowerInstallPriority", false);
    setPreference("SkipDeviceFamilyCheck", true);
    setPreference("SkipThinningCheck", true);
    setPreference("SimultaneousInstallsNumber", 7);
    installhelpertest::ZELogCapture log;
    ZEGlobalConfiguration configuration;
    EXPECT_FALSE(configuration.lowerInstallPriority());
    EXPECT_TRUE(configuration.skipDeviceFamilyCheck());
    EXPECT_TRUE(configuration.skipThinningCheck());
    EXPECT_EQ(configuration.nSimultaneousInstallations(), 7);
    for (const char* notice :
         {"Not running installation at background priority because of a set default",
          "Skipping device family check because of a set default",
          "Skipping device thinning check because of a set default",
          "Setting simultaneous installations allowed to 7"})
        EXPECT_TRUE(log.has(notice, 5)) << notice;
}

TEST_F(ZEGlobalConfigurationTest, NonPositiveSimultaneousInstallsKeepFour) {
    for (int value : {0, -3}) {
        SCOPED_TRACE(value);
        setPreference("SimultaneousInstallsNumber", value);
        EXPECT_EQ(ZEGlobalConfiguration().nSimultaneousInstallations(), 4);
    }
}

TEST_F(ZEGlobalConfigurationTest, FakeCodeSigningNotDisabled) {
    setPreference("FakeCodeSigningNotDisabled", true);
    installhelpertest::ZELogCapture log;
    ZEGlobalConfiguration configuration;
    EXPECT_FALSE(configuration.codeSigningEnforcementIsDisabled());
    EXPECT_TRUE(log.has("Pref set to ignore code signing enforcement boot-args", 5));
}

TEST_F(ZEGlobalConfigurationTest, ThinningModelIsReadOnEveryCall) {
    ZEGlobalConfiguration configuration;
    EXPECT_FALSE(configuration.alternateThinningModelIdentifier());
    platform::prefs::setAppValue("ThinnedAppVariantID", "Watch9,1", "com.velbin.cantrelstored");
    EXPECT_EQ(configuration.alternateThinningModelIdentifier(), "Watch9,1");
    platform::prefs::setAppValue("ThinnedAppVariantID", platform::Value(), "com.velbin.cantrelstored");
}

TEST_F(ZEGlobalConfigurationTest, PathsLiveBeneathTheDeviceRoot) {
    ZEGlobalConfiguration configuration;
    EXPECT_EQ(configuration.roleUserMigrationMarkerFilePath().path(),
              device("/private/var/stowd/Library/Berthkit/RoleUserMigration.plist"));
    EXPECT_EQ(configuration.oldLoggingPath().path(),
              device("/private/var/mobile/Library/Logs/Berthkit"));
    EXPECT_EQ(configuration.internalAppsDirectory().path(), device("/VelbinInternal/Applications"));
    EXPECT_TRUE(configuration.systemAppsDirectory().hasDirectoryPath());
    EXPECT_EQ(configuration.allFrameworksDirectories().size(), 4u);
    EXPECT_EQ(configuration.appUserDataItemNames(),
              (std::vector<std::string>{"Documents", "Library", "tmp", "Tillkit"}));
    EXPECT_EQ(configuration.installationBlacklist().count("com.velbin.Lumora6Updater"), 1u);
}

TEST_F(ZEGlobalConfigurationTest, DirectoriesAreMadeOnEveryQuery) {
    if (!userXattrsSupported())
        GTEST_SKIP() << "no user xattrs";
    ZEGlobalConfiguration configuration;
    auto staging = configuration.stagingRoot();
    EXPECT_EQ(staging.path(),
              device("/private/var/stowd/Library/Caches/com.velbin.mobile.stowd.staging"));
    EXPECT_EQ(status("/private/var/stowd/Library/Caches/com.velbin.mobile.stowd.staging").st_mode &
                  07777,
              0755u);
    EXPECT_EQ(protectionClass(staging), 4);
    auto logs = configuration.logDirectory();
    EXPECT_EQ(protectionClass(logs), 4);
    ASSERT_EQ(::rmdir(staging.path().c_str()), 0);
    EXPECT_EQ(configuration.stagingRoot(), staging);
    EXPECT_TRUE(exists("/private/var/stowd/Library/Caches/com.velbin.mobile.stowd.staging"));
}

TEST_F(ZEGlobalConfigurationTest, ADirectoryThatCannotBeMadeIsLoggedAndStillReturned) {
    makeDirectory("/private/var/stowd/Library");
    writeFile("/private/var/stowd/Library/Caches");
    installhelpertest::ZELogCapture log;
    ZEGlobalConfiguration configuration;
    auto staging = configuration.stagingRoot();
    EXPECT_EQ(staging.lastPathComponent(), "com.velbin.mobile.stowd.staging");
    EXPECT_TRUE(log.has("Failed to create data dir at \""));
    EXPECT_TRUE(log.has("Failed to create staging root at \""));
}

TEST_F(ZEGlobalConfigurationTest, BundleMaps) {
    makeApp("/Applications/Good.app", {{"BQBundleIdentifier", "com.velbin.good"},
                                       {"BQBundleVersion", "2"},
                                       {"Other", "dropped"}});
    makeApp("/Applications/NoID.app", {{"BQBundleVersion", "1"}});
    makeApp("/Applications/NotAnApp.bundle", {{"BQBundleIdentifier", "com.velbin.bundle"}});
    ASSERT_EQ(::symlink("Good.app", device("/Applications/Link.app").c_str()), 0);
    makeApp("/System/Library/AppPlaceholders/Holder.app", {{"BQBundleIdentifier", "com.velbin.holder"}});
    makeApp("/System/Library/AppPlaceholders/Holder.app/PlugIns/P.appex",
            {{"BQBundleIdentifier", "com.velbin.holder.plugin"}});
    makeApp("/System/Library/AppPlaceholders/Holder.app/TUBEServices/S.tube",
            {{"BQBundleIdentifier", "com.velbin.holder.service"}});
    makeApp("/Developer/Applications/Dev.app", {{"BQBundleIdentifier", "com.velbin.dev"}});
    ZEGlobalConfiguration configuration;
    auto apps = configuration.systemAppBundleIDToInfoMap();
    ASSERT_TRUE(apps);
    EXPECT_EQ(*apps, (platform::Dictionary{
                         {"com.velbin.good", platform::Dictionary{
                                                 {"BQBundleIdentifier", "com.velbin.good"},
                                                 {"BQBundleVersion", "2"},
                                                 {installhelper::kZEBundleURLKey,
                                                  device("/Applications/Good.app")}}}}));
    auto core = configuration.coreServicesAppBundleIDToInfoMap();
    ASSERT_TRUE(core);
    EXPECT_TRUE(core->empty());
    EXPECT_EQ(configuration.systemAppPlaceholderBundleIDs(), std::set<std::string>{"com.velbin.holder"});
    EXPECT_EQ(configuration.systemAppPlaceholderPluginBundleIDs(),
              std::set<std::string>{"com.velbin.holder.plugin"});
    EXPECT_EQ(configuration.systemAppPlaceholderTUBEServiceBundleIDs(),
              std::set<std::string>{"com.velbin.holder.service"});
    EXPECT_EQ(configuration.builtInApplicationBundleIDs(),
              (std::set<std::string>{"com.velbin.dev", "com.velbin.good"}));
}

TEST_F(ZEGlobalConfigurationTest, UnreadableSystemDirectoryIsNoMap) {
    writeFile("/VelbinInternal");
    installhelpertest::ZELogCapture log;
    ZEGlobalConfiguration configuration;
    EXPECT_FALSE(configuration.internalAppBundleIDToInfoMap());
    EXPECT_TRUE(log.has("Failed to search for apps in "));
}

// Answers the system-group look-up as the container manager would, once it is there.
class FakeContainerManager {
public:
    explicit FakeContainerManager(std::string path) : path_(std::move(path)) {
        auto listener = platform::tube::Listener::create("com.velbin.crated");
        EXPECT_TRUE(listener);
        if (!listener)
            return;
        listener_ = *listener;
        listener_->setNewConnectionHandler([this](std::shared_ptr<platform::tube::Connection> c) {
            c->setEventHandler([this](const platform::tube::Event& e) {
                if (!e.isMessage())
                    return;
                auto reply = e.message().createReply();
                if (!reply)
                    return;
                ++asked_;
                reply->body() = {{"ReplyError", uint64_t(1)}, {"ReplyPath", path_}};
                e.message().remoteConnection()->send(*reply);
            });
            c->resume();
        });
        listener_->resume();
    }
    ~FakeContainerManager() {
        if (listener_)
            listener_->cancel();
    }
    int asked() const { return asked_; }

private:
    std::string path_;
    std::shared_ptr<platform::tube::Listener> listener_;
    std::atomic<int> asked_{0};
};

TEST_F(ZEGlobalConfigurationTest, HelperLogDirectoryIsAskedForUntilTheLookUpWorks) {
    ZEGlobalConfiguration configuration;
    {
        installhelpertest::ZELogCapture log;
        EXPECT_TRUE(configuration.helperLogDirectory().isNull());
        EXPECT_TRUE(log.has("Failed to retrieve system group container: 1000", 3));
    }
    std::string group = device("/private/var/containers/Shared/SystemGroup/LOGS");
    makeDirectory("/private/var/containers/Shared/SystemGroup/LOGS");
    FakeContainerManager crated(group);
    auto logs = configuration.helperLogDirectory();
    ASSERT_FALSE(logs.isNull());
    EXPECT_EQ(logs.path(), group + "/Library/Logs");
    EXPECT_EQ(status("/private/var/containers/Shared/SystemGroup/LOGS/Library/Logs").st_mode & 07777,
              01777u);
    // Found once; the mode is set again on every query.
    ::chmod(logs.path().c_str(), 0700);
    EXPECT_EQ(configuration.helperLogDirectory(), logs);
    EXPECT_EQ(status("/private/var/containers/Shared/SystemGroup/LOGS/Library/Logs").st_mode & 07777,
              01777u);
    EXPECT_EQ(crated.asked(), 1);
}

} // namespace
