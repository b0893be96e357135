#include <gtest/gtest.h>

#include <fstream>

#include "containers/launch/QRVServiceDefinition.h"
#include "platform/foundation/PropertyList.h"
#include "platform/fs/MakePath.h"
#include "platform/prefs/Preferences.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"

namespace {

class ZEGlobalConfigurationProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            device.addService(crated::QRVServiceDefinition(crated::QRVBuiltProgramPath())).ok());
        auto started = device.start();
        ASSERT_TRUE(started.ok()) << started.error().description();
    }
    std::string probe() {
        auto result = device.run(
            testsupport::builtProgram("tests/installhelper/config/clients/zeconfiguration_probe"),
            {}, {"VELBIN_USER=0"});
        EXPECT_EQ(result.exitCode, 0) << result.err << device.logs();
        return result.out;
    }
    void setBootArguments(const std::string& text) {
        std::ofstream(device.root() + "/.sim/bootargs") << text;
    }
    void makeApp(const std::string& devicePath, const std::string& identifier) {
        std::string path = device.hostPath(devicePath);
        ASSERT_EQ(platform::fs::mkpath_np(path.c_str(), 0755), 0);
        ASSERT_TRUE(platform::writePropertyListFile(
            path + "/Info.plist", platform::Dictionary{{"BQBundleIdentifier", identifier}},
            platform::PropertyListFormat::Xml));
    }
    static bool has(const std::string& out, const std::string& line) {
        return out.find(line + "\n") != std::string::npos;
    }

    testsupport::Device device{testsupport::DeviceOptions{.longRoot = true, .withKernel = true}};
};

TEST_F(ZEGlobalConfigurationProcessTest, EnforcementFollowsTheBootArgumentUnlessFaked) {
    EXPECT_TRUE(has(probe(), "enforcement-disabled 0"));
    setBootArguments("debug=0x14e velbin_cs_enforcement=0");
    EXPECT_TRUE(has(probe(), "enforcement-disabled 1"));
    platform::prefs::setAppValue("FakeCodeSigningNotDisabled", true,
                                 "com.velbin.mobile.installation", 0);
    ASSERT_TRUE(platform::prefs::appSynchronize("com.velbin.mobile.installation", 0));
    EXPECT_TRUE(has(probe(), "enforcement-disabled 0"));
}

TEST_F(ZEGlobalConfigurationProcessTest, HelperLogDirectoryIsMadeInTheSystemGroupThroughCrated) {
    std::string out = probe();
    size_t at = out.find("helper-log ");
    ASSERT_NE(at, std::string::npos) << out;
    std::string line = out.substr(at, out.find('\n', at) - at);
    EXPECT_EQ(line.rfind("helper-log " + device.root(), 0), 0u) << line;
    EXPECT_NE(line.find("/Library/Logs 1777"), std::string::npos) << line;
}

TEST_F(ZEGlobalConfigurationProcessTest, AttachedDiskImagesContributeTheirApplications) {
    for (const char* mountOn : {"/private/var/dev_mount1", "/private/var/dev_mount2",
                                "/private/var/debug_mount"}) {
        auto attached = device.run(testsupport::builtProgram("platform/simkernel/simkernelctl"),
                                   {"--root", device.root(), "attach-image", mountOn});
        ASSERT_EQ(attached.exitCode, 0) << mountOn << attached.err;
    }
    makeApp("/private/var/dev_mount1/Applications/One.app", "com.velbin.tool");
    makeApp("/private/var/dev_mount2/Applications/Two.app", "com.velbin.tool");
    makeApp("/private/var/debug_mount/Applications/Debug.app", "com.velbin.debug");
    makeApp("/Developer/Applications/Dev.app", "com.velbin.dev");
    std::string out = probe();
    EXPECT_TRUE(has(out, "app-dir " + device.hostPath("/private/var/dev_mount1/Applications"))) << out;
    EXPECT_TRUE(has(out, "app-dir " + device.hostPath("/private/var/dev_mount2/Applications"))) << out;
    EXPECT_TRUE(has(out, "app-dir " + device.hostPath("/Developer/Applications"))) << out;
    EXPECT_EQ(out.find("debug_mount"), std::string::npos) << out;
    // The later mount point's app wins.
    EXPECT_TRUE(has(out, "app com.velbin.tool " +
                             device.hostPath("/private/var/dev_mount2/Applications/Two.app")))
        << out;
    EXPECT_TRUE(has(out, "app com.velbin.dev " + device.hostPath("/Developer/Applications/Dev.app")));
}

} // namespace
