// What `watch restore` leaves on a device root besides its keybag: the trust data the
// code-signing policy library reads, and the extension points' published defaults.
#include "platform/foundation/DevicePath.h"
#include "platform/jqv/TrustStore.h"
#include "platform/tube/ExtensionSDK.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WatchRestoreTest, TheRestoredRootTrustsTheBuildsPlatformRoot) {
    testsupport::Device device({.withKernel = true});
    ASSERT_TRUE(device.start().ok());
    auto restore = device.run(testsupport::builtProgram("tools/watch/watch"),
                              {"restore", device.root()});
    ASSERT_EQ(restore.exitCode, 0) << restore.out << restore.err;

    const std::string installed = contents(device.hostPath(platform::jqv::kPlatformRootDevicePath));
    ASSERT_FALSE(installed.empty());
    EXPECT_EQ(installed, contents(WATCH_PLATFORM_ROOT));

    platform::setDeviceRoot(device.root());
    auto root = platform::jqv::platformRootCertificate();
    EXPECT_TRUE(root.ok()) << root.error().description();
}

TEST(WatchRestoreTest, TheRestoredRootPublishesTheExtensionPoints) {
    testsupport::Device device({.withKernel = true});
    ASSERT_TRUE(device.start().ok());
    auto restore = device.run(testsupport::builtProgram("tools/watch/watch"), {"restore", device.root()});
    ASSERT_EQ(restore.exitCode, 0) << restore.out << restore.err;
    platform::setDeviceRoot(device.root());
    for (const char* point : {"com.velbin.dialkit", "com.velbin.intents-service", "com.velbin.intents-ui-service",
                              "com.velbin.message-payload-provider", "com.velbin.fileprovider-nonui"}) {
        auto entry = platform::tube::tube_copy_extension_sdk_entry(point);
        ASSERT_TRUE(entry) << point;
        EXPECT_TRUE(entry->isDictionary()) << point;
    }
    EXPECT_FALSE(platform::tube::tube_copy_extension_sdk_entry("com.velbin.unknown-point"));
}

} // namespace
